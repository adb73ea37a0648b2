// Lines rebuilt from positioned text runs, and the page furniture among them.

import { CONTINUED_LINE, isShortMark, matchesTransition, PAGE_OR_SCENE_NUMBER, SCENE_HEADING_START } from './pdfPatterns';
import type { LineSegment, PdfLine, PdfPage, TextRun } from './pdfTypes';

export const DEFAULT_CHAR_WIDTH = 7.2;
export const DEFAULT_LINE_HEIGHT = 12;
export const DEFAULT_PAGE_WIDTH = 612;
export const DEFAULT_PAGE_HEIGHT = 792;

const SAME_LINE_TOLERANCE = 2.5;
const CLUSTER_TOLERANCE = 4;
const GAP_FACTOR = 0.55;
const HEADER_ZONE = 66;
const FOOTER_ZONE = 54;
const LEFT_NOTE_ZONE = 0.165;
const RIGHT_NOTE_ZONE = 0.84;
const MAX_GAP_BLANKS = 8;
/** Widest gap, in characters, between two words of one line (two blanks after a full stop). */
const WORD_GAP_FACTOR = 2.5;
const WORD_CHARACTER = /[\p{L}\p{N}]/u;
/** A gap of this many characters parts two columns set side by side on one baseline. */
const COLUMN_GAP_FACTOR = 3.5;

export interface Cluster {
  center: number;
  count: number;
}

const isBlank = (text: string) => text.trim() === '';

/** The median advance per character over runs long enough to measure. */
export function estimateCharWidth(pages: readonly PdfPage[]): number {
  let count = 0;
  for (const page of pages) for (const run of page.runs) if (run.text.length >= 4 && run.width > 0) count++;
  if (count === 0) return DEFAULT_CHAR_WIDTH;
  // A typed array sorts numbers without a call per comparison.
  const widths = new Float64Array(count);
  let at = 0;
  for (const page of pages) {
    for (const run of page.runs) if (run.text.length >= 4 && run.width > 0) widths[at++] = run.width / run.text.length;
  }
  widths.sort();
  return widths[Math.floor(count / 2)];
}

type MarginSide = 'left' | 'right' | null;

function marginSide(run: TextRun, pageWidth: number): MarginSide {
  // Where it stands first: most runs are in the body, and their text need not be read.
  const side = run.x > RIGHT_NOTE_ZONE * pageWidth ? 'right' : run.x + run.width < LEFT_NOTE_ZONE * pageWidth ? 'left' : null;
  if (side === null) return null;
  const text = run.text.trim();
  return !isShortMark(text) || matchesTransition(text) ? null : side;
}

function runEnd(run: TextRun, charWidth: number): number {
  return run.x + (run.width > 0 ? run.width : run.text.length * charWidth);
}

/**
 * The runs that are margin notes. A short run in a margin is a note only when it does
 * not carry on the text of its baseline: a writer that sets each word as its own run
 * puts a line's last short word ("He", "A") right of the note zone's edge, while a
 * scene number stands apart from the text beside it, and a revision mark is no word.
 */
function marginNotes(runs: readonly TextRun[], pageWidth: number, charWidth: number): Set<TextRun> {
  const notes = new Set<TextRun>();
  let right: TextRun[] | null = null;
  let left: TextRun[] | null = null;
  for (const run of runs) {
    const side = marginSide(run, pageWidth);
    if (side === 'right') (right ??= []).push(run);
    else if (side === 'left') (left ??= []).push(run);
  }
  if (right === null && left === null) return notes;
  const kept = new Set<TextRun>();
  for (const run of runs) if (marginSide(run, pageWidth) === null) kept.add(run);
  const wordGap = WORD_GAP_FACTOR * charWidth;
  const opensHeading = (run: TextRun): boolean => {
    let first: TextRun | null = null;
    for (const other of kept) if (Math.abs(other.y - run.y) <= SAME_LINE_TOLERANCE && (first === null || other.x < first.x)) first = other;
    return first !== null && SCENE_HEADING_START.test(first.text.trim());
  };
  const carriesOn = (run: TextRun, side: 'left' | 'right'): boolean => {
    // A scene number set close to its heading (a long one, "112A", reaches toward it) is still the
    // heading's number: no heading opens or ends with one.
    if (PAGE_OR_SCENE_NUMBER.test(run.text.trim()) && opensHeading(run)) return false;
    for (const other of kept) {
      if (Math.abs(other.y - run.y) > SAME_LINE_TOLERANCE) continue;
      const gap = side === 'right' ? run.x - runEnd(other, charWidth) : other.x - runEnd(run, charWidth);
      if (gap > -charWidth && gap <= wordGap) return true;
    }
    return false;
  };
  // Inward first, so a word beside a kept word in the margin is kept in turn.
  right?.sort((a, b) => a.x - b.x);
  left?.sort((a, b) => b.x - a.x);
  for (const [side, list] of [['right', right ?? []], ['left', left ?? []]] as const) {
    for (const run of list) {
      // A mark without a letter or digit (a revision asterisk) never reads as a word.
      if (WORD_CHARACTER.test(run.text) && carriesOn(run, side)) kept.add(run);
      else notes.add(run);
    }
  }
  return notes;
}

