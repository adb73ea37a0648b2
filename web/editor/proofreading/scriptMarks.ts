// The few marks whose effect runs past a blank line: inline notes ("[[" to "]]") and boneyards
// ("/*" to "*/"). Keeping where they are lets a part of the script be masked without reading
// everything before it, and tells which edits can change the mask of later parts.

import type { ChangeSet, Text } from '@codemirror/state';
import { classifyLine, createLineState } from '../../screenplay/classifier';
import { blankSpans, isBlankLine, isTitleKeyLine, type MaskContext, type Span } from './mask';

export type ScriptMarkKind = '[[' | ']]' | '/*' | '*/';

export interface ScriptMark {
  pos: number;
  kind: ScriptMarkKind;
}

const KINDS: readonly ScriptMarkKind[] = ['[[', ']]', '/*', '*/'];

function byPosition(a: ScriptMark, b: ScriptMark): number {
  return a.pos - b.pos || KINDS.indexOf(a.kind) - KINDS.indexOf(b.kind);
}

/** Every mark in a line of text (overlapping ones too, as "[[[" holds two), at `offset` onwards. */
function marksInLine(line: string, offset: number, into: ScriptMark[]) {
  if (!line.includes('[[') && !line.includes(']]') && !line.includes('/*') && !line.includes('*/')) return;
  for (const kind of KINDS) {
    for (let at = line.indexOf(kind); at >= 0; at = line.indexOf(kind, at + 1)) into.push({ pos: offset + at, kind });
  }
}

/** The marks of the lines from `from` to `to`, in order. */
export function scanMarks(doc: Text, from = 0, to = doc.length): ScriptMark[] {
  const found: ScriptMark[] = [];
  let pos = from;
  for (const iter = doc.iterRange(from, to); !iter.next().done; ) {
    if (!iter.lineBreak) marksInLine(iter.value, pos, found);
    pos += iter.value.length;
  }
  return found.sort(byPosition);
}

/** The whole lines an edit reached, in the new document. */
export function touchedLines(doc: Text, changes: ChangeSet): Span[] {
  const spans: Span[] = [];
  changes.iterChangedRanges((_fromA, _toA, fromB, toB) => {
    spans.push({ from: doc.lineAt(fromB).from, to: doc.lineAt(toB).to });
  });
  return spans;
}

/**
 * Carries the marks over an edit: the edited lines are read again. `moved` tells whether any mark
 * came or went there, i.e. whether later parts may mask differently now.
 */
export function mapMarks(
  marks: readonly ScriptMark[],
  changes: ChangeSet,
  doc: Text,
): { marks: ScriptMark[]; moved: boolean } {
  const touched = touchedLines(doc, changes);
  const inTouched = (pos: number) => touched.some((span) => pos >= span.from && pos <= span.to);
  const kept: ScriptMark[] = [];
  let dropped = 0;
  for (const mark of marks) {
    const pos = changes.mapPos(mark.pos, 1);
    if (inTouched(pos)) dropped += 1;
    else kept.push({ pos, kind: mark.kind });
  }
  const added: ScriptMark[] = [];
  for (const span of touched) added.push(...scanMarks(doc, span.from, span.to));
  const moved = dropped > 0 || added.length > 0;
  return { marks: added.length > 0 ? [...kept, ...added].sort(byPosition) : kept, moved };
}

/** Where the title page ends (the start of its closing blank line), or 0 without one. */
export function titlePageEnd(doc: Text): number {
  if (!isTitleKeyLine(doc.line(1).text)) return 0;
  for (let n = 1; n <= doc.lines; n++) {
    const line = doc.line(n);
    if (isBlankLine(line.text)) return line.from;
  }
  return doc.length;
}

/** The inline notes as the whole-script mask pairs them: each "[[" with the first "]]" after it. */
function notesBefore(marks: readonly ScriptMark[], titleEnd: number, until: number): Span[] {
  const notes: Span[] = [];
  let cursor = titleEnd;
  let closer = 0;
  for (const mark of marks) {
    if (mark.kind !== '[[' || mark.pos < cursor) continue;
    if (mark.pos >= until) break;
    while (closer < marks.length && (marks[closer].kind !== ']]' || marks[closer].pos < mark.pos + 2)) closer += 1;
    if (closer >= marks.length) break;
    const end = marks[closer].pos + 2;
    notes.push({ from: mark.pos, to: end });
    cursor = end;
  }
  return notes;
}

/** What runs into the part of the script from `from` to `to` (`from` starts the script or follows a blank line). */
export function partContext(doc: Text, marks: readonly ScriptMark[], from: number, to: number): MaskContext {
  const titleEnd = titlePageEnd(doc);
  const notes = notesBefore(marks, titleEnd, to);
  const state = createLineState();
  let lastLine = -1;
  for (const mark of marks) {
    if (mark.pos >= from) break;
    if (mark.pos < titleEnd || (mark.kind !== '/*' && mark.kind !== '*/')) continue;
    const line = doc.lineAt(mark.pos);
    if (line.number === lastLine) continue;
    lastLine = line.number;
    const hidden = notes
      .filter((note) => note.from < line.to && note.to > line.from)
      .map((note) => ({ from: note.from - line.from, to: note.to - line.from }));
    classifyLine(blankSpans(line.text, hidden), state);
  }
  return {
    atStart: from === 0,
    insideBoneyard: state.insideBoneyard,
    notes: notes
      .filter((note) => note.to > from && note.from < to)
      .map((note) => ({ from: note.from - from, to: note.to - from })),
  };
}
