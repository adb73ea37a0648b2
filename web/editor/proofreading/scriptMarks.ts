// The few marks whose effect runs past a blank line: inline notes ("[[" to "]]") and boneyards
// ("/*" to "*/"). Keeping where they are lets a part of the script be masked without reading
// everything before it, and tells which edits can change the mask of later parts.

import { ChangeSet, MapMode, RangeSet, RangeValue, type ChangeDesc, type Range, type Text } from '@codemirror/state';
import type { ReplacedMatches } from '../joinedChanges';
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

/**
 * The whole lines an edit reached, in the new document, in order, lines reached twice given once.
 * A change on a line already reached looks nothing up again: a replace-all puts several on a line.
 */
export function touchedLines(doc: Text, changes: ChangeDesc): Span[] {
  const spans: Span[] = [];
  let last: Span | undefined;
  // Through the bare positions: going through the changes themselves builds each one's inserted text.
  const desc = changes instanceof ChangeSet ? changes.desc : changes;
  desc.iterChangedRanges((_fromA, _toA, fromB, toB) => {
    if (last && toB <= last.to) return;
    if (last && fromB <= last.to) {
      last.to = doc.lineAt(toB).to;
      return;
    }
    const line = doc.lineAt(fromB);
    last = { from: line.from, to: toB <= line.to ? line.to : doc.lineAt(toB).to };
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
 * Carries the marks over an edit. A mark is two characters, so the only marks an edit can make or
 * break start from the character before a change to its last one: those are dropped and the new
 * text's read there, and every other mark is moved. `moved` tells whether any change's marks differ
 * in kind or order, i.e. whether later parts may mask differently now. A replace-all joins its
 * matches into long changes over unchanged text; a mark there comes back as it was and moves nothing.
 */
export function mapMarks(marks: ScriptMarks, changes: ChangeDesc, doc: Text): { marks: ScriptMarks; moved: boolean } {
  if (changes.empty) return { marks, moved: false };
  const desc = changes instanceof ChangeSet ? changes.desc : changes;
  const found: ScriptMark[] = [];
  const dropped: { from: number; to: number }[] = [];
  let moved = false;
  // Adjacent changes as one: a mark may span the two.
  desc.iterChangedRanges((fromA, toA, fromB, toB) => {
    const from = Math.max(0, fromA - 1);
    const last = toA - 1;
    const kinds: ScriptMarkKind[] = [];
    if (last >= from) {
      dropped.push({ from, to: last });
      marks.between(from, last, (_pos, _to, value) => {
        kinds.push(value.kind);
      });
    }
    const start = found.length;
    const readFrom = Math.max(0, fromB - 1);
    marksIn(doc.sliceString(readFrom, Math.min(doc.length, toB + 1)), readFrom, found);
    const made = found.slice(start).sort((a, b) => a.pos - b.pos);
    found.length = start;
    found.push(...made);
    if (!moved) moved = made.length !== kinds.length || made.some((mark, i) => mark.kind !== kinds[i]);
  });
  const kept =
    dropped.length === 0
      ? marks
      : marks.update({
          filter: (pos) => !touchesSpans(dropped, pos, pos),
          filterFrom: dropped[0].from,
          filterTo: dropped[dropped.length - 1].to,
        });
  const mapped = mapRanges(kept, changes);
  if (found.length === 0) return { marks: mapped, moved };
  return { marks: mapped.update({ add: found.map((mark) => (VALUES.get(mark.kind) as MarkValue).range(mark.pos)) }), moved };
}

/** A character that is part of a mark. */
const MARK_CHARACTER = /[[\]/*]/;

const isMarkCharacter = (code: number) => code === 91 || code === 93 || code === 47 || code === 42;

/**
 * Whether a match of `positions` (in order, as `ReplacedMatches` holds them) holds a mark
 * character in `doc`. One reading forward through the strings `doc` holds, skipping the text
 * between the matches: a fresh look-up for each match cost a replace-all's piece milliseconds.
 */
function matchesHoldMarkCharacter(doc: Text, positions: Int32Array): boolean {
  const iter = doc.iter();
  let chunk = '';
  let chunkFrom = 0;
  let read = 0;
  for (let at = 0; at < positions.length; at += 2) {
    const from = positions[at];
    const to = positions[at + 1];
    if (from === to) continue;
    if (from >= read) {
      iter.next(from - read);
      if (iter.done) return false;
      [chunk, chunkFrom] = [iter.value, from];
      read = from + chunk.length;
    }
    for (;;) {
      const end = Math.min(to, read) - chunkFrom;
      for (let i = Math.max(from, chunkFrom) - chunkFrom; i < end; i++) if (isMarkCharacter(chunk.charCodeAt(i))) return true;
      if (to <= read) break;
      iter.next();
      if (iter.done) return false;
      [chunk, chunkFrom] = [iter.value, read];
      read += chunk.length;
    }
  }
  return false;
}

/**
 * The marks carried over a replace-all from its matches alone, without reading the text its changes
 * take in; null when the matches or their replacement could make or break a mark, which only
 * reading the text tells. A match and a replacement without a mark character leave every mark as it
 * was, moved by what the matches before it added; an empty replacement could join two halves.
 * `before` is the text the matches were found in: matches that may read differently (a regular
 * expression's) are read there, each alone, which costs what they cover, not the text between them.
 */
export function mapMarksOverMatches(marks: ScriptMarks, replaced: ReplacedMatches, before: Text, changes: ChangeDesc): ScriptMarks | null {
  const { positions, matched, inserts } = replaced;
  if (positions.length === 0) return marks;
  if (matched === null ? matchesHoldMarkCharacter(before, positions) : MARK_CHARACTER.test(matched)) return null;
  // A plain query's inserts are one string: each told apart once.
  let checked: string | null = null;
  for (const insert of inserts) {
    if (insert === checked) continue;
    if (insert === '' || MARK_CHARACTER.test(insert)) return null;
    checked = insert;
  }
  // Nothing before the first match moves, and everything after the last moves alike: those are
  // carried by the changes, a chunk of marks at a time. Those between are moved match by match.
  const first = positions[0];
  const last = positions[positions.length - 1];
  const between: Array<Range<MarkValue>> = [];
  let next = 0;
  let shift = 0;
  marks.between(first, last, (pos, _to, value) => {
    // A mark's characters are never inside a match, so the matches before it are those ending by it.
    for (; next < positions.length && positions[next + 1] <= pos; next += 2) shift += inserts[next >> 1].length - (positions[next + 1] - positions[next]);
    between.push(value.range(pos + shift));
  });
  for (; next < positions.length; next += 2) shift += inserts[next >> 1].length - (positions[next + 1] - positions[next]);
  return marks.map(changes).update({ filter: () => false, filterFrom: first, filterTo: last + shift, add: between });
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
