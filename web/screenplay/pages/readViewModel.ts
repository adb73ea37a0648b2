// Pure helpers of the read view: where runs sit on a sheet, which sheet holds which scene
// markers, which run a request to show a source line lands on, and which sheets to draw.

import { PAGE_LAYOUT } from './layoutConstants';
import { lineBoundsOf, runLinesOf } from './packedPages';
import type { ItemStyle, LayoutPage, PageItem, PageLayout } from './pageTypes';
import { cellCount } from './textLayout';

export const READ_EMPTY_TEXT = 'Start typing to read your screenplay as pages.';

/** Scene numbers whose heading starts on a body page, ascending; undefined for a page with none. */
export interface SceneMarkers {
  get(page: number): readonly number[] | undefined;
}

/** What the sheets carry besides their runs: each one's scene markers and their language. */
export interface SheetMarks {
  scenes: SceneMarkers;
  language: SheetLanguage;
}

export type SheetLanguage = 'ja' | undefined;

/** Scene numbers whose heading starts on each body page, ascending. */
export function scenesByPage(layout: Pick<PageLayout, 'scenePages'>): Map<number, number[]> {
  const byPage = new Map<number, number[]>();
  for (const [scene, page] of Object.entries(layout.scenePages)) {
    const list = byPage.get(page) ?? [];
    list.push(Number(scene));
    byPage.set(page, list);
  }
  for (const list of byPage.values()) list.sort((a, b) => a - b);
  return byPage;
}

/**
 * Scenes and their pages as (page, scene) pairs, by page and then scene: one block of bytes a worker
 * hands over, which the page reads without building anything (a long script has 24,000 scenes).
 */
export function packSceneMarkers(scenePages: Readonly<Record<number, number>>): Int32Array {
  const scenes = Object.keys(scenePages).map(Number);
  scenes.sort((a, b) => scenePages[a] - scenePages[b] || a - b);
  const pairs = new Int32Array(scenes.length * 2);
  scenes.forEach((scene, index) => {
    pairs[2 * index] = scenePages[scene];
    pairs[2 * index + 1] = scene;
  });
  return pairs;
}

/** Scene markers read from packed pairs; a page's are found by halving, only for the sheets drawn. */
export class PackedSceneMarkers implements SceneMarkers {
  constructor(private readonly pairs: Int32Array) {}

  get(page: number): number[] | undefined {
    const { pairs } = this;
    let low = 0;
    let high = pairs.length / 2;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (pairs[2 * middle] < page) low = middle + 1;
      else high = middle;
    }
    const scenes: number[] = [];
    for (let at = low; at < pairs.length / 2 && pairs[2 * at] === page; at += 1) scenes.push(pairs[2 * at + 1]);
    return scenes.length > 0 ? scenes : undefined;
  }
}

const KANA = /[\u3040-\u30ff]/;

/** Whether a page has a run written with kana. */
export function pageHasKana(page: LayoutPage): boolean {
  return page.items.some((item) => KANA.test(item.text));
}

/**
 * The language the sheets are marked with so the fallback faces come in the PDF export's order:
 * Japanese for a script written with kana, else none.
 */
export function sheetLanguage(layout: PageLayout | null): SheetLanguage {
  return layout?.pages.some(pageHasKana) ? 'ja' : undefined;
}

/** The sheets' marks worked out from a whole layout, where no worker has sent them. */
export function sheetMarks(layout: PageLayout): SheetMarks {
  return { scenes: scenesByPage(layout), language: sheetLanguage(layout) };
}

/** A fraction as a percentage, to a ten-thousandth of a percent (far below a pixel). */
function percent(fraction: number): number {
  return Math.round(fraction * 1_000_000) / 10_000;
}

/**
 * Position of a run on its sheet in percent; the baseline sits 0.8 em below the run's top. A line
 * that reads right to left is held by its right end, where the page puts it, whatever width the
 * engine's faces give its letters.
 */
export function runPosition(item: Pick<PageItem, 'x' | 'y'> & Partial<Pick<PageItem, 'text' | 'rightToLeft'>>): {
  left?: string;
  right?: string;
  top: string;
} {
  const top = `calc(${percent((PAGE_LAYOUT.pageHeight - item.y) / PAGE_LAYOUT.pageHeight)}% - 0.8em)`;
  if (item.rightToLeft) {
    const end = item.x + cellCount(item.text ?? '') * PAGE_LAYOUT.charWidth;
    return { right: `${percent((PAGE_LAYOUT.pageWidth - end) / PAGE_LAYOUT.pageWidth)}%`, top };
  }
  return { left: `${percent(item.x / PAGE_LAYOUT.pageWidth)}%`, top };
}

