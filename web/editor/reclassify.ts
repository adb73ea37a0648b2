// Line kinds after an edit or a cursor move without classifying the whole script again.
//
// The classifier carries only the previous line's kind and the open boneyard from line to line,
// and a line's kind looks no further than its neighbours and the cursor. After a line of kind
// "empty" (a blank line outside a boneyard) the classifier is therefore exactly where it starts
// on line 0. So only the run of lines from the last such line before the edit (and before the old
// and new cursor lines) up to the first such line after them can change; every other line keeps its
// kind. The answer is always what classifying the whole text would give.

import type { EditorState, Text, Transaction } from '@codemirror/state';
import { classifyLine, classifyLines, createLineState } from '../screenplay/classifier';
import { cursorLineIndex as cursorLine } from './cursorLine';
import type { LineKind } from '../screenplay/lineTypes';

/** How far past the edit a fresh start is looked for before the whole text is classified. */
const LOOK_AHEAD_LINES = 400;

function lineText(doc: Text, index: number): string {
  return doc.line(index + 1).text;
}


export function classifyDocument(state: EditorState): LineKind[] {
  return classifyLines(state.doc.toJSON(), cursorLine(state));
}

interface Region {
  /** First and last affected line in the new text (0-based, inclusive). */
  from: number;
  to: number;
  /** New line count minus old. */
  delta: number;
  /** Last affected line in the old text. */
  oldTo: number;
}

function changedRegion(tr: Transaction): Region | null {
  if (!tr.docChanged) return null;
  let fromB = Infinity;
  let toB = -1;
  let toA = -1;
  tr.changes.iterChangedRanges((_fromA, endA, startB, endB) => {
    fromB = Math.min(fromB, startB);
    toB = Math.max(toB, endB);
    toA = Math.max(toA, endA);
  });
  const { doc } = tr.state;
  return {
    from: doc.lineAt(fromB).number - 1,
    to: doc.lineAt(toB).number - 1,
    delta: doc.lines - tr.startState.doc.lines,
    oldTo: tr.startState.doc.lineAt(toA).number - 1,
  };
}

const BONEYARD_MARK = /\/\*|\*\//;

/**
 * Whether `tr` is an edit inside one line that cannot change any kind: the cursor stays on that
 * line, the line stays a line with text, touches no boneyard, and keeps its kind, which is neither a
 * cue nor in a boneyard (a cue's kind looks at its neighbours and the cursor). The classifier's
 * state after the line is then what it was, so every other line keeps its kind too. This is most
 * keystrokes, and it is answered without classifying anything but the edited line.
 */
function keepsEveryKind(previous: readonly LineKind[], tr: Transaction): boolean {
  const before = tr.startState.doc;
  const { doc } = tr.state;
  if (doc.lines !== before.lines) return false;
  let line = -1;
  let single = true;
  tr.changes.iterChangedRanges((fromA, toA) => {
    const number = before.lineAt(fromA).number;
    if (line !== -1 && line !== number) single = false;
    if (before.lineAt(toA).number !== number) single = false;
    line = number;
  });
  if (!single || line === -1) return false;
  if (cursorLine(tr.startState) !== line - 1 || cursorLine(tr.state) !== line - 1) return false;
  const index = line - 1;
  const kind = previous[index];
  if (kind === 'character' || kind === 'boneyard' || kind === 'empty') return false;
  const oldText = before.line(line).text;
  const newText = doc.line(line).text;
  if (newText.trim() === '' || BONEYARD_MARK.test(oldText) || BONEYARD_MARK.test(newText)) return false;
  const state = createLineState(index > 0 ? previous[index - 1] : 'empty');
  return classifyLine(newText, state) === kind;
}

/**
 * The kinds after `tr`, given the kinds before it. Answers `previous` itself when the transaction
 * changed neither the text nor any kind.
 */
export function reclassify(previous: readonly LineKind[], tr: Transaction): readonly LineKind[] {
  if (tr.docChanged && keepsEveryKind(previous, tr)) return previous;
  const { doc } = tr.state;
  const region = changedRegion(tr);
  const newCursor = cursorLine(tr.state);
  let oldCursor = cursorLine(tr.startState);
  if (region && oldCursor > region.oldTo) oldCursor += region.delta;
  else if (region && oldCursor >= region.from) oldCursor = Math.min(Math.max(oldCursor, region.from), region.to);

  // Lines whose kind may change: the edited lines with their neighbours, and each cursor line with
  // the line before it.
  let low = Math.min(newCursor, oldCursor) - 1;
  let high = Math.max(newCursor, oldCursor);
  if (region) {
    low = Math.min(low, region.from - 1);
    high = Math.max(high, region.to + 1);
  }
  low = Math.max(low, 0);
  high = Math.min(high, doc.lines - 1);
  const delta = region?.delta ?? 0;
  const oldIndex = (index: number) => (region && index > region.to ? index - delta : index);

  // Start after the nearest blank line (outside a boneyard) before the affected lines.
  let start = low;
  while (start > 0 && previous[start - 1] !== 'empty') start--;

  // Classify a short run first and a longer one only when no fresh start turned up in it.
  let window: LineKind[] = [];
  let stop = -1;
  for (let reach = 16; stop < 0; reach *= 4) {
    const end = Math.min(doc.lines - 1, high + Math.min(reach, LOOK_AHEAD_LINES));
    const lines: string[] = [];
    for (let index = start; index <= end; index++) lines.push(lineText(doc, index));
    window = classifyLines(lines, newCursor - start);
    stop = freshStart(window, start, high, end, previous, oldIndex);
    if (stop >= 0) break;
    if (end === doc.lines - 1) {
      stop = end;
      break;
    }
    if (reach >= LOOK_AHEAD_LINES) return classifyDocument(tr.state);
  }

  const run = window.slice(0, stop - start + 1);
  if (!region && run.every((kind, offset) => kind === previous[start + offset])) return previous;
  return previous.slice(0, start).concat(run, previous.slice(oldIndex(stop + 1)));
}

/** The first blank line past `high` that starts afresh in both the new and the old text, or -1. */
function freshStart(
  window: readonly LineKind[],
  start: number,
  high: number,
  end: number,
  previous: readonly LineKind[],
  oldIndex: (index: number) => number,
): number {
  // The last line of the run has no next line in it, so its kind is not trusted.
  for (let index = high + 1; index < end; index++) {
    if (window[index - start] === 'empty' && previous[oldIndex(index)] === 'empty') return index;
  }
  return -1;
}
