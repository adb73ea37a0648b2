// Copy and cut of a large selection. The editor's own handler builds the copied text a piece at a
// time, which the engine took 240-870 ms over for the 16 MiB script; its lines joined at once take
// about a fifth of that. The whole script as given from its file is taken as given, line breaks as
// in the file. The rest of a large copy is the engine taking the string onto the clipboard. A small
// or several-part selection is the editor's own.

import { EditorState, type Text } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { givenPieces } from '../screenplay/textSource';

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

function copyOrCut(event: ClipboardEvent, view: EditorView): boolean {
  const data = event.clipboardData;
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

export const largeCopyExtension = EditorView.domEventHandlers({ copy: copyOrCut, cut: copyOrCut });
