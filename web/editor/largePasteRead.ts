// A paste into the editor read from the program's clipboard. Asked for the pasted text, the engine
// read the clipboard on the page's thread and held the window for as long as the transfer took
// (nearly a second for the largest script on a quiet machine, seconds from another program). In
// the program the paste event is taken without asking it for its text: the native side reads the
// clipboard, and the text comes back as a command's answer, read in steps when long, and goes in
// as the engine's paste would have put it (`pasteText`: one edit, one undo step). Keys and pastes
// meanwhile are held and made after it. A paste of the primary selection (the middle button) and
// pastes anywhere but the editor stay the engine's own.

import { Prec, type Extension } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { heldPasteReader, holdInput, releaseInput } from './heldInput';
import { clipboardFailureField, showClipboardFailure } from './largeCopy';
import { filtered, keepSelection, letGoSelection, pasteText, PASTE_AT_ONCE, type StepOptions } from './largePaste';

/** The clipboard's text as read for a paste: its length in units, and the text, fetched when asked. */
export interface ClipboardRead {
  length: number;
  text(): Promise<string>;
}

/** Where the editor reads its pastes; `read` rejects with the writer's sentence. */
export interface PasteSource {
  read(): Promise<ClipboardRead>;
}

let source: PasteSource | null = null;

/** From now on the editor's pastes are read from `from` (the program's clipboard); null: by the engine. */
export function readPastesFrom(from: PasteSource | null): void {
  source = from;
}

const NOT_READ = 'Nothing was pasted. The clipboard could not be read. Try again.';

/**
 * Reads the clipboard through `from` and pastes its text over the selection as it was asked for
 * (kept through edits from elsewhere meanwhile). A clipboard without text pastes nothing; a
 * failure is said at the cursor.
 */
export async function pasteFromClipboard(view: EditorView, from: PasteSource, options: StepOptions = {}): Promise<void> {
  holdInput(view);
  const place = keepSelection(view, view.state.selection);
  try {
    let text: string;
    try {
      const read = await from.read();
      text = read.length === 0 ? '' : await read.text();
    } catch (error) {
      if (view.dom.isConnected) showClipboardFailure(view, typeof error === 'string' && error ? error : NOT_READ);
      return;
    }
    if (text === '' || !view.dom.isConnected || view.state.readOnly) return;
    // Where the paste was asked for, as the engine's paste would have put it before anything after it.
    if (!view.state.selection.eq(place.selection)) view.dispatch({ selection: place.selection });
    // A long one holds input in turn until it is in, so what was held meanwhile still follows it.
    pasteText(view, filtered(view.state, text), options.fromChars ?? PASTE_AT_ONCE, options);
  } finally {
    letGoSelection(view, place);
    releaseInput(view);
  }
}

/** Editors whose last press let go of the middle button: the paste it makes is the primary selection's. */
const middleReleased = new WeakSet<EditorView>();

/**
 * A paste made by a script with its own text: reading that text asks nothing of the clipboard, and
 * the clipboard may hold something else.
 */
function carriesItsOwnText(event: ClipboardEvent): boolean {
  return !event.isTrusted && typeof DataTransfer === 'function' && event.clipboardData instanceof DataTransfer;
}

/** Whether `event` pastes the desktop's clipboard, to read from `source`. */
function readsClipboard(view: EditorView, event: ClipboardEvent): boolean {
  return source !== null && !view.state.readOnly && !middleReleased.has(view) && !carriesItsOwnText(event);
}

/** Takes the editor's pastes of the desktop's clipboard and reads them through the program's own. */
export function pasteReadExtension(options: StepOptions = {}): Extension {
  return [
    clipboardFailureField,
    heldPasteReader.of((view, event) => {
      const from = source;
      return from && readsClipboard(view, event) ? () => void pasteFromClipboard(view, from, options) : null;
    }),
    Prec.high(
      EditorView.domEventHandlers({
        mouseup(event, view) {
          if (event.button !== 1) return false;
          // The engine pastes the primary selection right after this event, in the same task.
          middleReleased.add(view);
          setTimeout(() => middleReleased.delete(view), 0);
          return false;
        },
        paste(event, view) {
          const from = source;
          if (!from || !readsClipboard(view, event)) return false;
          // Never asked for its text: that is the engine's read of the clipboard.
          event.preventDefault();
          void pasteFromClipboard(view, from, options);
          return true;
        },
      }),
    ),
  ];
}

/** Pastes read from the program's clipboard at the editor's thresholds. */
export const pasteRead = pasteReadExtension();
