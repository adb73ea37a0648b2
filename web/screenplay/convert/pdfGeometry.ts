// The columns of a printed screenplay page, measured from where its lines start.

import { clusterPositions, estimateLineHeight, startsOf, type Cluster } from './pdfLines';
import { cueKey, isCueCase, isNear, matchesTransition, opensParenthetical, SCENE_HEADING_START } from './pdfPatterns';
import type { PageGeometry, PdfLine } from './pdfTypes';

const INDENT_STEP = 18;
const RIGHT_MARGIN = 72;
const RIGHT_EDGE_TOLERANCE = 32;

export function isRightAligned(line: PdfLine, geometry: Pick<PageGeometry, 'leftMargin' | 'rightEdge'>): boolean {
  return line.right >= geometry.rightEdge - RIGHT_EDGE_TOLERANCE && line.x > geometry.leftMargin + 40;
}

function largestWhere(clusters: readonly Cluster[], keep: (center: number) => boolean): number | null {
  let best: Cluster | null = null;
  for (const cluster of clusters) if (keep(cluster.center) && (!best || cluster.count > best.count)) best = cluster;
  return best ? best.center : null;
}

/**
 * The cue column: of the columns right of the dialogue, the one holding most lines that read
 * like cues (capitals over a line of dialogue or a parenthetical). In a script of few speeches a
 * parenthetical or a wrapped line can fill a column as often as the cues do.
 */
function cueColumn(lines: readonly PdfLine[], kept: readonly Cluster[], dialogueIndent: number): number | null {
  const candidates = kept.filter((cluster) => cluster.center >= dialogueIndent + INDENT_STEP);
  // One walk over the lines: whether a line reads as a cue does not depend on the column tried.
  const cues = new Array<number>(candidates.length).fill(0);
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    let near = false;
    for (let c = 0; c < candidates.length && !near; c++) near = isNear(line.x, candidates[c].center, 4);
    if (!near || !readsAsCue(line, lines[i + 1], dialogueIndent)) continue;
    for (let c = 0; c < candidates.length; c++) if (isNear(line.x, candidates[c].center, 4)) cues[c]++;
  }
  let best: Cluster | null = null;
  let bestCues = 0;
  for (let c = 0; c < candidates.length; c++) {
    if (cues[c] > bestCues) {
      best = candidates[c];
      bestCues = cues[c];
    }
  }
  return best?.center ?? largestWhere(kept, (x) => x >= dialogueIndent + INDENT_STEP);
}

/** Capitals over a line of dialogue or a parenthetical on the same page. */
function readsAsCue(line: PdfLine, next: PdfLine | undefined, dialogueIndent: number): boolean {
  if (!next || next.page !== line.page || opensParenthetical(line.text) || line.text.length > 60) return false;
  if (!isCueCase(cueKey(line.text) || line.text)) return false;
  return isNear(next.x, dialogueIndent) || opensParenthetical(next.text);
}

/**
 * In a short file, where one line makes a column, the column of its scene headings: headings stand
 * at the margin, and a line set left of them (a note typed at the page's edge) would otherwise
 * become the margin and leave every heading and speech out of place.
 */
function headingColumn(lines: readonly PdfLine[], clusters: readonly Cluster[], least: number): Cluster | null {
  if (least > 1) return null;
  const headings = lines.filter((line) => SCENE_HEADING_START.test(line.text));
  return clusters.find((cluster) => headings.some((line) => isNear(line.x, cluster.center, 4))) ?? null;
}

/** The columns of the lines; `lineHeight` when the caller knows it already, measured otherwise. */
export function detectColumns(lines: readonly PdfLine[], bodyLeft: number, pageWidth: number, lineHeight?: number): PageGeometry {
  const least = lines.length >= 40 ? Math.max(2, Math.floor(lines.length * 0.01)) : 1;
  const all = clusterPositions(startsOf(lines));
  const leftMargin = (headingColumn(lines, all, least) ?? all.find((cluster) => cluster.count >= least) ?? all[0])?.center ?? bodyLeft;
  let rightEdge = pageWidth - RIGHT_MARGIN;
  // A line running off the page (an overlong cue) is no measure of where right-aligned text ends.
  for (const line of lines) if (line.right <= pageWidth) rightEdge = Math.max(rightEdge, line.right);

  const placed = lines.filter((line) => !isRightAligned(line, { leftMargin, rightEdge }) && !matchesTransition(line.text));
  const kept = clusterPositions(startsOf(placed)).filter((cluster) => cluster.count >= least);
  const dialogueIndent = largestWhere(kept, (x) => x >= leftMargin + INDENT_STEP);
  const characterIndent = dialogueIndent === null ? null : cueColumn(lines, kept, dialogueIndent);
  const parentheticalIndent =
    dialogueIndent === null || characterIndent === null
      ? null
      : largestWhere(kept, (x) => x > dialogueIndent + 6 && x < characterIndent - 6);
  return { leftMargin, dialogueIndent, parentheticalIndent, characterIndent, rightEdge, lineHeight: lineHeight ?? estimateLineHeight(lines) };
}
