// The few marks whose effect runs past a blank line: inline notes ("[[" to "]]") and boneyards
// ("/*" to "*/"). Keeping where they are lets a part of the script be masked without reading
// everything before it, and tells which edits can change the mask of later parts.

import { ChangeSet, MapMode, RangeSet, RangeValue, type ChangeDesc, type Text } from '@codemirror/state';
import { mapRanges } from './changeMap';
import { isBlankLine, isTitleKeyLine, type Span } from './mask';

export type ScriptMarkKind = '[[' | ']]' | '/*' | '*/';

export interface ScriptMark {
  pos: number;
  kind: ScriptMarkKind;
}

const KINDS: readonly ScriptMarkKind[] = ['[[', ']]', '/*', '*/'];

class MarkValue extends RangeValue {
  override point = true;
  // A mark inside deleted text is kept at the deletion's edge: the lines there are read again, and
  // finding it gone there is what tells that later parts may mask differently.
  override mapMode = MapMode.Simple;
  constructor(readonly kind: ScriptMarkKind) {
    super();
  }
}

const VALUES = new Map(KINDS.map((kind) => [kind, new MarkValue(kind)]));

/** The marks of a script, kept where they are as the script is edited. */
export type ScriptMarks = RangeSet<MarkValue>;

/** The marks of a stretch of text that starts at `offset`, overlapping ones too ("[[[" holds two). */
function marksIn(text: string, offset: number, into: ScriptMark[]) {
  // One plain search per kind is several times faster than one pattern for all four.
  for (const kind of KINDS) {
    for (let at = text.indexOf(kind); at >= 0; at = text.indexOf(kind, at + 1)) into.push({ pos: offset + at, kind });
  }
}

/** Reading a long script in pieces of about this many characters, cut at line ends. */
export const SCAN_PIECE = 1 << 20;

function scan(doc: Text, from: number, to: number): ScriptMark[] {
  const found: ScriptMark[] = [];
  for (let start = from; start < to; ) {
    const end = start + SCAN_PIECE >= to ? to : doc.lineAt(start + SCAN_PIECE).to;
    marksIn(doc.sliceString(start, end), start, found);
    start = end + 1;
  }
  return found.sort((a, b) => a.pos - b.pos);
}

function toSet(marks: readonly ScriptMark[]): ScriptMarks {
  return RangeSet.of(marks.map((mark) => (VALUES.get(mark.kind) as MarkValue).range(mark.pos)));
}

/** Every mark of the script, or of its lines from `from` to `to`. */
export function scanMarks(doc: Text, from = 0, to = doc.length): ScriptMarks {
  return toSet(scan(doc, from, to));
}

/** Reads the whole lines from `from` to `to` again, replacing the marks known there. */
export function rescanMarks(marks: ScriptMarks, doc: Text, from: number, to: number): ScriptMarks {
  return marks.update({
    filter: () => false,
    filterFrom: from,
    filterTo: to,
    add: scan(doc, from, to).map((mark) => (VALUES.get(mark.kind) as MarkValue).range(mark.pos)),
    sort: true,
  });
}

/** The marks from `from` to `to`, in order. */
export function marksBetween(marks: ScriptMarks, from: number, to: number): ScriptMark[] {
  const list: ScriptMark[] = [];
  marks.between(from, to, (pos, _to, value) => {
    list.push({ pos, kind: value.kind });
  });
  return list;
}

/** A character that is part of a mark. */
const MARK_CHARACTER = /[[\]/*]/;

/** Lines an edit reached: whether their text, as it is now, holds a character of a mark. */
export interface TouchedSpan extends Span {
  markCharacter: boolean;
}

/**
 * The whole lines an edit reached, in the new document, in order, lines reached twice given once.
 * A change on a line already reached looks nothing up again: a replace-all puts several on a line.
 */
export function touchedLines(doc: Text, changes: ChangeDesc): TouchedSpan[] {
  const spans: TouchedSpan[] = [];
  let last: TouchedSpan | undefined;
  // Through the bare positions: going through the changes themselves builds each one's inserted text.
  const desc = changes instanceof ChangeSet ? changes.desc : changes;
  desc.iterChangedRanges((_fromA, _toA, fromB, toB) => {
    if (last && toB <= last.to) return;
    if (last && fromB <= last.to) {
      const end = doc.lineAt(toB).to;
      last.markCharacter ||= MARK_CHARACTER.test(doc.sliceString(last.to, end));
      last.to = end;
      return;
    }
    const line = doc.lineAt(fromB);
    if (toB <= line.to) {
      last = { from: line.from, to: line.to, markCharacter: MARK_CHARACTER.test(line.text) };
    } else {
      const to = doc.lineAt(toB).to;
      last = { from: line.from, to, markCharacter: MARK_CHARACTER.test(doc.sliceString(line.from, to)) };
    }
    spans.push(last);
  });
  return spans;
}

/** The index of the first of the ordered, separate `spans` that ends at or after `pos`. */
export function firstSpanReaching(spans: readonly Span[], pos: number): number {
  let low = 0;
  let high = spans.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (spans[middle].to < pos) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** Whether `from` to `to` touches one of the ordered, separate `spans` (ends included). */
export function touchesSpans(spans: readonly Span[], from: number, to: number): boolean {
  const index = firstSpanReaching(spans, from);
  return index < spans.length && spans[index].from <= to;
}

/**
 * Carries the marks over an edit: they are moved, and the edited lines (`touched`, from
 * `touchedLines`) are read again where they hold a mark character now or a mark before the edit.
 * `moved` tells whether any mark came or went there, i.e. whether later parts may mask differently
 * now. A replace-all of a plain word changes thousands of lines and reads none of them again.
 */
export function mapMarks(
  marks: ScriptMarks,
  changes: ChangeDesc,
  doc: Text,
  touched: readonly TouchedSpan[] = touchedLines(doc, changes),
): { marks: ScriptMarks; moved: boolean } {
  const mapped = mapRanges(marks, changes);
  // A mark the edit removed is kept at the edge of the removal, on a touched line.
  const held = new Set<TouchedSpan>();
  mapped.between(touched[0]?.from ?? 0, touched[touched.length - 1]?.to ?? 0, (pos) => {
    const index = firstSpanReaching(touched, pos);
    if (index < touched.length && touched[index].from <= pos) held.add(touched[index]);
  });
  const reread = touched.filter((span) => span.markCharacter || held.has(span));
  if (reread.length === 0) return { marks: mapped, moved: false };
  const found = reread.flatMap((span) => scan(doc, span.from, span.to));
  const dropped: ScriptMark[] = [];
  const next = mapped.update({
    filter: (pos, _to, value) => {
      if (!touchesSpans(reread, pos, pos)) return true;
      dropped.push({ pos, kind: value.kind });
      return false;
    },
    filterFrom: reread[0].from,
    filterTo: reread[reread.length - 1].to,
    add: found.map((mark) => (VALUES.get(mark.kind) as MarkValue).range(mark.pos)),
    sort: true,
  });
  // The spans are apart and in order, so the marks read again match those dropped span by span
  // exactly when the two lists match as a whole.
  dropped.sort((a, b) => a.pos - b.pos || KINDS.indexOf(a.kind) - KINDS.indexOf(b.kind));
  found.sort((a, b) => a.pos - b.pos || KINDS.indexOf(a.kind) - KINDS.indexOf(b.kind));
  const same = dropped.length === found.length && dropped.every((mark, i) => mark.pos === found[i].pos && mark.kind === found[i].kind);
  return { marks: next, moved: !same };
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
