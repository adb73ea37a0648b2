// Text set large at one place on every page, as a watermark laid flat is ("DRAFT", a company's
// name): no line of the script. A centred line of the script ("THE END", a title) is set in the
// script's own size, on one page.

import type { PdfPage, TextRun } from './pdfTypes';

/** How much larger than the script's type a watermark is set, at least. */
const LARGER = 1.8;
/** Points either way a repeated run may stand off its place on another page. */
const PLACE = 2;

/** The type size most of the text is set in (weighted by letters), or null when the runs give none. */
function bodySize(pages: readonly PdfPage[]): number | null {
  const sizes: Array<[number, number]> = [];
  for (const page of pages) for (const run of page.runs) if (run.size) sizes.push([run.size, run.text.length]);
  if (sizes.length === 0) return null;
  sizes.sort((a, b) => a[0] - b[0]);
  const half = sizes.reduce((total, [, letters]) => total + letters, 0) / 2;
  let seen = 0;
  for (const [size, letters] of sizes) {
    seen += letters;
    if (seen >= half) return size;
  }
  return sizes[sizes.length - 1][0];
}

const placeKey = (run: TextRun) => `${run.text.trim()}\u0000${Math.round(run.size ?? 0)}`;

/**
 * The pages without their flat watermarks, and each watermark's text as a page shows it. A
 * watermark is large (well over the script's type), and the same text stands at the same place in
 * the same size on all the pages with text but one at most (a title page may go without it),
 * and on two at least. One page alone cannot tell a watermark from a large line of the script.
 */
export function leaveOutFlatWatermarks(pages: readonly PdfPage[]): { pages: readonly PdfPage[]; watermarks: string[] } {
  const size = bodySize(pages);
  const withText = pages.filter((page) => page.runs.length > 0).length;
  const needed = Math.max(2, withText - 1);
  if (size === null || withText < 2) return { pages, watermarks: [] };
  const large = (run: TextRun) => run.size !== undefined && run.size >= LARGER * size && run.text.trim() !== '';
  // Per text and size, the places it stands and on how many pages each.
  const places = new Map<string, Array<{ x: number; y: number; pages: Set<number> }>>();
  for (const page of pages) {
    for (const run of page.runs) {
      if (!large(run)) continue;
      const key = placeKey(run);
      const list = places.get(key) ?? [];
      const place = list.find((p) => Math.abs(p.x - run.x) <= PLACE && Math.abs(p.y - run.y) <= PLACE);
      if (place) place.pages.add(page.number);
      else list.push({ x: run.x, y: run.y, pages: new Set([page.number]) });
      places.set(key, list);
    }
  }
  const isWatermark = (run: TextRun) =>
    large(run) && (places.get(placeKey(run)) ?? []).some((p) => p.pages.size >= needed && Math.abs(p.x - run.x) <= PLACE && Math.abs(p.y - run.y) <= PLACE);
  if (![...places.values()].some((list) => list.some((p) => p.pages.size >= needed))) return { pages, watermarks: [] };
  const watermarks = new Set<string>();
  const kept = pages.map((page) => {
    const left = page.runs.filter(isWatermark);
    if (left.length === 0) return page;
    // Pieces drawn close together (a letter at a time) read as one word; a wider gap parts words.
    const shown = [...left].sort((a, b) => b.y - a.y || a.x - b.x);
    const text = shown
      .map((run, i) => {
        const before = shown[i - 1];
        const apart = before !== undefined && (before.y !== run.y || run.x - (before.x + before.width) > 0.25 * (run.size ?? 0));
        return `${apart ? ' ' : ''}${run.text.trim()}`;
      })
      .join('');
    watermarks.add(text);
    return { ...page, runs: page.runs.filter((run) => !isWatermark(run)) };
  });
  return { pages: kept, watermarks: [...watermarks] };
}
