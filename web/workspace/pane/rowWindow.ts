// Long lists of rows of one height drawn only near the view: which rows stand as elements, and
// the gaps of their height that stand for the others. A 16 MiB script lists 24,000 scene rows on
// the Locations sheet; as elements they held the window while drawn and the page's memory after.

/** Rows drawn, by index, both ends included; `last` < `first` draws none. */
export interface RowRange {
  first: number;
  last: number;
}

export const NO_ROWS: RowRange = { first: 0, last: -1 };

/** Rows drawn when their height cannot be measured (nothing is laid out). */
export const ROWS_UNMEASURED = 50;

/** The rows of a list whose top stands at `listTop` that lie within `from`..`to` (both relative to the view's top). */
export function rowsWithin(listTop: number, from: number, to: number, rowHeight: number, count: number): RowRange {
  const first = Math.max(0, Math.floor((from - listTop) / rowHeight));
  const last = Math.min(count - 1, Math.ceil((to - listTop) / rowHeight) - 1);
  return last < first ? NO_ROWS : { first, last };
}

export function covers(outer: RowRange, inner: RowRange): boolean {
  return inner.last < inner.first || (outer.first <= inner.first && inner.last <= outer.last);
}

/**
 * The rows to draw of a list of `count` rows of `rowHeight` whose top stands `listTop` below the
 * top of a view `viewHeight` high. `drawn` stays while it holds every row within a quarter of a
 * view of the view and nothing beyond two views either side; otherwise the rows in view and three
 * quarters of a view either side are drawn. So small scrolls redraw nothing, the next rows are
 * drawn before they come into view, and a Tab to the next row finds it there.
 */
export function rowWindow(drawn: RowRange, listTop: number, viewHeight: number, rowHeight: number, count: number): RowRange {
  if (rowHeight <= 0) return count > 0 ? { first: 0, last: Math.min(count, ROWS_UNMEASURED) - 1 } : NO_ROWS;
  const needed = rowsWithin(listTop, -0.25 * viewHeight, 1.25 * viewHeight, rowHeight, count);
  const reach = rowsWithin(listTop, -2 * viewHeight, 3 * viewHeight, rowHeight, count);
  if (covers(drawn, needed) && covers(reach, drawn)) return drawn;
  const next = rowsWithin(listTop, -0.75 * viewHeight, 1.75 * viewHeight, rowHeight, count);
  return next.first === drawn.first && next.last === drawn.last ? drawn : next;
}

/** A run of drawn rows, or a gap of `rows` rows' height standing for rows not drawn. */
export type RowSegment = { kind: 'rows'; first: number; last: number } | { kind: 'gap'; first: number; rows: number };

/**
 * The list as segments: `range` drawn, and also row `kept` (the row holding the focus) with a row
 * either side, which stay elements wherever the view goes so Tab and Shift+Tab go on from it; gaps
 * for the rest. A gap at the end only where the rows' height is known.
 */
export function rowSegments(count: number, range: RowRange, kept: number | null, measured: boolean): RowSegment[] {
  const runs: RowRange[] = [];
  const last = Math.min(range.last, count - 1);
  if (last >= range.first) runs.push({ first: range.first, last });
  if (kept !== null && kept >= 0 && kept < count) {
    runs.push({ first: Math.max(0, kept - 1), last: Math.min(count - 1, kept + 1) });
    runs.sort((a, b) => a.first - b.first);
  }
  const segments: RowSegment[] = [];
  let next = 0;
  for (const run of runs) {
    const first = Math.max(run.first, next);
    if (run.last < first) continue;
    const before = segments.at(-1);
    if (first > next) segments.push({ kind: 'gap', first: next, rows: first - next });
    else if (before?.kind === 'rows') {
      before.last = run.last;
      next = run.last + 1;
      continue;
    }
    segments.push({ kind: 'rows', first, last: run.last });
    next = run.last + 1;
  }
  if (measured && next < count) segments.push({ kind: 'gap', first: next, rows: count - next });
  return segments;
}

/** The nearest element around `element` that scrolls up and down, else the document's. */
export function scrollingAncestor(element: Element): Element {
  for (let at = element.parentElement; at; at = at.parentElement) {
    const { overflowY } = getComputedStyle(at);
    if (overflowY === 'auto' || overflowY === 'scroll') return at;
  }
  return document.scrollingElement ?? document.documentElement;
}