function joinRuns(runs: readonly TextRun[], charWidth: number): string {
  let text = runs[0].text;
  for (let i = 1; i < runs.length; i++) {
    const previous = runs[i - 1];
    const gap = runs[i].x - (previous.x + previous.width);
    if (gap >= GAP_FACTOR * charWidth && !/\s$/.test(text)) {
      text += ' '.repeat(Math.min(MAX_GAP_BLANKS, Math.max(1, Math.round(gap / charWidth))));
    }
    text += runs[i].text;
  }
  return text;
}

/** Where a line's runs part into columns: the index of each part's first run after the first; null for one part. */
function columnBreaks(runs: readonly TextRun[], charWidth: number): number[] | null {
  let breaks: number[] | null = null;
  for (let i = 1; i < runs.length; i++) {
    const previous = runs[i - 1];
    if (!(runs[i].x - (previous.x + previous.width) < COLUMN_GAP_FACTOR * charWidth)) (breaks ??= []).push(i);
  }
  return breaks;
}

function segmentsOf(runs: readonly TextRun[], breaks: readonly number[], charWidth: number): LineSegment[] {
  const segments: LineSegment[] = [];
  let start = 0;
  for (let b = 0; b <= breaks.length; b++) {
    const end = b < breaks.length ? breaks[b] : runs.length;
    const part = runs.slice(start, end);
    const last = part[part.length - 1];
    const text = joinRuns(part, charWidth);
    const leading = text.length - text.trimStart().length;
    if (text.trim() !== '') {
      segments.push({ x: part[0].x + leading * charWidth, right: last.x + last.width, text: text.trim() });
    }
    start = end;
  }
  return segments;
}

const byX = (a: TextRun, b: TextRun): number => a.x - b.x;
const byBaselineThenX = (a: TextRun, b: TextRun): number => b.y - a.y || a.x - b.x;

function isSortedBy<T>(items: readonly T[], order: (a: T, b: T) => number): boolean {
  for (let i = 1; i < items.length; i++) if (order(items[i - 1], items[i]) > 0) return false;
  return true;
}

const bareNumber = (text: string) => text.replace(/[.)]$/, '');
const LEADING_NUMBER = /^(\d+[A-Z]?[.)]?)\s+/;
const TRAILING_NUMBER = /\s+(\d+[A-Z]?[.)]?)$/;

/**
 * A heading printed in one piece with its scene number before it ("12A  INT. HALL - DAY"), told by
 * the same number after it or in the other margin: the heading's text without its numbers; null
 * for any other line.
 */
function headingWithoutNumbers(text: string, marginNumber: string | null): string | null {
  const leading = LEADING_NUMBER.exec(text);
  if (!leading) return null;
  const rest = text.slice(leading[0].length);
  if (!SCENE_HEADING_START.test(rest)) return null;
  const trailing = TRAILING_NUMBER.exec(rest);
  const own = bareNumber(leading[1]);
  if (trailing && bareNumber(trailing[1]) === own) return rest.slice(0, trailing.index);
  return marginNumber !== null && bareNumber(marginNumber) === own ? rest : null;
}

