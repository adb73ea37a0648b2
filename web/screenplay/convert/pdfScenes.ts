// Where scenes open on a printed page. Many programs set more empty lines before a scene heading
// than between paragraphs; a script's own headings show whether this one does, and then that
// space marks a heading in any language, with or without the English prefixes.

import { isNear, SCENE_HEADING_START } from './pdfPatterns';
import type { PageGeometry, PdfLine } from './pdfTypes';

export interface SceneSpacing {
  /** Empty lines that stand before a scene heading, when more than between paragraphs; null when unknown. */
  blanks: number | null;
  /** Learned from the script's own headings, so a line without that space opens no scene. */
  learned: boolean;
  /** Empty lines between paragraphs; null when the script sets none. */
  paragraph: number | null;
}

/** How many empty lines stand above a line; null at the top of a page. */
export function blankLinesAbove(line: PdfLine, lineHeight: number): number | null {
  return line.gapAbove === null ? null : Math.max(0, Math.round(line.gapAbove / lineHeight) - 1);
}

function mode(values: readonly number[]): number | null {
  const counts = new Map<number, number>();
  for (const value of values) counts.set(value, (counts.get(value) ?? 0) + 1);
  let best: number | null = null;
  for (const [value, count] of counts) if (best === null || count > (counts.get(best) ?? 0)) best = value;
  return best;
}

export function measureSceneSpacing(lines: readonly PdfLine[], geometry: PageGeometry): SceneSpacing {
  const spaced = (line: PdfLine) => blankLinesAbove(line, geometry.lineHeight);
  const paragraph = mode(lines.map(spaced).filter((n): n is number => n !== null && n >= 1));
  if (paragraph === null) return { blanks: null, learned: false, paragraph: null };
  const headings = lines
    .filter((line) => SCENE_HEADING_START.test(line.text) && isNear(line.x, geometry.leftMargin, 12))
    .map(spaced)
    .filter((n): n is number => n !== null);
  // Without headings to learn from, a wider space than between paragraphs still says a scene opens.
  if (headings.length === 0) return { blanks: paragraph + 1, learned: false, paragraph };
  const wider = headings.filter((n) => n > paragraph);
  // Most headings must keep the wider space for it to mean anything.
  if (wider.length < 0.8 * headings.length) return { blanks: null, learned: false, paragraph };
  // A loop, not a spread: a long script has more headings than a call takes arguments.
  let least = wider[0];
  for (const n of wider) if (n < least) least = n;
  return { blanks: least, learned: true, paragraph };
}

/**
 * The lowest baseline the body reaches on a full page: two pages end there or within a line of
 * it (one page alone may run lower with a stray line). Null when no two pages end alike: then
 * no page is known to be full.
 */
export function bodyBottom(lines: readonly PdfLine[], lineHeight: number): number | null {
  const lastOfPage = new Map<number, number>();
  for (const line of lines) lastOfPage.set(line.page, line.y);
  const bottoms = [...lastOfPage.values()].sort((a, b) => a - b);
  return bottoms.find((y, i) => i + 1 < bottoms.length && bottoms[i + 1] - y <= lineHeight + 2) ?? null;
}

/**
 * Whether a line that tops a page was carried over with the space of a scene: the page before
 * stopped at least a scene's empty lines short of the body's bottom (two at least: room for an
 * empty line and a line), as a heading kept with what follows it, or one after a forced break,
 * leaves it. A paragraph of one line would have fitted there, with the space the script sets
 * between paragraphs: a page of widely spaced paragraphs ends that far short when it is full.
 */
export function followsShortPage(previous: PdfLine, bottom: number | null, spacing: SceneSpacing, lineHeight: number): boolean {
  if (bottom === null) return false;
  const room = Math.max(2, spacing.blanks ?? 2, (spacing.paragraph ?? 0) + 1);
  return Math.round((previous.y - bottom) / lineHeight) >= room;
}
