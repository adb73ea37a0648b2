// The script in parts for the checker: a part is a run of lines that starts the script or starts
// with a written line after a blank one, and goes on up to the next such start. Parts do not
// influence each other's marks except through notes and boneyards (see scriptMarks), so each can
// be checked alone, and a part whose masked text did not change keeps its findings.

import { RangeSet, RangeValue, type ChangeDesc, type Text } from '@codemirror/state';
import type { CheckResult } from './checker';
import { isBlankLine, maskPart, type Span } from './mask';
import { partContext, type MaskStates } from './partContext';
import { touchedLines, touchesSpans, type ScriptMarks } from './scriptMarks';
import { mapRanges } from './changeMap';

/** Whether a part starts at this line (1-based). */
function startsPart(doc: Text, lineNumber: number): boolean {
  if (lineNumber === 1) return true;
  return !isBlankLine(doc.line(lineNumber).text) && isBlankLine(doc.line(lineNumber - 1).text);
}

/** The start of the part holding `pos`. */
export function partStart(doc: Text, pos: number): number {
  let number = doc.lineAt(pos).number;
  while (!startsPart(doc, number)) number -= 1;
  return doc.line(number).from;
}

/** The end of the part holding `pos` (the end of its last line, blank lines after its text included). */
export function partEnd(doc: Text, pos: number): number {
  for (let number = doc.lineAt(pos).number + 1; number <= doc.lines; number++) {
    if (startsPart(doc, number)) return doc.line(number - 1).to;
  }
  return doc.length;
}

/** The smallest stretch of whole parts holding `from` to `to`. */
export function wholeParts(doc: Text, from: number, to: number): Span {
  return { from: partStart(doc, from), to: partEnd(doc, Math.max(from, to)) };
}

export interface MaskedPart extends Span {
  /** What the checker sees of the part: as long as the part, offsets shared. */
  masked: string;
}

/**
 * The parts of a stretch of whole parts, each masked as the whole script's mask shows it; `states`
 * keeps where the marks were read to, so that masking costs the stretch, not the script above it.
 */
export function maskedParts(doc: Text, marks: ScriptMarks, stretch: Span, states?: MaskStates): MaskedPart[] {
  const context = partContext(doc, marks, stretch.from, stretch.to, states);
  const masked = maskPart(doc.sliceString(stretch.from, stretch.to), context);
  const parts: MaskedPart[] = [];
  let start = stretch.from;
  const first = doc.lineAt(stretch.from).number;
  const last = doc.lineAt(stretch.to).number;
  for (let number = first + 1; number <= last; number++) {
    if (!startsPart(doc, number)) continue;
    const end = doc.line(number - 1).to;
    parts.push({ from: start, to: end, masked: masked.slice(start - stretch.from, end - stretch.from) });
    start = doc.line(number).from;
  }
  parts.push({ from: start, to: stretch.to, masked: masked.slice(start - stretch.from) });
  return parts;
}

/** A part that has been checked, holding its findings in offsets from its start. */
export class CheckedPart extends RangeValue {
  constructor(readonly results: readonly CheckResult[]) {
    super();
  }
  override eq(other: RangeValue): boolean {
    return other === this;
  }
}

export type Checked = RangeSet<CheckedPart>;

export const NOTHING_CHECKED: Checked = RangeSet.empty;

/** Records checked parts, replacing what was recorded over the same stretch. */
export function recordChecked(checked: Checked, parts: ReadonlyArray<Span & { results: readonly CheckResult[] }>): Checked {
  if (parts.length === 0) return checked;
  const from = parts[0].from;
  const to = parts[parts.length - 1].to;
  return checked.update({
    filter: () => false,
    filterFrom: from,
    filterTo: to,
    // An empty first line can be a part of its own; it holds nothing to keep.
    add: parts.filter((part) => part.to > part.from).map((part) => new CheckedPart(part.results).range(part.from, part.to)),
    sort: true,
  });
}

/** Forgets the parts from `from` to `to` and those that touch it. */
export function forgetChecked(checked: Checked, from: number, to: number): Checked {
  return checked.update({ filter: () => false, filterFrom: from, filterTo: to });
}

/**
 * Carries what was checked over an edit: the parts an edited line touches, and the parts next to
 * it (a blank line that is no longer blank joins two parts), are forgotten; with `fromEditOn`,
 * everything from the edit onwards is (a note or boneyard mark came or went there). `touched` is
 * `touchedLines` of the edit; the parts are gone through once however many places it changed.
 */
export function mapChecked(
  checked: Checked,
  changes: ChangeDesc,
  doc: Text,
  fromEditOn: boolean,
  touched: readonly Span[] = touchedLines(doc, changes),
): Checked {
  if (touched.length === 0) return checked.map(changes);
  // Nothing before the first change moves.
  if (fromEditOn) return forgetChecked(checked, Math.max(0, touched[0].from - 1), changes.length);
  const mapped = mapRanges(checked, changes);
  // Each span widened by the line break on either side; spans that then meet are one.
  const widened: Span[] = [];
  for (const span of touched) {
    const from = Math.max(0, span.from - 1);
    const to = Math.min(doc.length, span.to + 1);
    const last = widened[widened.length - 1];
    if (last && from <= last.to) last.to = Math.max(last.to, to);
    else widened.push({ from, to });
  }
  return mapped.update({
    filter: (from, to) => !touchesSpans(widened, from, to),
    filterFrom: widened[0].from,
    filterTo: widened[widened.length - 1].to,
  });
}

/** Whether every part from `from` to `to` has been checked. */
export function isChecked(checked: Checked, from: number, to: number): boolean {
  let reached = from;
  checked.between(from, to, (partFrom, partTo) => {
    if (partFrom > reached + 1) return false;
    reached = Math.max(reached, partTo);
    return undefined;
  });
  return reached >= to;
}

/** Where the first stretch that no checked part covers starts, or null when all is checked. */
export function firstUnchecked(checked: Checked, docLength: number): number | null {
  if (docLength === 0) return null;
  let reached = 0;
  let any = false;
  for (const iter = checked.iter(); iter.value; iter.next()) {
    // Parts are a line break apart; an empty first line can be a part of its own.
    if (iter.from > reached + 1) break;
    reached = Math.max(reached, iter.to);
    any = true;
  }
  if (reached >= docLength && any) return null;
  return any ? reached + 1 : 0;
}

/** Every finding of the checked parts (of those from `from` to `to`), in document offsets. */
export function checkedResults(checked: Checked, from = 0, to = Number.MAX_SAFE_INTEGER): CheckResult[] {
  const all: CheckResult[] = [];
  for (const iter = checked.iter(from); iter.value && iter.from <= to; iter.next()) {
    for (const result of iter.value.results) {
      all.push({ ...result, start: result.start + iter.from, end: result.end + iter.from });
    }
  }
  return all;
}
