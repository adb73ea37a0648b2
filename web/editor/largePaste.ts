// A paste of megabytes into the editor. Building the editor's text of the pasted string, counting
// its words and drawing the lines around it held the window for a few hundred milliseconds in the
// task of the paste, and even with its text built ahead one edit of all of it took over 100 ms. So
// a large paste's text is built a slice at a time, each in a task of its own, and put in a piece
// at a time, one piece a frame, as a long replace-all's pieces are: the pieces undo as one step,
// keys typed meanwhile are held and typed after it, and the cursor ends after the pasted text.
// A smaller paste is the editor's own.

import { isolateHistory } from '@codemirror/commands';
import { EditorSelection, StateEffect, StateField, Transaction, type Extension, type Text } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { textInSlices } from './editorText';
import { holdInput, releaseInput } from './heldInput';
import { afterNextFrame, laterPiece, piecesFollow, setUnderWay } from './replaceAll';
import { nextTask } from '../shell/nextTask';

/** A paste of fewer characters than this is made at once, by the editor's own paste. */
export const PASTE_AT_ONCE = 1 << 18;

/** A large paste is put in pieces of about this much text, each ending at a line's end. */
export const PASTE_PIECE_CHARS = 1 << 18;

export interface PasteOptions {
  /** Between the slices its text is built of. */
  pause?: () => Promise<void>;
  /** Between its pieces. */
  piecePause?: () => Promise<void>;
  pieceChars?: number;
}

const setPasteEnd = StateEffect.define<number | null>();

/** Where the next piece of a paste under way goes, carried over edits from elsewhere meanwhile. */
const pasteEnd = StateField.define<number | null>({
  create: () => null,
  update(end, tr) {
    for (const effect of tr.effects) if (effect.is(setPasteEnd)) return effect.value;
    return end === null ? null : tr.changes.mapPos(end, -1);
  },
});

/** `doc` cut into pieces of about `chars`, each but the last ending with a line break. */
function piecesOf(doc: Text, chars: number): Text[] {
  const pieces: Text[] = [];
  let start = 0;
  while (start < doc.length) {
    let end = Math.min(doc.length, start + chars);
    if (end < doc.length) end = Math.min(doc.length, doc.lineAt(end).to + 1);
    pieces.push(doc.slice(start, end));
    start = end;
  }
  return pieces;
}

/**
 * Pastes `text` over the main selection as it is now: its text built in steps, then put in a piece
 * a frame, as one undo step. Answers whether any of it was put in; none when the editor became
 * read-only meanwhile, and no more pieces once it does.
 */
export async function pasteInSteps(view: EditorView, text: string, options: PasteOptions = {}): Promise<boolean> {
  const { from, to } = view.state.selection.main;
  const startDoc = view.state.doc;
  holdInput(view);
  let made = 0;
  try {
    const { doc } = await textInSlices(text, { pause: options.pause ?? nextTask });
    const pieces = piecesOf(doc, options.pieceChars ?? PASTE_PIECE_CHARS);
    // Keys wait, so only text from elsewhere moves the place; then it goes where the cursor is.
    let at = view.state.doc === startDoc ? { from, to } : view.state.selection.main;
    // One time for all, so that the history never finds them too far apart to join.
    const time = Date.now();
    for (const [index, piece] of pieces.entries()) {
      // The first piece in a task of its own too, not after the last slices.
      await (index === 0 ? (options.pause ?? nextTask) : (options.piecePause ?? afterNextFrame))();
      if (view.state.readOnly) break;
      if (index > 0) {
        const end = view.state.field(pasteEnd, false) ?? null;
        if (end === null) break;
        at = { from: end, to: end };
      }
      const last = index === pieces.length - 1;
      const end = at.from + piece.length;
      view.dispatch({
        changes: { from: at.from, to: at.to, insert: piece },
        selection: EditorSelection.cursor(end),
        effects: [setPasteEnd.of(last ? null : end), ...(index === 0 ? [setUnderWay.of(true)] : [])],
        // Drawn where the writer pasted until the last piece shows its end.
        scrollIntoView: last,
        userEvent: index === 0 ? 'input.paste' : undefined,
        annotations: [Transaction.time.of(time), ...(index > 0 ? [laterPiece.of(true)] : []), ...(last ? [] : [piecesFollow.of(true)])],
      });
      made++;
    }
    return made > 0;
  } finally {
    if (made > 0) {
      // Typing after it starts an undo step of its own.
      view.dispatch({ effects: [setUnderWay.of(false), setPasteEnd.of(null)], annotations: isolateHistory.of('after') });
    }
    releaseInput(view);
  }
}

/** Whether a paste of `text` into `view` is built in steps: a long one over one selection range. */
function pastedInSteps(view: EditorView, text: string): boolean {
  return text.length >= PASTE_AT_ONCE && view.state.selection.ranges.length === 1 && !view.state.readOnly;
}

/** Takes the editor's large pastes, before its own paste handling builds their text at once. */
export const largePasteExtension: Extension = [
  pasteEnd,
  EditorView.domEventHandlers({
    paste(event, view) {
      const text = event.clipboardData?.getData('text/plain') ?? '';
      if (!pastedInSteps(view, text)) return false;
      event.preventDefault();
      void pasteInSteps(view, text);
      return true;
    },
  }),
];
