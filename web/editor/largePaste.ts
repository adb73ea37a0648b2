// A paste of megabytes into the editor. Building the editor's text of the pasted string, and
// counting its words, held the window for a few hundred milliseconds in the task of the paste; so
// a large paste's text is built a slice at a time, each in a task of its own, its words counted
// on the way, and then put in as one edit (one undo step) where the writer pasted. Keys typed
// meanwhile are held and typed after it. Put in a piece a frame instead, as a long replace-all is,
// each piece cost the window about what the one edit does in drawing the lines it moves, so a
// paste of a few megabytes held it longer in all. A smaller paste is the editor's own.

import { isolateHistory } from '@codemirror/commands';
import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { textInSlices, type BuildOptions } from './editorText';
import { holdInput, releaseInput } from './heldInput';
import { wordsAdded, wordsAddedByCounted } from './liveFigures';
import { nextTask } from '../shell/nextTask';

/** A paste of fewer characters than this is made at once, by the editor's own paste. */
export const PASTE_AT_ONCE = 1 << 18;

/**
 * Pastes `text` over the main selection as it is now: its text built in steps, then one edit.
 * Answers whether it was put in; not when the editor became read-only or was closed meanwhile.
 */
export async function pasteInSteps(view: EditorView, text: string, options: BuildOptions = {}): Promise<boolean> {
  const { from, to } = view.state.selection.main;
  const startDoc = view.state.doc;
  holdInput(view);
  try {
    const pause = options.pause ?? nextTask;
    const { doc, words } = await textInSlices(text, { ...options, pause });
    // The edit in a task of its own, not after the last slices.
    await pause();
    const { state } = view;
    if (state.readOnly || !view.dom.isConnected) return false;
    // Keys wait, so only text from elsewhere moves the place; then it goes where the cursor is.
    const at = state.doc === startDoc ? { from, to } : state.selection.main;
    view.dispatch({
      changes: { from: at.from, to: at.to, insert: doc },
      selection: EditorSelection.cursor(at.from + doc.length),
      scrollIntoView: true,
      userEvent: 'input.paste',
      // The keys held meanwhile are typed as an undo step of their own.
      annotations: [wordsAdded.of(wordsAddedByCounted(state.doc, at.from, at.to, doc, words)), isolateHistory.of('after')],
    });
    return true;
  } finally {
    releaseInput(view);
  }
}

/** Whether a paste of `text` into `view` is built in steps: a long one over one selection range. */
function pastedInSteps(view: EditorView, text: string): boolean {
  return text.length >= PASTE_AT_ONCE && view.state.selection.ranges.length === 1 && !view.state.readOnly;
}

/** Takes the editor's large pastes, before its own paste handling builds their text at once. */
export const largePasteExtension = EditorView.domEventHandlers({
  paste(event, view) {
    const text = event.clipboardData?.getData('text/plain') ?? '';
    if (!pastedInSteps(view, text)) return false;
    event.preventDefault();
    void pasteInSteps(view, text);
    return true;
  },
});
