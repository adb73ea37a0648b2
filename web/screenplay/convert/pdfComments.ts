// Comments left on a PDF's pages, put where they were left: after the element that holds the
// line nearest each, as a note that does not print.

import { breakNoteBrackets } from './pdfFountainWriter';
import type { PdfLine, PdfPage } from './pdfTypes';

/** Where a line's words stand against a point: a little above its baseline, mid-letter. */
const MID_LETTER = 4;

/**
 * The notes for the pages' comments, by the index of the item they follow (-1: before the first).
 * `itemOf` names the item (an element, a line of text) that holds a line. A comment goes after
 * the item holding the line nearest the point it was left at; one whose file gives no point, after
 * its page's last line; one on a page without lines (a title page), after the last line before it.
 */
export function placedComments(pages: readonly PdfPage[], lines: readonly PdfLine[], itemOf: (line: PdfLine) => number): Map<number, string[]> {
  const placed = new Map<number, string[]>();
  if (!pages.some((page) => page.comments?.length)) return placed;
  const byPage = new Map<number, PdfLine[]>();
  for (const line of lines) {
    const list = byPage.get(line.page);
    if (list) list.push(line);
    else byPage.set(line.page, [line]);
  }
  let lastBefore = -1;
  for (const page of [...pages].sort((a, b) => a.number - b.number)) {
    const onPage = byPage.get(page.number) ?? [];
    const comments = [...(page.comments ?? [])].sort((a, b) => (b.y ?? -Infinity) - (a.y ?? -Infinity));
    for (const comment of comments) {
      let at = lastBefore;
      if (onPage.length > 0) {
        const y = comment.y;
        const nearest =
          y === undefined
            ? onPage[onPage.length - 1]
            : onPage.reduce((best, line) => (Math.abs(line.y + MID_LETTER - y) < Math.abs(best.y + MID_LETTER - y) ? line : best));
        at = itemOf(nearest);
      }
      const note = `[[${breakNoteBrackets(comment.text)}]]`;
      const list = placed.get(at);
      if (list) list.push(note);
      else placed.set(at, [note]);
    }
    if (onPage.length > 0) lastBefore = Math.max(lastBefore, itemOf(onPage[onPage.length - 1]));
  }
  return placed;
}

/** `items` with the placed notes after the items they follow, each made by `make`. */
export function withPlaced<T>(items: readonly T[], placed: ReadonlyMap<number, string[]>, make: (note: string) => T): T[] {
  if (placed.size === 0) return [...items];
  const out: T[] = [...(placed.get(-1) ?? []).map(make)];
  items.forEach((item, i) => {
    out.push(item);
    for (const note of placed.get(i) ?? []) out.push(make(note));
  });
  return out;
}