/** A page's lines, top to bottom, and how many margin notes were dropped on the way. */
export function groupPageLines(page: PdfPage, charWidth: number): { lines: PdfLine[]; dropped: number } {
  const visible = page.runs.filter((run) => !isBlank(run.text));
  const notes = marginNotes(visible, page.width, charWidth);
  const dropped = notes.size;
  const numbers: Array<{ y: number; text: string }> = [];
  for (const run of notes) if (PAGE_OR_SCENE_NUMBER.test(run.text.trim())) numbers.push({ y: run.y, text: run.text.trim() });
  const runs = notes.size === 0 ? visible : visible.filter((run) => !notes.has(run));
  // Pages laid out from a document's paragraphs come in reading order already.
  if (!isSortedBy(runs, byBaselineThenX)) runs.sort(byBaselineThenX);

  const lines: PdfLine[] = [];
  for (let start = 0; start < runs.length; ) {
    // The runs within reach of the first one's baseline make one line.
    const top = runs[start].y;
    let end = start + 1;
    while (end < runs.length && Math.abs(runs[end].y - top) <= SAME_LINE_TOLERANCE) end++;
    const group = runs.slice(start, end);
    start = end;
    if (!isSortedBy(group, byX)) group.sort(byX);
    const joined = group.length === 1 ? group[0].text : joinRuns(group, charWidth);
    if (isBlank(joined)) continue;
    const first = group[0];
    const last = group[group.length - 1];
    let text = joined.trim();
    let x = first.x + (joined.length - joined.trimStart().length) * charWidth;
    let right = last.x + last.width;
    const previous = lines[lines.length - 1];
    let kind = first.kind;
    for (let i = 1; i < group.length && kind; i++) if (group[i].kind !== kind) kind = undefined;
    let numbered = false;
    let number: string | null = null;
    for (const note of numbers) {
      if (Math.abs(note.y - first.y) > SAME_LINE_TOLERANCE) continue;
      numbered = true;
      number = note.text;
    }
    const breaks = columnBreaks(group, charWidth);
    const unnumbered = breaks === null ? headingWithoutNumbers(text, number) : null;
    if (unnumbered !== null) {
      x += text.indexOf(unnumbered) * charWidth;
      right = Math.min(right, x + unnumbered.length * charWidth);
      text = unnumbered;
      numbered = true;
    }
    const line: PdfLine = {
      page: page.number,
      y: first.y,
      x,
      right,
      text,
      gapAbove: previous ? previous.y - first.y : null,
      isArtifact: false,
      // A line in one part is its own only segment.
      segments: breaks === null ? [{ x, right, text }] : segmentsOf(group, breaks, charWidth),
      numbered,
    };
    if (kind) line.kind = kind;
    if (first.size !== undefined) line.size = first.size;
    lines.push(line);
  }
  return { lines, dropped };
}

/** Groups of nearby values, each reported by its mean (to 0.1) and size, leftmost first. */
export function clusterPositions(values: ArrayLike<number>): Cluster[] {
  return clustersOfSorted(sortedValues(values));
}

/** The values in ascending order; a typed array sorts numbers without a call per comparison. */
function sortedValues(values: ArrayLike<number>): Float64Array {
  const sorted = Float64Array.from(values);
  sorted.sort();
  return sorted;
}

function clustersOfSorted(sorted: Float64Array): Cluster[] {
  const sums: number[] = [];
  const counts: number[] = [];
  let last = -1;
  for (let i = 0; i < sorted.length; i++) {
    const value = sorted[i];
    if (last >= 0 && value - sums[last] / counts[last] <= CLUSTER_TOLERANCE) {
      sums[last] += value;
      counts[last]++;
    } else {
      sums.push(value);
      counts.push(1);
      last++;
    }
  }
  const clusters: Cluster[] = new Array(sums.length);
  for (let i = 0; i < sums.length; i++) clusters[i] = { center: Math.round((sums[i] / counts[i]) * 10) / 10, count: counts[i] };
  return clusters;
}

/** Where each line starts, as numbers to sort. */
export function startsOf(lines: readonly PdfLine[]): Float64Array {
  const starts = new Float64Array(lines.length);
  for (let i = 0; i < lines.length; i++) starts[i] = lines[i].x;
  return starts;
}

/** The biggest cluster; the leftmost on a tie. */
export function largestCluster(clusters: readonly Cluster[]): Cluster | null {
  let best: Cluster | null = null;
  for (const cluster of clusters) if (!best || cluster.count > best.count) best = cluster;
  return best;
}

