// Undo and Redo chosen in the window's own Edit menu. The engine's commands act only while its
// native undo stack holds a step, and the editor's own edits (pastes, cuts, replace-all) leave
// none: Redo right after undoing a large paste did nothing. The menu asks the page instead; the
// editor with the focus takes the step as the engine hands it over (an input event, so a long edit
// under way holds it as it holds a key), and any other field gets the engine's own command.

import { EditorView } from '@codemirror/view';

/** The native event the window's Edit menu sends, its payload "undo" or "redo". */
export const MENU_HISTORY_EVENT = 'edit-history-requested';

export type HistoryStep = 'undo' | 'redo';

function isHistoryStep(step: unknown): step is HistoryStep {
  return step === 'undo' || step === 'redo';
}

/** Takes one Undo or Redo from the window's menu to whatever has the focus in `doc`. */
export function takeMenuHistoryStep(step: unknown, doc: Document = document): void {
  if (!isHistoryStep(step)) return;
  const focused = doc.activeElement;
  const view = focused instanceof HTMLElement ? EditorView.findFromDOM(focused) : null;
  if (view && focused && view.contentDOM.contains(focused)) {
    const inputType = step === 'undo' ? 'historyUndo' : 'historyRedo';
    view.contentDOM.dispatchEvent(new InputEvent('beforeinput', { inputType, bubbles: true, cancelable: true }));
    return;
  }
  // A field of the page's own (the find box, a form): the engine's history for it, as before.
  doc.execCommand(step);
}
