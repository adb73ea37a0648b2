// Laid-out pages kept as a few columns instead of an object a run: a 16 MiB script lays out into
// some 600,000 runs, and as objects they crossed from the layout worker one by one and then sat in
// the page's heap for its collector to walk. Packed, a piece of pages crosses as a few blocks of
// bytes and one string; a page's runs are made into objects only when its sheet is drawn.

import type { ItemKind, ItemStyle, LayoutPage, PageItem } from './pageTypes';

const STYLES: readonly ItemStyle[] = ['regular', 'bold', 'italic', 'boldItalic'];
const KINDS: readonly ItemKind[] = ['body', 'more', 'page_number', 'scene_number', 'title'];
const MORE = KINDS.indexOf('more');
const NONE = -1;
/** Set in a run's style byte when its line reads right to left. */
const RIGHT_TO_LEFT = 4;

export interface PackedPages {
  /** 1 for the title page, 0 for a body page. */
  titles: Uint8Array;
  /** Each page's number, -1 for none. */
  numbers: Int32Array;
  /** Where each page's runs start; one more than the pages, the last the end of the runs. */
  runStarts: Int32Array;
  /** Every run's text, joined. */
  texts: string;
  /** Where each run's text starts in `texts`; one more than the runs. */
  textStarts: Int32Array;
  xs: Float64Array;
  ys: Float64Array;
  /** Each run's style, with `RIGHT_TO_LEFT` added for a line that reads right to left. */
  styles: Uint8Array;
  kinds: Uint8Array;
  /** Each run's source line, -1 for none. */
  lines: Int32Array;
  /** Each run's reading parts as an index into `partLists`, -1 for none. */
  parts: Int32Array;
  /** The runs' lists of reading parts, each distinct list once. */
  partLists: (readonly string[])[];
  /** Each page's `LineBounds`, LINE_BOUNDS numbers a page, so a search for a line skips whole pages. */
  bounds: Int32Array;
}

/**
 * The smallest and greatest source lines of a page's runs: of those an open request can land on (not
 * a "(MORE)"), and of every run with a line. A page without such runs has a low above its high.
 */
export interface LineBounds {
  landingLow: number;
  landingHigh: number;
  low: number;
  high: number;
}

const LINE_BOUNDS = 4;
const NO_LOW = 0x7fffffff;

/** Bounds of the runs' `lines` (-1 for none) and `kinds`, between `from` and `to`. */
function boundsOf(lines: ArrayLike<number>, isMore: (run: number) => boolean, from: number, to: number): LineBounds {
  const bounds = { landingLow: NO_LOW, landingHigh: NONE, low: NO_LOW, high: NONE };
  for (let run = from; run < to; run += 1) {
    const line = lines[run];
    if (line < 0) continue;
    if (line < bounds.low) bounds.low = line;
    if (line > bounds.high) bounds.high = line;
    if (isMore(run)) continue;
    if (line < bounds.landingLow) bounds.landingLow = line;
    if (line > bounds.landingHigh) bounds.landingHigh = line;
  }
  return bounds;
}

export function packPages(pages: readonly LayoutPage[]): PackedPages {
  let runs = 0;
  for (const page of pages) runs += page.items.length;
  const packed: PackedPages = {
    titles: new Uint8Array(pages.length),
    numbers: new Int32Array(pages.length),
    runStarts: new Int32Array(pages.length + 1),
    texts: '',
    textStarts: new Int32Array(runs + 1),
    xs: new Float64Array(runs),
    ys: new Float64Array(runs),
    styles: new Uint8Array(runs),
    kinds: new Uint8Array(runs),
    lines: new Int32Array(runs),
    parts: new Int32Array(runs),
    partLists: [],
    bounds: new Int32Array(pages.length * LINE_BOUNDS),
  };
  // Told apart by their ids: the layout makes a list for each block, most of them alike.
  const partIndex = new Map<string, number>();
  const texts: string[] = [];
  let run = 0;
  let textAt = 0;
  pages.forEach((page, pageIndex) => {
    packed.titles[pageIndex] = page.kind === 'title' ? 1 : 0;
    packed.numbers[pageIndex] = page.number ?? NONE;
    packed.runStarts[pageIndex] = run;
    for (const item of page.items) {
      texts.push(item.text);
      packed.textStarts[run] = textAt;
      textAt += item.text.length;
      packed.xs[run] = item.x;
      packed.ys[run] = item.y;
      packed.styles[run] = STYLES.indexOf(item.style) | (item.rightToLeft ? RIGHT_TO_LEFT : 0);
      packed.kinds[run] = KINDS.indexOf(item.kind);
      packed.lines[run] = item.line ?? NONE;
      let parts = NONE;
      if (item.parts) {
        const key = item.parts.join('\n');
        parts = partIndex.get(key) ?? NONE;
        if (parts === NONE) {
          parts = packed.partLists.push(item.parts) - 1;
          partIndex.set(key, parts);
        }
      }
      packed.parts[run] = parts;
      run += 1;
    }
  });
  packed.runStarts[pages.length] = run;
  packed.textStarts[run] = textAt;
  packed.texts = texts.join('');
  const isMore = (at: number) => packed.kinds[at] === MORE;
  for (let page = 0; page < pages.length; page += 1) {
    const { landingLow, landingHigh, low, high } = boundsOf(packed.lines, isMore, packed.runStarts[page], packed.runStarts[page + 1]);
    packed.bounds.set([landingLow, landingHigh, low, high], page * LINE_BOUNDS);
  }
  return packed;
}