/** Where action and headings start: the leftmost column that holds body text on many pages. */
export function estimateBodyLeft(lines: readonly PdfLine[], pageHeights: ReadonlyMap<number, number>): number {
  const inZone = zoneTest(pageHeights);
  const body = lines.filter((line) => !inZone(line));
  const measured = body.length > 0 ? body : lines;
  const sorted = sortedValues(startsOf(measured));
  const clusters = clustersOfSorted(sorted);
  if (clusters.length === 0) return 15 * DEFAULT_CHAR_WIDTH;
  // Which pages each cluster's lines stand on. A cluster holds a run of the sorted values, and
  // equal values never part, so each line's cluster is the last whose lowest value it reaches.
  const lowest = new Float64Array(clusters.length);
  for (let c = 0, at = 0; c < clusters.length; at += clusters[c].count, c++) lowest[c] = sorted[at];
  const pagesOf: Array<Set<number>> = clusters.map(() => new Set<number>());
  const allPages = new Set<number>();
  for (const line of measured) {
    let low = 0;
    let high = clusters.length - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (lowest[mid] <= line.x) low = mid;
      else high = mid - 1;
    }
    pagesOf[low].add(line.page);
    allPages.add(line.page);
  }
  // Dialogue may fill more lines than action; the action column is the leftmost that recurs.
  const leastPages = Math.max(1, Math.ceil(allPages.size / 4));
  const leastLines = measured.length >= 10 ? 2 : 1;
  const column = clusters.find((cluster, i) => cluster.count >= leastLines && pagesOf[i].size >= leastPages);
  return (column ?? largestCluster(clusters) ?? clusters[0]).center;
}

function zoneText(text: string): string {
  return text.replace(/[0-9]/g, '#').replace(/\s+/g, ' ').trim().toUpperCase();
}

/** Whether a line stands in the header or footer zone of its page. */
export function zoneTest(pageHeights: ReadonlyMap<number, number>): (line: PdfLine) => boolean {
  // Lines come page by page: the last page's height is looked up once.
  let page = NaN;
  let height = DEFAULT_PAGE_HEIGHT;
  return (line) => {
    if (line.page !== page) {
      page = line.page;
      height = pageHeights.get(page) ?? DEFAULT_PAGE_HEIGHT;
    }
    return line.y >= height - HEADER_ZONE || line.y <= FOOTER_ZONE;
  };
}

/**
 * Why a line looks like page furniture: a number or CONTINUED in the header or footer, a short
 * mark outside the body, or a text repeated in the header or footer zones of several pages.
 * A repeated one is only a candidate: whether it is furniture depends on where the body's
 * columns put it, which the caller decides.
 */
export type ArtifactReason = 'number' | 'continued' | 'margin' | 'repeated';

export interface ArtifactCandidates {
  reasons: Map<PdfLine, ArtifactReason>;
  /** For a repeated text, the pages it occurs on in the zones. */
  zonePages(line: PdfLine): number;
}

/** The first and the last line of each page's body, as `inBody` tells them. */
function pageBodyEnds(lines: readonly PdfLine[], inBody: (line: PdfLine) => boolean): Set<PdfLine> {
  const ends = new Set<PdfLine>();
  let last: PdfLine | null = null;
  for (const line of lines) {
    if (!inBody(line)) continue;
    if (last === null || last.page !== line.page) {
      if (last !== null) ends.add(last);
      ends.add(line);
    }
    last = line;
  }
  if (last !== null) ends.add(last);
  return ends;
}

export function findArtifacts(
  lines: readonly PdfLine[],
  pageHeights: ReadonlyMap<number, number>,
  bodyLeft: number,
): ArtifactCandidates {
  const inZone = zoneTest(pageHeights);
  const zonePages = new Map<string, Set<number>>();
  for (const line of lines) {
    if (!inZone(line)) continue;
    const key = zoneText(line.text);
    let pages = zonePages.get(key);
    if (!pages) zonePages.set(key, (pages = new Set()));
    pages.add(line.page);
  }
  const countOf = (line: PdfLine) => zonePages.get(zoneText(line.text))?.size ?? 0;
  const reasons = new Map<PdfLine, ArtifactReason>();
  const outside = (line: PdfLine) => line.right < bodyLeft - 6 || line.x > bodyLeft + 400;
  const ends = pageBodyEnds(lines, (line) => !inZone(line) && !outside(line));
  for (const line of lines) {
    if (outside(line) && isShortMark(line.text) && !matchesTransition(line.text)) reasons.set(line, 'margin');
    // Programs set CONTINUED on the body's first and last lines too, below the header's reach.
    else if (ends.has(line) && CONTINUED_LINE.test(line.text)) reasons.set(line, 'continued');
    else if (!inZone(line)) continue;
    else if (PAGE_OR_SCENE_NUMBER.test(line.text)) reasons.set(line, 'number');
    else if (CONTINUED_LINE.test(line.text)) reasons.set(line, 'continued');
    else if (countOf(line) >= 2 && !SCENE_HEADING_START.test(line.text)) reasons.set(line, 'repeated');
  }
  return { reasons, zonePages: countOf };
}

