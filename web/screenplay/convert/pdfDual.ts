// Two speeches printed side by side. Each column is read top to bottom by itself: programs set the
// two columns' baselines apart as often as together (a column may start half a line or a line
// lower), so the pair is found by where its two cues stand, not by a baseline they share.

import { CONTINUED_CUE_MARK, isCaselessLeftToRight, isCueCase, matchesTransition, opensParenthetical } from './pdfPatterns';
import type { SpeechPart } from './pdfFountainWriter';
import type { LineSegment, PdfLine } from './pdfTypes';

export interface DualSpeech {
  cue: string;
  parts: SpeechPart[];
}

/** A pair of side-by-side speeches over the lines `start` to `end` (not included). */
export interface DualBlock {
  start: number;
  end: number;
  left: DualSpeech;
  right: DualSpeech;
}

/** Least distance between the two cues of a side-by-side pair. */
const LEAST_CUE_DISTANCE = 90;
/** Baselines this close are one baseline. */
const SAME_BASELINE = 2.5;
/** How far below its first cue the pair's other cue may stand, in the first column's lines. */
const MOST_CUE_OFFSET = 1;
/** A column's step from its cue to its next line: a line and a half of 12-point type at most (no blank between). */
const MOST_STEP = 18;

/** A name in capitals (or in letters without case), with its extension or continued mark after it. */
function looksLikeCue(segment: LineSegment): boolean {
  if (segment.text.length > 60 || matchesTransition(segment.text)) return false;
  const name = segment.text.replace(CONTINUED_CUE_MARK, '').replace(/\([^()]*\)\s*$/, '').trim() || segment.text;
  return isCueCase(name) || isCaselessLeftToRight(name);
}

function addLine(parts: SpeechPart[], text: string): void {
  const last = parts[parts.length - 1];
  if (last?.kind === 'parenthetical' && last.text.split('(').length > last.text.split(')').length) {
    last.text += ` ${text}`;
  } else if (opensParenthetical(text)) parts.push({ kind: 'parenthetical', text });
  else if (last?.kind === 'dialogue') last.text += ` ${text}`;
  else parts.push({ kind: 'dialogue', text });
}

interface Placed {
  segment: LineSegment;
  /** Its line's index. */
  at: number;
  y: number;
}

/** The segments of the lines from `start` on, in reading order, while they stay within `depth` of the first. */
function segmentsBelow(lines: readonly PdfLine[], start: number, depth: number): Placed[] {
  const top = lines[start];
  const placed: Placed[] = [];
  for (let at = start; at < lines.length; at++) {
    const line = lines[at];
    if (line.page !== top.page || top.y - line.y > depth) break;
    for (const segment of line.segments) placed.push({ segment, at, y: line.y });
  }
  return placed;
}

/**
 * Reads the pair whose top cue opens line `start`, when there is one: the other cue stands at
 * least a cue's distance to one side, no lower than the first column's second line, and first on
 * its side; then every line under them goes to the column it stands in while each column goes on
 * at its own line step. Both columns hold a line under their cue.
 */
function readPair(lines: readonly PdfLine[], start: number, leftMargin: number): DualBlock | null {
  const line = lines[start];
  const first = line.segments[0];
  if (first === undefined || first.x <= leftMargin + 18 || !looksLikeCue(first)) return null;
  const near = segmentsBelow(lines, start, 2 * MOST_STEP);
  for (let k = 1; k < near.length; k++) {
    const other = near[k].segment;
    if (Math.abs(other.x - first.x) < LEAST_CUE_DISTANCE || other.x <= leftMargin + 18 || !looksLikeCue(other)) continue;
    const boundary = (first.x + other.x) / 2;
    const sideOf = (segment: LineSegment) => segment.x < boundary === first.x < boundary;
    // The other cue must open its column: nothing on its side stood above it.
    if (near.slice(1, k).some((placed) => !sideOf(placed.segment))) continue;
    const firstNext = near.find((placed, j) => j > 0 && j !== k && sideOf(placed.segment));
    if (firstNext === undefined) continue;
    const step = line.y - firstNext.y;
    if (near[k].y < line.y - MOST_CUE_OFFSET * step - SAME_BASELINE) continue;
    const block = readColumns(lines, start, near[k], boundary, first.x < boundary);
    if (block !== null) return block;
  }
  return null;
}

function readColumns(lines: readonly PdfLine[], start: number, otherCue: Placed, boundary: number, firstIsLeft: boolean): DualBlock | null {
  const top = lines[start];
  const [leftCue, rightCue] = firstIsLeft ? [top.segments[0], otherCue.segment] : [otherCue.segment, top.segments[0]];
  const columns = [
    { speech: { cue: leftCue.text, parts: [] as SpeechPart[] }, y: firstIsLeft ? top.y : otherCue.y, step: 0 },
    { speech: { cue: rightCue.text, parts: [] as SpeechPart[] }, y: firstIsLeft ? otherCue.y : top.y, step: 0 },
  ];
  const cues = new Set([leftCue, rightCue]);
  let end = start;
  for (; end < lines.length; end++) {
    const line = lines[end];
    if (line.page !== top.page) break;
    const rest = line.segments.filter((segment) => !cues.has(segment));
    // A column goes on while each of its lines lies one of its steps under the last (the first
    // step is its cue's to the line below, within two of the other column's once that is known).
    const goesOn = rest.every((segment) => {
      const column = columns[segment.x < boundary ? 0 : 1];
      const gap = column.y - line.y;
      if (gap <= SAME_BASELINE) return false;
      if (column.step > 0) return Math.abs(gap - column.step) <= SAME_BASELINE;
      const known = columns.find((other) => other.step > 0)?.step;
      return known === undefined ? gap <= MOST_STEP : Math.abs(gap - known) <= SAME_BASELINE;
    });
    if (!goesOn) break;
    for (const segment of rest) {
      const column = columns[segment.x < boundary ? 0 : 1];
      if (column.step === 0) column.step = column.y - line.y;
      column.y = line.y;
      addLine(column.speech.parts, segment.text);
    }
  }
  if (columns.some((column) => column.speech.parts.length === 0)) return null;
  return { start, end, left: columns[0].speech, right: columns[1].speech };
}

/** Every pair of side-by-side speeches among the body lines, in order, none overlapping. */
export function findDualBlocks(lines: readonly PdfLine[], leftMargin: number): DualBlock[] {
  const blocks: DualBlock[] = [];
  for (let i = 0; i < lines.length; i++) {
    const block = readPair(lines, i, leftMargin);
    if (block === null) continue;
    blocks.push(block);
    i = block.end - 1;
  }
  return blocks;
}
