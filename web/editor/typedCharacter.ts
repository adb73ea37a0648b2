// A character typed into the editor from outside a key event (keys held while the page was busy),
// through the editor's own typing handlers, so the script's typing helpers see it as typed.
import type { Transaction } from '@codemirror/state';
import { EditorView } from '@codemirror/view';

export function typeCharacter(view: EditorView, text: string): void {
  const { from, to } = view.state.selection.main;
  let transaction: Transaction | null = null;
  const insert = () =>
    (transaction ??= view.state.update(view.state.replaceSelection(text), { userEvent: 'input.type', scrollIntoView: true }));
  if (!view.state.facet(EditorView.inputHandler).some((handler) => handler(view, from, to, text, insert))) view.dispatch(insert());
}
