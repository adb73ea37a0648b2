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
  const widths: number[] = [];
  for (const page of pages) {
    for (const run of page.runs) if (run.text.length >= 4 && run.width > 0) widths.push(run.width / run.text.length);
  }
  if (widths.length === 0) return DEFAULT_CHAR_WIDTH;
  widths.sort((a, b) => a - b);
  return widths[Math.floor(widths.length / 2)];
}

type MarginSide = 'left' | 'right' | null;

function marginSide(run: TextRun, pageWidth: number): MarginSide {
  const text = run.text.trim();
  if (!isShortMark(text) || matchesTransition(text)) return null;
  if (run.x > RIGHT_NOTE_ZONE * pageWidth) return 'right';
  if (run.x + run.width < LEFT_NOTE_ZONE * pageWidth) return 'left';
  return null;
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
  const candidates = runs.filter((run) => marginSide(run, pageWidth) !== null);
  const notes = new Set<TextRun>();
  if (candidates.length === 0) return notes;
  const kept = new Set(runs.filter((run) => marginSide(run, pageWidth) === null));
  const wordGap = WORD_GAP_FACTOR * charWidth;
  const carriesOn = (run: TextRun, side: 'left' | 'right'): boolean => {
    for (const other of kept) {
      if (Math.abs(other.y - run.y) > SAME_LINE_TOLERANCE) continue;
      const gap = side === 'right' ? run.x - runEnd(other, charWidth) : other.x - runEnd(run, charWidth);
      if (gap > -charWidth && gap <= wordGap) return true;
    }
    return false;
  };
  // Inward first, so a word beside a kept word in the margin is kept in turn.
  const right = candidates.filter((run) => marginSide(run, pageWidth) === 'right').sort((a, b) => a.x - b.x);
  const left = candidates.filter((run) => marginSide(run, pageWidth) === 'left').sort((a, b) => b.x - a.x);
  for (const [side, list] of [['right', right], ['left', left]] as const) {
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

function segmentsOf(runs: readonly TextRun[], charWidth: number): LineSegment[] {
  const segments: LineSegment[] = [];
  let start = 0;
  for (let i = 1; i <= runs.length; i++) {
    const previous = runs[i - 1];
    if (i < runs.length && runs[i].x - (previous.x + previous.width) < COLUMN_GAP_FACTOR * charWidth) continue;
    const part = runs.slice(start, i);
    const text = joinRuns(part, charWidth);
    const leading = text.length - text.trimStart().length;
    if (text.trim() !== '') {
      segments.push({ x: part[0].x + leading * charWidth, right: previous.x + previous.width, text: text.trim() });
    }
    start = i;
  }
  return segments;
}

/** A page's lines, top to bottom, and how many margin notes were dropped on the way. */
export function groupPageLines(page: PdfPage, charWidth: number): { lines: PdfLine[]; dropped: number } {
  const visible = page.runs.filter((run) => !isBlank(run.text));
  const notes = marginNotes(visible, page.width, charWidth);
  const dropped = notes.size;
  const numbers = [...notes].filter((run) => PAGE_OR_SCENE_NUMBER.test(run.text.trim())).map((run) => run.y);
  const runs = notes.size === 0 ? visible : visible.filter((run) => !notes.has(run));
  runs.sort((a, b) => b.y - a.y || a.x - b.x);

  const groups: TextRun[][] = [];
  for (const run of runs) {
    const group = groups[groups.length - 1];
    if (group && Math.abs(run.y - group[0].y) <= SAME_LINE_TOLERANCE) group.push(run);
    else groups.push([run]);
  }

  const lines: PdfLine[] = [];
  for (const group of groups) {
    group.sort((a, b) => a.x - b.x);
    const joined = joinRuns(group, charWidth);
    if (isBlank(joined)) continue;
    const first = group[0];
    const last = group[group.length - 1];
    const leading = joined.length - joined.trimStart().length;
    const previous = lines[lines.length - 1];
    const kind = group.every((run) => run.kind === first.kind) ? first.kind : undefined;
    lines.push({
      page: page.number,
      y: first.y,
      x: first.x + leading * charWidth,
      right: last.x + last.width,
      text: joined.trim(),
      gapAbove: previous ? previous.y - first.y : null,
      isArtifact: false,
      segments: segmentsOf(group, charWidth),
      numbered: numbers.some((y) => Math.abs(y - first.y) <= SAME_LINE_TOLERANCE),
      ...(kind ? { kind } : {}),
    });
  }
  return { lines, dropped };
}

/** Groups of nearby values, each reported by its mean (to 0.1) and size, leftmost first. */
export function clusterPositions(values: readonly number[]): Cluster[] {
  const sorted = [...values].sort((a, b) => a - b);
  const clusters: Array<{ sum: number; count: number }> = [];
  for (const value of sorted) {
    const last = clusters[clusters.length - 1];
    if (last && value - last.sum / last.count <= CLUSTER_TOLERANCE) {
      last.sum += value;
      last.count++;
    } else clusters.push({ sum: value, count: 1 });
  }
  return clusters.map(({ sum, count }) => ({ center: Math.round((sum / count) * 10) / 10, count }));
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
  const clusters = clusterPositions(measured.map((line) => line.x));
  if (clusters.length === 0) return 15 * DEFAULT_CHAR_WIDTH;
  // Which pages each cluster's lines stand on: clusters come out in the order of the sorted values.
  const sorted = [...measured].sort((a, b) => a.x - b.x);
  const pagesOf: Array<Set<number>> = [];
  let at = 0;
  for (const cluster of clusters) {
    const pages = new Set<number>();
    for (let n = 0; n < cluster.count; n++) pages.add(sorted[at++].page);
    pagesOf.push(pages);
  }
  const allPages = new Set(measured.map((line) => line.page)).size;
  // Dialogue may fill more lines than action; the action column is the leftmost that recurs.
  const leastPages = Math.max(1, Math.ceil(allPages / 4));
  const leastLines = measured.length >= 10 ? 2 : 1;
  const column = clusters.find((cluster, i) => cluster.count >= leastLines && pagesOf[i].size >= leastPages);
  return (column ?? largestCluster(clusters) ?? clusters[0]).center;
}

function zoneText(text: string): string {
  return text.replace(/[0-9]/g, '#').replace(/\s+/g, ' ').trim().toUpperCase();
}

/** Whether a line stands in the header or footer zone of its page. */
export function zoneTest(pageHeights: ReadonlyMap<number, number>): (line: PdfLine) => boolean {
  const heightOf = (page: number) => pageHeights.get(page) ?? DEFAULT_PAGE_HEIGHT;
  return (line) => line.y >= heightOf(line.page) - HEADER_ZONE || line.y <= FOOTER_ZONE;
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
  for (const line of lines) {
    const outside = line.right < bodyLeft - 6 || line.x > bodyLeft + 400;
    if (outside && isShortMark(line.text) && !matchesTransition(line.text)) reasons.set(line, 'margin');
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

/** The baseline step that most gaps between lines are whole multiples of. */
export function estimateLineHeight(lines: readonly PdfLine[]): number {
  const gaps: number[] = [];
  for (const line of lines) {
    if (line.gapAbove === null) continue;
    const gap = Math.round(line.gapAbove);
    if (gap >= 6 && gap <= 60) gaps.push(gap);
  }
  if (gaps.length === 0) return DEFAULT_LINE_HEIGHT;
  const candidates = [...new Set(gaps)].sort((a, b) => a - b).slice(0, 24);
  for (const candidate of candidates) {
    const fitting = gaps.filter((gap) => Math.abs(gap / candidate - Math.round(gap / candidate)) <= 0.15).length;
    if (fitting >= 0.85 * gaps.length) return candidate;
  }
  return DEFAULT_LINE_HEIGHT;
}

/** Whether a line stands after an empty line: no line above it, or a gap of two lines or more. */
export function isAfterBlank(line: PdfLine, lineHeight: number): boolean {
  return line.gapAbove === null || Math.round(line.gapAbove / lineHeight) - 1 >= 1;
}
