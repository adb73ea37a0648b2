import type { WriterPaneProps } from '../types';

export const WORKSPACE_PANE_CLASS = 'writer-pane--workspace h-full flex-1 min-h-0';

/** The pane's properties as the workspace shows them: a given class, even an empty one, is kept. */
export function workspacePaneProps(props: WriterPaneProps): WriterPaneProps {
  return props.className === undefined ? { ...props, className: WORKSPACE_PANE_CLASS } : props;
}