/** Marks every candidate as furniture; answers how many. For text without screenplay columns. */
export function markArtifacts(lines: PdfLine[], pageHeights: ReadonlyMap<number, number>, bodyLeft: number): number {
  const { reasons } = findArtifacts(lines, pageHeights, bodyLeft);
  for (const line of reasons.keys()) line.isArtifact = true;
  return reasons.size;
}

const LEAST_GAP = 6;
const MOST_GAP = 60;

/** The baseline step that most gaps between lines are whole multiples of. */
export function estimateLineHeight(lines: readonly PdfLine[]): number {
  // Gaps are whole points in a small range: counted by size, each size is tried once.
  const countOf = new Uint32Array(MOST_GAP + 1);
  let total = 0;
  for (const line of lines) {
    if (line.gapAbove === null) continue;
    const gap = Math.round(line.gapAbove);
    if (gap >= LEAST_GAP && gap <= MOST_GAP) {
      countOf[gap]++;
      total++;
    }
  }
  if (total === 0) return DEFAULT_LINE_HEIGHT;
  let tried = 0;
  for (let candidate = LEAST_GAP; candidate <= MOST_GAP && tried < 24; candidate++) {
    if (countOf[candidate] === 0) continue;
    tried++;
    let fitting = 0;
    for (let gap = LEAST_GAP; gap <= MOST_GAP; gap++) {
      if (countOf[gap] > 0 && Math.abs(gap / candidate - Math.round(gap / candidate)) <= 0.15) fitting += countOf[gap];
    }
    if (fitting >= 0.85 * total) return stepWithoutWraps(lines, candidate);
  }
  return DEFAULT_LINE_HEIGHT;
}

/** The commonest type size of the lines, to the point; null when no line knows its size. */
function commonSize(lines: readonly PdfLine[]): number | null {
  const counts = new Uint32Array(MOST_GAP + 1);
  for (const line of lines) if (line.size !== undefined && line.size >= 1 && line.size <= MOST_GAP) counts[Math.round(line.size)]++;
  let best = 0;
  for (let size = 1; size <= MOST_GAP; size++) if (counts[size] > counts[best]) best = size;
  return counts[best] > 0 ? best : null;
}

/**
 * Where no paragraph runs over a line, the smallest gap is a line and an empty one, and read as
 * the step every blank line went missing. A step of two lines or more of the type's size is cut
 * to one, unless lines stand at it whose next line's first word would not have fitted after them,
 * as a wrapped paragraph's do (text set with double spacing).
 */
function stepWithoutWraps(lines: readonly PdfLine[], step: number): number {
  const size = commonSize(lines);
  if (size === null || step < 1.6 * size) return step;
  let rightEdge = 0;
  for (const line of lines) rightEdge = Math.max(rightEdge, line.right);
  let adjacent = 0;
  let wrapped = 0;
  for (let i = 1; i < lines.length; i++) {
    const line = lines[i];
    const above = lines[i - 1];
    if (line.gapAbove === null || Math.abs(line.gapAbove / step - 1) > 0.15) continue;
    adjacent++;
    const charWidth = (above.right - above.x) / Math.max(1, above.text.length);
    const firstWord = line.text.split(' ', 1)[0].length;
    if (Math.abs(above.x - line.x) <= 2 && above.right + charWidth * (1 + firstWord) > rightEdge + 1) wrapped++;
  }
  return wrapped * 2 >= adjacent ? step : step / Math.floor(step / (0.95 * size));
}

/** Whether a line stands after an empty line: no line above it, or a gap of two lines or more. */
export function isAfterBlank(line: PdfLine, lineHeight: number): boolean {
  return line.gapAbove === null || Math.round(line.gapAbove / lineHeight) - 1 >= 1;
}
