import type { WriterPaneProps } from '../types';

export const WORKSPACE_PANE_CLASS = 'writer-pane--workspace h-full flex-1 min-h-0';

/** The pane's properties as the workspace shows them: a given class, even an empty one, is kept. */
export function workspacePaneProps(props: WriterPaneProps): WriterPaneProps {
  return props.className === undefined ? { ...props, className: WORKSPACE_PANE_CLASS } : props;
}

function isGroup(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && Object.getPrototypeOf(value) === Object.prototype;
}

function sameEntries(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => Object.hasOwn(b, key) && Object.is(a[key], b[key]));
}

/**
 * The root builds the pane's groups of properties afresh on each render (a sync state, a dialog
 * opening); the pane is drawn again only when something in a group is a different value.
 */
export function samePaneProps(a: WriterPaneProps, b: WriterPaneProps): boolean {
  const left = a as unknown as Record<string, unknown>;
  const right = b as unknown as Record<string, unknown>;
  const keys = Object.keys(left);
  if (keys.length !== Object.keys(right).length) return false;
  return keys.every((key) => {
    const [x, y] = [left[key], right[key]];
    return Object.is(x, y) || (isGroup(x) && isGroup(y) && sameEntries(x, y));
  });
}