/** The blocks of bytes of packed pages, to hand them over rather than copy them. */
export function packedPageViews(packed: PackedPages): ArrayBufferView[] {
  const { titles, numbers, runStarts, textStarts, xs, ys, styles, kinds, lines, parts, bounds } = packed;
  return [titles, numbers, runStarts, textStarts, xs, ys, styles, kinds, lines, parts, bounds];
}

/** A page read from packed pages: its runs are made into objects the first time they are asked for. */
class PackedPage implements LayoutPage {
  readonly kind: LayoutPage['kind'];
  readonly number?: number;
  private runs: PageItem[] | null = null;

  constructor(
    private readonly packed: PackedPages,
    private readonly index: number,
  ) {
    this.kind = packed.titles[index] === 1 ? 'title' : 'body';
    const number = packed.numbers[index];
    if (number !== NONE) this.number = number;
  }

  get items(): PageItem[] {
    this.runs ??= this.unpackRuns();
    return this.runs;
  }

  /** Each run's source line, -1 for none; with `landing`, -1 for a "(MORE)" too. */
  lines(landing: boolean): Int32Array {
    const { packed } = this;
    const from = packed.runStarts[this.index];
    const to = packed.runStarts[this.index + 1];
    // Copied only for a page with a "(MORE)": most have none, and a long script has 16,000 pages.
    const more = landing ? packed.kinds.subarray(from, to).indexOf(MORE) : -1;
    if (more < 0) return packed.lines.subarray(from, to);
    const lines = packed.lines.slice(from, to);
    for (let run = from + more; run < to; run += 1) if (packed.kinds[run] === MORE) lines[run - from] = NONE;
    return lines;
  }

  bounds(): LineBounds {
    const { bounds } = this.packed;
    const at = this.index * LINE_BOUNDS;
    return { landingLow: bounds[at], landingHigh: bounds[at + 1], low: bounds[at + 2], high: bounds[at + 3] };
  }

  private unpackRuns(): PageItem[] {
    const { packed } = this;
    const runs: PageItem[] = [];
    for (let run = packed.runStarts[this.index]; run < packed.runStarts[this.index + 1]; run += 1) {
      const item: PageItem = {
        text: packed.texts.slice(packed.textStarts[run], packed.textStarts[run + 1]),
        x: packed.xs[run],
        y: packed.ys[run],
        style: STYLES[packed.styles[run] & ~RIGHT_TO_LEFT],
        kind: KINDS[packed.kinds[run]],
      };
      if (packed.lines[run] !== NONE) item.line = packed.lines[run];
      if (packed.styles[run] & RIGHT_TO_LEFT) item.rightToLeft = true;
      if (packed.parts[run] !== NONE) item.parts = packed.partLists[packed.parts[run]];
      runs.push(item);
    }
    return runs;
  }
}

/** The pages of a packed piece; their runs stay packed until a page's are asked for. */
export function unpackPages(packed: PackedPages): LayoutPage[] {
  return Array.from(packed.titles, (_, index) => new PackedPage(packed, index));
}

/**
 * The source lines of a page's runs, -1 for a run without one; with `landing`, -1 also for a run an
 * open request cannot land on (a "(MORE)"). Read from a packed page without making its runs.
 */
export function runLinesOf(page: LayoutPage, landing = false): ArrayLike<number> {
  if (page instanceof PackedPage) return page.lines(landing);
  return page.items.map((item) => (item.line === undefined || (landing && item.kind === 'more') ? NONE : item.line));
}

const plainBounds = new WeakMap<LayoutPage, LineBounds>();

/** The bounds of a page's source lines: read from a packed page, worked out once for a plain one. */
export function lineBoundsOf(page: LayoutPage): LineBounds {
  if (page instanceof PackedPage) return page.bounds();
  let bounds = plainBounds.get(page);
  if (!bounds) {
    const { items } = page;
    bounds = boundsOf(runLinesOf(page), (run) => items[run].kind === 'more', 0, items.length);
    plainBounds.set(page, bounds);
  }
  return bounds;
}