/**
 * The horizontal scale that brings a run drawn `natural` pixels wide into its `cells` on a sheet
 * `sheetWidth` pixels wide, as the PDF narrows such a stretch; null when it fits already (a narrower
 * run keeps its own shape).
 */
export function fitScale(natural: number, cells: number, sheetWidth: number): number | null {
  const room = (sheetWidth * cells * PAGE_LAYOUT.charWidth) / PAGE_LAYOUT.pageWidth;
  return natural > room * 1.002 && natural > 0 ? room / natural : null;
}

export function runFont(style: ItemStyle): { fontWeight?: number; fontStyle?: 'italic' } {
  switch (style) {
    case 'bold':
      return { fontWeight: 700 };
    case 'italic':
      return { fontStyle: 'italic' };
    case 'boldItalic':
      return { fontWeight: 700, fontStyle: 'italic' };
    default:
      return {};
  }
}

/**
 * Index of the run to show for `target`, given the source lines of the candidate runs in
 * document order: the run with the greatest line not after the target (the first of equals),
 * or, when every run lies after it, the run with the smallest line; -1 when there are none.
 */
export function openAtRunIndex(lines: readonly number[], target: number): number {
  let before = -1;
  let earliest = -1;
  for (let i = 0; i < lines.length; i += 1) {
    const line = lines[i];
    if (line <= target && (before < 0 || line > lines[before])) before = i;
    if (earliest < 0 || line < lines[earliest]) earliest = i;
  }
  return before >= 0 ? before : earliest;
}

/** A run on a laid-out page: its page's index among the sheets and its item's index on that page. */
export interface RunRef {
  page: number;
  item: number;
}

/** The first place on `page` among its landing runs (or all runs) whose line is `line`. */
function itemOfLine(page: LayoutPage, line: number, landing: boolean): number {
  return Array.prototype.indexOf.call(runLinesOf(page, landing), line);
}

/**
 * The run an open request for `target` lands on, as `openAtRunIndex` picks it among the pages' runs
 * that have a source line and are not a "(MORE)". The pages are searched by their line bounds: only
 * the page the target falls inside and the one chosen have their runs read. A 16 MiB script has some
 * 600,000 runs on 16,000 pages, and walking every run held the window some 40 ms.
 */
export function openAtRun(pages: readonly LayoutPage[], target: number): RunRef | null {
  let before = -1;
  let beforeLine = -Infinity;
  let earliest = -1;
  let earliestLine = Infinity;
  for (let index = 0; index < pages.length; index += 1) {
    const { landingLow: low, landingHigh: high } = lineBoundsOf(pages[index]);
    if (low > high) continue;
    if (low < earliestLine) {
      earliest = index;
      earliestLine = low;
    }
    if (low > target) continue;
    // The page's best line at or before the target: its highest, unless the target falls inside it.
    let best = high;
    if (high > target) {
      best = low;
      const lines = runLinesOf(pages[index], true);
      for (let item = 0; item < lines.length; item += 1) if (lines[item] <= target && lines[item] > best) best = lines[item];
    }
    // Strictly greater: of runs on the same line, the first in the pages' order wins.
    if (best > beforeLine) {
      before = index;
      beforeLine = best;
    }
  }
  if (before >= 0) return { page: before, item: itemOfLine(pages[before], beforeLine, true) };
  return earliest >= 0 ? { page: earliest, item: itemOfLine(pages[earliest], earliestLine, true) } : null;
}

/** The first run from source line `line`, or null; only the pages whose bounds hold it are read. */
export function firstRunOfLine(pages: readonly LayoutPage[], line: number): RunRef | null {
  if (line < 0) return null;
  for (let page = 0; page < pages.length; page += 1) {
    const { low, high } = lineBoundsOf(pages[page]);
    if (line < low || line > high) continue;
    const item = itemOfLine(pages[page], line, false);
    if (item >= 0) return { page, item };
  }
  return null;
}

function sameParts(a: readonly string[] | undefined, b: readonly string[] | undefined): boolean {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  return a.every((id, index) => id === b[index]);
}

function sameItem(a: PageItem, b: PageItem): boolean {
  return (
    a.text === b.text &&
    a.x === b.x &&
    a.y === b.y &&
    a.style === b.style &&
    a.kind === b.kind &&
    a.line === b.line &&
    a.rightToLeft === b.rightToLeft &&
    sameParts(a.parts, b.parts)
  );
}

function samePage(a: LayoutPage, b: LayoutPage): boolean {
  return (
    a.kind === b.kind &&
    a.number === b.number &&
    a.items.length === b.items.length &&
    a.items.every((item, index) => sameItem(item, b.items[index]))
  );
}

/**
 * `next` with each page of `range` that reads the same as the page at its place in `previous`
 * replaced by that earlier page, so an edit leaves the drawn sheets it did not change as they were.
 * Only the drawn sheets are compared: a sheet not drawn holds no runs to keep, and comparing a long
 * script's every page read all of its 600,000 runs on the page's thread.
 */
