// Makes the clicks held on the first screen again on the writing screen, once the first screen is
// gone, each only where the writing screen shows what the first screen showed under it: a click on
// a line of the script puts the caret where it was made (a second and third click select the word
// and the line, shift extends), a click on a button presses the button with the same words.
import { EditorSelection } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import type { HeldPress } from '../../shell/heldPresses';

const CONTROLS = 'button, [role=button], [role=tab], a[href]';

/** The selection a click of `clicks` presses at `pos` makes, as the editor's own mouse selection does. */
function clickSelection(view: EditorView, pos: number, press: HeldPress): EditorSelection {
  const { state } = view;
  if (press.clicks === 2) {
    const word = state.wordAt(pos);
    if (word) return EditorSelection.create([word]);
  }
  if (press.clicks >= 3) {
    const line = state.doc.lineAt(pos);
    return EditorSelection.create([EditorSelection.range(line.from, Math.min(state.doc.length, line.to + 1))]);
  }
  if (press.shiftKey) return EditorSelection.create([EditorSelection.range(state.selection.main.anchor, pos)]);
  return EditorSelection.create([EditorSelection.cursor(pos)]);
}

/**
 * Makes `press` again. `exact` says the editor's text lies where the first screen's did: a click
 * in the editor's room off the lines is made again only then, a click on a line wherever the same
 * line lies under it. Anything else is let go: made elsewhere, it would do something else.
 */
export function replayHeldPress(view: EditorView, press: HeldPress, exact: boolean): void {
  const { target, x, y } = press;
  if (target.kind === 'control') {
    const control = view.dom.ownerDocument.elementFromPoint(x, y)?.closest<HTMLElement>(CONTROLS);
    if (control && control.textContent?.trim() === target.label) control.click();
    return;
  }
  if (target.kind !== 'text' || (target.line === null && !exact)) return;
  const under = view.dom.ownerDocument.elementFromPoint(x, y);
  if (!under || !view.dom.contains(under)) return;
  const pos = view.posAtCoords({ x, y });
  if (pos === null) return;
  if (target.line !== null) {
    const line = view.state.doc.lineAt(pos);
    if (line.number !== target.line.index + 1 || line.text !== target.line.text) return;
  }
  view.dispatch({ selection: clickSelection(view, pos, press), userEvent: 'select.pointer' });
  view.focus();
}
