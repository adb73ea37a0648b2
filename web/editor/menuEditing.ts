// Undo, Redo and Select All chosen in the window's own Edit menu. The engine's Undo and Redo act
// only while its native undo stack holds a step, and the editor's own edits (pastes, cuts,
// replace-all) leave none: Redo right after undoing a large paste did nothing. Its Select All
// selects what the editor has drawn, a screenful of a long script. The menu asks the page instead;
// the editor with the focus takes Undo and Redo as the engine hands them over (an input event, so
// a long edit under way holds them as it holds a key) and Select All as its own keys do; any other
// field gets the engine's own command.

import { selectAll } from '@codemirror/commands';
import { EditorView } from '@codemirror/view';

/** The native event the window's Edit menu sends, its payload one of the commands below. */
export const MENU_EDIT_EVENT = 'edit-menu-command';

export type MenuEditCommand = 'undo' | 'redo' | 'selectAll';

const HISTORY_INPUT: Partial<Record<MenuEditCommand, string>> = { undo: 'historyUndo', redo: 'historyRedo' };

function isMenuEditCommand(command: unknown): command is MenuEditCommand {
  return command === 'undo' || command === 'redo' || command === 'selectAll';
}

/** Takes one command from the window's Edit menu to whatever has the focus in `doc`. */
export function takeMenuEditCommand(command: unknown, doc: Document = document): void {
  if (!isMenuEditCommand(command)) return;
  const focused = doc.activeElement;
  const view = focused instanceof HTMLElement ? EditorView.findFromDOM(focused) : null;
  if (view && focused && view.contentDOM.contains(focused)) {
    const inputType = HISTORY_INPUT[command];
    if (inputType) view.contentDOM.dispatchEvent(new InputEvent('beforeinput', { inputType, bubbles: true, cancelable: true }));
    else selectAll(view);
    return;
  }
  // A field of the page's own (the find box, a form): the engine's command for it, as before.
  doc.execCommand(command);
}