export function keepUnchangedPages<L extends Pick<PageLayout, 'pages'>>(previous: L | null, next: L, range: SheetRange): L {
  if (!previous) return next;
  const last = Math.min(range.last, next.pages.length - 1, previous.pages.length - 1);
  if (last < range.first) return next;
  const pages = next.pages.slice();
  for (let index = Math.max(0, range.first); index <= last; index += 1) {
    if (samePage(previous.pages[index], pages[index])) pages[index] = previous.pages[index];
  }
  return { ...next, pages };
}

/** Sheets drawn, by index, both ends included; `last` < `first` draws none. */
export interface SheetRange {
  first: number;
  last: number;
}

/** Where sheets stand in the scrolling body: the first one's top and the distance from one to the next. */
export interface SheetGeometry {
  top: number;
  stride: number;
}

/** Sheets drawn beyond each edge of the view, so scrolling shows drawn pages before they are reached. */
export const SHEETS_AROUND_VIEW = 2;
/** Sheets drawn on either side of a page to show while the sheets' place is not yet known. */
const SHEETS_WITHOUT_GEOMETRY = 3;

function clampRange(first: number, last: number, count: number): SheetRange {
  return { first: Math.max(0, first), last: Math.min(count - 1, last) };
}

/** Sheets to draw for a view of `height` scrolled to `scrollTop`, with `around` more beyond each edge. */
export function sheetsInView(
  geometry: SheetGeometry | null,
  scrollTop: number,
  height: number,
  count: number,
  around = SHEETS_AROUND_VIEW,
): SheetRange {
  if (!geometry || geometry.stride <= 0) return clampRange(0, SHEETS_WITHOUT_GEOMETRY, count);
  const first = Math.floor((scrollTop - geometry.top) / geometry.stride) - around;
  const last = Math.floor((scrollTop + height - geometry.top) / geometry.stride) + around;
  return clampRange(first, last, count);
}

/** The fewest sheets to draw so that sheet `page` can be shown anywhere in a view of `height`. */
export function sheetsAround(geometry: SheetGeometry | null, page: number, height: number, count: number): SheetRange {
  const span = geometry && geometry.stride > 0 ? Math.ceil(height / geometry.stride) : SHEETS_WITHOUT_GEOMETRY;
  return clampRange(page - span, page + span, count);
}

/**
 * The sheets a view of `height` shows when a run standing `depth` (a fraction of the sheet's
 * height) down sheet `page` is at its top.
 */
export function sheetsBelow(
  geometry: SheetGeometry | null,
  page: number,
  depth: number,
  height: number,
  count: number,
): SheetRange {
  if (!geometry || geometry.stride <= 0) return clampRange(page, page + SHEETS_WITHOUT_GEOMETRY, count);
  return clampRange(page, page + Math.floor(depth + height / geometry.stride), count);
}

/** How far down its sheet an item stands (by its baseline), as a fraction of the sheet's height. */
export function itemDepth(item: Pick<PageItem, 'y'>): number {
  return (PAGE_LAYOUT.pageHeight - item.y) / PAGE_LAYOUT.pageHeight;
}

export function rangeCovers(outer: SheetRange, inner: SheetRange): boolean {
  return inner.last < inner.first || (inner.first >= outer.first && inner.last <= outer.last);
}

export function rangeHolds(range: SheetRange, page: number): boolean {
  return page >= range.first && page <= range.last;
}

/** Sheets put on the page one by one, or in blocks: one sheet in `size`, or a gap standing for a run of them. */
export type SheetBlock = { kind: 'sheets'; first: number; last: number } | { kind: 'gap'; first: number; last: number };

/**
 * How `count` sheets are put on the page: every sheet while there are at most `allUpTo`; past that,
 * sheets in blocks of `size`, those blocks that hold part of `range` as sheets and each run of the
 * others as one gap of their height. A 16 MiB script has some 16,000 sheets: as elements, each
 * change of the view had the engine restyle and lay out all of them.
 */
export function sheetBlocks(count: number, range: SheetRange, allUpTo: number, size: number): SheetBlock[] {
  if (count <= 0) return [];
  if (count <= allUpTo) return [{ kind: 'sheets', first: 0, last: count - 1 }];
  const blocks: SheetBlock[] = [];
  for (let first = 0; first < count; first += size) {
    const last = Math.min(count, first + size) - 1;
    const kind = range.last >= range.first && range.first <= last && range.last >= first ? 'sheets' : 'gap';
    const before = blocks.at(-1);
    if (before && before.kind === kind) before.last = last;
    else blocks.push({ kind, first, last });
  }
  return blocks;
}
