// Which rows of the scene list are drawn: a long list draws only the rows in and near the view, every
// row being one line of the same height, so a row's place is its index times that height.

/** Lists up to this long are drawn whole: quick to draw, and every heading is in the page. */
export const DRAW_WHOLE_UP_TO = 60;
/** Rows drawn above and below the view, so a short scroll or a Tab finds its row drawn. */
export const ROWS_AROUND_VIEW = 10;
/** Rows drawn while the list's height is not known yet (a hidden rail). */
export const ROWS_UNMEASURED = 40;

/** Rows `start` up to, not including, `end`. */
export interface RowRange {
  start: number;
  end: number;
}

/** Where the list shows: its scroll offset and height, measured from the list's own top. */
export interface ListView {
  top: number;
  height: number;
}

export function sameRows(a: RowRange, b: RowRange): boolean {
  return a.start === b.start && a.end === b.end;
}

/** The rows to draw of `count` rows of `rowHeight` pixels seen through `view`. */
export function rowsToDraw(count: number, view: ListView, rowHeight: number, around = ROWS_AROUND_VIEW): RowRange {
  if (count <= DRAW_WHOLE_UP_TO) return { start: 0, end: count };
  if (view.height <= 0 || rowHeight <= 0) return { start: 0, end: Math.min(count, ROWS_UNMEASURED) };
  const first = Math.floor(Math.max(0, view.top) / rowHeight);
  const last = Math.ceil((Math.max(0, view.top) + view.height) / rowHeight);
  const start = Math.max(0, Math.min(first, count) - around);
  return { start, end: Math.min(count, Math.max(last + around, start + 1)) };
}

/**
 * The list's scroll offset that shows row `index` whole, moving as little as possible; null when it
 * is already in view.
 */
export function topShowingRow(index: number, view: ListView, rowHeight: number): number | null {
  const rowTop = index * rowHeight;
  if (rowTop < view.top) return rowTop;
  if (rowTop + rowHeight > view.top + view.height) return Math.max(0, rowTop + rowHeight - view.height);
  return null;
}

/** How many rows a Page Up or Page Down moves: a view's worth less one, at least one. */
export function rowsPerPage(view: ListView, rowHeight: number): number {
  return rowHeight > 0 ? Math.max(1, Math.floor(view.height / rowHeight) - 1) : 1;
}
