// Drives an editor view in tests the way a writer would: keys through the key bindings, text
// through the input handlers.

import { EditorSelection } from '@codemirror/state';
import { EditorView, runScopeHandlers } from '@codemirror/view';

const KEYS: Record<string, KeyboardEventInit> = {
  Tab: { key: 'Tab', keyCode: 9 },
  'Shift-Tab': { key: 'Tab', keyCode: 9, shiftKey: true },
  Enter: { key: 'Enter', keyCode: 13 },
  'Mod-s': { key: 's', keyCode: 83, ctrlKey: true },
  'Mod-z': { key: 'z', keyCode: 90, ctrlKey: true },
  F8: { key: 'F8', keyCode: 119 },
};

/** Presses a key; answers whether a binding took it. */
export function press(view: EditorView, key: keyof typeof KEYS | string): boolean {
  const init = KEYS[key];
  if (!init) throw new Error(`unknown key ${key}`);
  return runScopeHandlers(view, new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true }), 'editor');
}

/** Types text at the selection, letting input handlers (such as upper-casing) act first. */
export function type(view: EditorView, text: string) {
  for (const char of text) {
    const { from, to } = view.state.selection.main;
    const insert = () => view.state.update({ changes: { from, to, insert: char }, selection: EditorSelection.cursor(from + char.length), userEvent: 'input.type' });
    const handled = view.state.facet(EditorView.inputHandler).some((handler) => handler(view, from, to, char, insert));
    if (!handled) view.dispatch(insert());
  }
}

/** The document with "|" at the cursor. */
export function withCursor(view: EditorView): string {
  const text = view.state.doc.toString();
  const head = view.state.selection.main.head;
  return `${text.slice(0, head)}|${text.slice(head)}`;
}

/** Splits a text with one "|" into the text and the cursor offset. */
export function parseCursor(marked: string): { doc: string; cursor: number } {
  const cursor = marked.indexOf('|');
  if (cursor < 0) throw new Error('no cursor in ' + JSON.stringify(marked));
  return { doc: marked.slice(0, cursor) + marked.slice(cursor + 1), cursor };
}
