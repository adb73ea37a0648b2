// What runs into a part of the script from the text before it: the inline note that reaches it and
// whether a boneyard is open where it starts. Both come from reading the note and boneyard marks in
// order from the title page on; the state of that reading is kept every so often (`MaskStates`), so
// a part is masked by reading on from the nearest kept state before it, not from the script's start.

import type { Text } from '@codemirror/state';
import { classifyLine, createLineState } from '../../screenplay/classifier';
import type { LineState } from '../../screenplay/lineTypes';
import { blankSpans, type MaskContext, type Span } from './mask';
import { titlePageEnd, type ScriptMarks, type ScriptMarkKind } from './scriptMarks';

/** Where the marks have been read to, and what they leave open there. */
interface ReadingState {
  /** A line start: every mark before it has been read. */
  pos: number;
  /** Where the next note may open: a "[[" before this lies inside a note already paired. */
  noteFrom: number;
  /** The last note paired; the only one that can reach past `pos`. */
  lastNote: Span | null;
  /** A "[[" had no "]]" after it, so no later one has either: no notes from there on. */
  notesEnded: boolean;
  /** The line classifier's state over the lines that hold boneyard marks. */
  line: LineState;
}

function copyState(state: ReadingState): ReadingState {
  return { ...state, line: { ...state.line } };
}

function startState(titleEnd: number): ReadingState {
  return { pos: titleEnd, noteFrom: titleEnd, lastNote: null, notesEnded: false, line: createLineState() };
}

/** The first mark of `kind` at or after `from`, or -1. */
function firstMark(marks: ScriptMarks, kind: ScriptMarkKind, from: number, docLength: number): number {
  let found = -1;
  marks.between(from, docLength, (pos, _to, value) => {
    if (pos < from || value.kind !== kind) return undefined;
    found = pos;
    return false;
  });
  return found;
}

/** Pairs the notes that open from `from` up to `until` as the whole-script mask does: each "[[" with the first "]]" after it. */
function pairNotes(state: ReadingState, marks: ScriptMarks, docLength: number, from: number, until: number, into: Span[]) {
  if (state.notesEnded || from >= until) return;
  const openers: number[] = [];
  marks.between(from, until, (pos, _to, value) => {
    if (pos >= from && pos < until && value.kind === '[[') openers.push(pos);
  });
  for (const open of openers) {
    if (open < state.noteFrom) continue;
    const close = firstMark(marks, ']]', open + 2, docLength);
    if (close < 0) {
      state.notesEnded = true;
      return;
    }
    const note = { from: open, to: close + 2 };
    state.noteFrom = note.to;
    state.lastNote = note;
    into.push(note);
  }
}

/** Reads the marks on from `state.pos` to the line start `to`. */
function readOn(state: ReadingState, doc: Text, marks: ScriptMarks, to: number) {
  if (to <= state.pos) return;
  const boneyardLines: number[] = [];
  marks.between(state.pos, to, (pos, _to, value) => {
    if (pos < state.pos || pos >= to || (value.kind !== '/*' && value.kind !== '*/')) return;
    const number = doc.lineAt(pos).number;
    if (boneyardLines[boneyardLines.length - 1] !== number) boneyardLines.push(number);
  });
  const notes: Span[] = state.lastNote ? [state.lastNote] : [];
  let pairedTo = state.pos;
  let firstNote = 0;
  for (const number of boneyardLines) {
    const line = doc.line(number);
    pairNotes(state, marks, doc.length, pairedTo, line.to, notes);
    pairedTo = Math.max(pairedTo, line.to);
    while (firstNote < notes.length && notes[firstNote].to <= line.from) firstNote += 1;
    const hidden: Span[] = [];
    for (let n = firstNote; n < notes.length && notes[n].from < line.to; n++) {
      hidden.push({ from: notes[n].from - line.from, to: notes[n].to - line.from });
    }
    classifyLine(blankSpans(line.text, hidden), state.line);
  }
  pairNotes(state, marks, doc.length, pairedTo, to, notes);
  state.pos = to;
}

/** The reading states kept along the script, at line starts about `spacing` characters apart. */
export class MaskStates {
  private kept: ReadingState[] = [];
  private titleEnd = -1;

  constructor(private readonly spacing = 1 << 16) {}

  /** Forgets the states an edit starting at `pos` (of the script before the edit) can change. */
  forgetFrom(doc: Text, pos: number) {
    const lineStart = doc.lineAt(Math.min(pos, doc.length)).from;
    let keep = this.kept.length;
    while (keep > 0 && this.kept[keep - 1].pos > lineStart) keep -= 1;
    this.kept.length = keep;
  }

  /** How many states are kept (for tests). */
  get size(): number {
    return this.kept.length;
  }

  /** The reading state at the line start `pos`, read on from the nearest kept one, keeping new ones on the way. */
  stateAt(doc: Text, marks: ScriptMarks, titleEnd: number, pos: number): ReadingState {
    if (titleEnd !== this.titleEnd) {
      this.kept = [];
      this.titleEnd = titleEnd;
    }
    let index = this.kept.length - 1;
    while (index >= 0 && this.kept[index].pos > pos) index -= 1;
    const state = index >= 0 ? copyState(this.kept[index]) : startState(titleEnd);
    const keepAfter = index === this.kept.length - 1;
    for (;;) {
      const mark = nextKeptLine(doc, state.pos, this.spacing);
      if (mark === null || mark >= pos) break;
      readOn(state, doc, marks, mark);
      // Only states past the last kept one are new; the rest would duplicate what is kept.
      if (keepAfter) this.kept.push(copyState(state));
    }
    readOn(state, doc, marks, pos);
    return state;
  }
}

/** The first line start at or after the next multiple of `spacing` past `pos`, or null past the end. */
function nextKeptLine(doc: Text, pos: number, spacing: number): number | null {
  const target = (Math.floor(pos / spacing) + 1) * spacing;
  if (target >= doc.length) return null;
  const line = doc.lineAt(target);
  const start = line.from > pos ? line.from : line.to + 1;
  return start <= doc.length ? start : null;
}

/**
 * What runs into the part of the script from `from` to `to` (`from` starts the script or follows a
 * blank line). With `states`, reading starts from the nearest kept state before `from`.
 */
export function partContext(doc: Text, marks: ScriptMarks, from: number, to: number, states?: MaskStates): MaskContext {
  const titleEnd = titlePageEnd(doc);
  const start = Math.max(from, titleEnd);
  let state: ReadingState;
  if (states) state = states.stateAt(doc, marks, titleEnd, start);
  else {
    state = startState(titleEnd);
    readOn(state, doc, marks, start);
  }
  const insideBoneyard = from >= titleEnd && state.line.insideBoneyard;
  const notes: Span[] = state.lastNote ? [state.lastNote] : [];
  pairNotes(state, marks, doc.length, start, to, notes);
  return {
    atStart: from === 0,
    insideBoneyard,
    notes: notes.filter((note) => note.to > from && note.from < to).map((note) => ({ from: note.from - from, to: note.to - from })),
  };
}
