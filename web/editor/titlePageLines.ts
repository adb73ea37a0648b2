// How many lines at the top of the editor's text form the title page, kept over edits. A title page
// can run to hundreds of thousands of lines; counted again at each key, and each of its lines given
// a decoration at each key, typing anywhere below it held the page for as long as that took. The
// count is carried over an edit below it and moved by the lines an edit inside it adds or takes
// away, and only the title page's lines in view are decorated.

import { RangeSetBuilder, StateField, type EditorState, type Extension, type Text, type Transaction } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { isLineInTitlePage, titlePageLineCount } from './titlePage';

/** The title page's lines: `start` its first line (0-based, after blank lines above it), `count` the lines up to its end, those blank lines included (0 when there is none). */
export interface TitlePageLines {
  start: number;
  count: number;
}

const isBlank = (line: string): boolean => line.trim() === '';

function counted(doc: Text): TitlePageLines {
  const count = titlePageLineCount((index) => doc.line(index + 1).text, doc.lines);
  let start = 0;
  if (count > 0) while (isBlank(doc.line(start + 1).text)) start++;
  return { start, count };
}

/** The lines after `tr`: the same when it changed only lines below the blank line that ends the title page; moved when it changed lines inside it without adding or taking a blank line; else counted again. */
function carried(lines: TitlePageLines, tr: Transaction): TitlePageLines {
  const before = tr.startState.doc;
  const after = tr.state.doc;
  const { start, count } = lines;
  if (count === 0 || count === before.lines) return counted(after);
  let ranges = 0;
  let firstBefore = Infinity;
  let lastBefore = 0;
  let firstAfter = 0;
  let lastAfter = 0;
  tr.changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    ranges++;
    firstBefore = Math.min(firstBefore, before.lineAt(fromA).number - 1);
    lastBefore = before.lineAt(toA).number - 1;
    firstAfter = after.lineAt(fromB).number - 1;
    lastAfter = after.lineAt(toB).number - 1;
  });
  // Line `count` is the blank line that ends the title page: an edit below it leaves the title page as it was.
  if (firstBefore > count) return lines;
  // One edit inside the title page, below its first line, that leaves its closing blank line alone
  // and puts in no blank line: the title page keeps going to that blank line.
  if (ranges === 1 && firstBefore > start && lastBefore < count) {
    let blank = false;
    for (let index = firstAfter; index <= lastAfter && !blank; index++) blank = isBlank(after.line(index + 1).text);
    if (!blank) return { start, count: count + (lastAfter - firstAfter) - (lastBefore - firstBefore) };
  }
  return counted(after);
}

export const titlePageLines = StateField.define<TitlePageLines>({
  create: (state) => counted(state.doc),
  update: (lines, tr) => (tr.docChanged ? carried(lines, tr) : lines),
});

/** Whether line `number` (1-based) lies in the title page (read from the lines above it in a state without the count). */
export function inTitlePage(state: EditorState, number: number): boolean {
  const lines = state.field(titlePageLines, false);
  if (lines) return number <= lines.count;
  return isLineInTitlePage((index) => state.doc.line(index + 1).text, state.doc.lines, number - 1);
}

const titlePageLine = Decoration.line({ class: 'cm-title-page' });

function titlePageDecorations(view: EditorView): DecorationSet {
  const { doc } = view.state;
  const { count } = view.state.field(titlePageLines);
  const builder = new RangeSetBuilder<Decoration>();
  if (count === 0) return builder.finish();
  let done = 0;
  for (const { from, to } of view.visibleRanges) {
    const last = Math.min(doc.lineAt(to).number, count);
    for (let number = Math.max(doc.lineAt(from).number, done + 1); number <= last; number++) {
      const start = doc.line(number).from;
      builder.add(start, start, titlePageLine);
      done = number;
    }
  }
  return builder.finish();
}

/** The title page's lines in view, marked as such. */
const titlePageMarks = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = titlePageDecorations(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged || update.viewportChanged) this.decorations = titlePageDecorations(update.view);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

/** The title page's lines marked in the editor, with the count they come from. */
export function titlePageExtension(): Extension {
  return [titlePageLines, titlePageMarks];
}
