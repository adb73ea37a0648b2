// Copy and cut of a large selection. The editor's own handler builds the copied text a piece at a
// time, which the engine took 240-870 ms over for the 16 MiB script; its lines joined at once take
// about a fifth of that. The whole script as given from its file is taken as given, line breaks as
// in the file. The engine then took the 16 MB string onto the clipboard for 1-2 s more; in the
// program the copy goes to the native side in pieces instead (`sendLargeCopiesTo`), which puts it
// on the clipboard, and a cut takes the text out only once the clipboard has it. A small or
// several-part selection is the editor's own.

import { isolateHistory } from '@codemirror/commands';
import { EditorSelection, EditorState, type Text } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { givenPieces } from '../screenplay/textSource';
import { cursorNoticeField, showCursorNotice } from './cursorNotice';
import { holdInput, releaseInput } from './heldInput';
import { keepSelection, keptSelections, letGoSelection } from './largePaste';

/** A selection shorter than this is copied by the editor's own handler. */
export const COPY_AT_ONCE = 1 << 18;

/**
 * The text a copy of `state`'s selection puts on the clipboard, with the stretch it covers; null
 * when the editor's own handler makes it (a small selection, several ranges, filters of the copy).
 */
export function largeCopy(state: EditorState): { text: string; from: number; to: number } | null {
  const { ranges } = state.selection;
  if (ranges.length !== 1) return null;
  const { from, to } = ranges[0];
  if (to - from < COPY_AT_ONCE) return null;
  if (state.facet(EditorView.clipboardOutputFilter).length > 0 || state.lineBreak !== '\n') return null;
  const { doc } = state;
  const given = from === 0 && to === doc.length ? givenPieces(doc) : undefined;
  return { text: given ? given.join('') : linesBetween(doc, from, to), from, to };
}

/** The text from `from` to `to`, its lines joined in one go. */
function linesBetween(doc: Text, from: number, to: number): string {
  const first = doc.lineAt(from);
  const last = doc.lineAt(to);
  if (first.number === last.number) return doc.sliceString(from, to);
  const lines = [first.text.slice(from - first.from)];
  for (const lineText of doc.iterLines(first.number + 1, last.number)) lines.push(lineText);
  lines.push(last.text.slice(0, to - last.from));
  return lines.join('\n');
}

/** Where a large copy goes instead of the engine's clipboard; `put` rejects with the writer's sentence. */
export interface LargeCopyChannel {
  put(content: Text): Promise<void>;
}

let channel: LargeCopyChannel | null = null;

/** From now on large copies and cuts go through `to` (the program's own clipboard); null: the engine's. */
export function sendLargeCopiesTo(to: LargeCopyChannel | null): void {
  channel = to;
}

/** The text of `state`'s one selected stretch as the editor holds it: the whole script as given. */
function selectedText(state: EditorState, from: number, to: number): Text {
  return from === 0 && to === state.doc.length ? state.doc : state.doc.slice(from, to);
}

const NOT_TAKEN = 'The clipboard did not take the copy. Try again.';

/** Says at the cursor why a clipboard action did nothing, until the writer moves on. */
export function showClipboardFailure(view: EditorView, message: string): void {
  showCursorNotice(view, message);
}

/** The latest large copy of each editor: an older one replaced meanwhile says nothing and cuts nothing. */
const latest = new WeakMap<EditorView, number>();
let copies = 0;

/**
 * Puts `text` on the clipboard through the channel; a cut then takes the stretch out (where it is
 * by then), keys meanwhile held and typed after it. A copy the clipboard did not take is said at
 * the cursor, and a cut's text stays.
 */
async function copyThrough(to: LargeCopyChannel, view: EditorView, text: Text, from: number, end: number, cut: boolean): Promise<void> {
  const copy = ++copies;
  latest.set(view, copy);
  const place = cut ? keepSelection(view, EditorSelection.single(from, end)) : null;
  if (cut) holdInput(view);
  try {
    let failed: string | null = null;
    try {
      await to.put(text);
    } catch (error) {
      failed = typeof error === 'string' && error ? error : NOT_TAKEN;
    }
    if (latest.get(view) !== copy || !view.dom.isConnected) return;
    if (failed !== null) {
      showClipboardFailure(view, cut ? `Nothing was cut. ${failed}` : failed);
      return;
    }
    if (place && !view.state.readOnly) {
      const { from: at, to: until } = place.selection.main;
      // Keys held meanwhile are an undo step of their own, as after a large paste.
      view.dispatch({ changes: { from: at, to: until }, scrollIntoView: true, userEvent: 'delete.cut', annotations: isolateHistory.of('after') });
    }
  } finally {
    letGoSelection(view, place ?? undefined);
    if (cut) releaseInput(view);
  }
}

function copyOrCut(event: ClipboardEvent, view: EditorView): boolean {
  const data = event.clipboardData;
  const through = channel;
  if (through) {
    const { ranges } = view.state.selection;
    if (ranges.length !== 1 || ranges[0].to - ranges[0].from < COPY_AT_ONCE || view.state.facet(EditorView.clipboardOutputFilter).length > 0) return false;
    const { from, to } = ranges[0];
    // Taken from the engine, which would otherwise copy too.
    event.preventDefault();
    void copyThrough(through, view, selectedText(view.state, from, to), from, to, event.type === 'cut' && !view.state.readOnly);
    return true;
  }
  const copied = data ? largeCopy(view.state) : null;
  if (!data || !copied) return false;
  // As the editor's own: the cut is made first, then the clipboard written.
  if (event.type === 'cut' && !view.state.readOnly) {
    view.dispatch({ changes: { from: copied.from, to: copied.to }, scrollIntoView: true, userEvent: 'delete.cut' });
  }
  data.clearData();
  data.setData('text/plain', copied.text);
  event.preventDefault();
  return true;
}

/** Where a clipboard action's failure shows, at the cursor. */
export const clipboardFailureField = cursorNoticeField;

export const largeCopyExtension = [keptSelections, cursorNoticeField, EditorView.domEventHandlers({ copy: copyOrCut, cut: copyOrCut })];
