import { describe, expect, it } from 'vitest';
import { NO_ROWS, ROWS_UNMEASURED, rowSegments, rowWindow, type RowRange } from './rowWindow';

// Rows 30 high in a view 600 high: a view holds 20 rows, half a view 10.
const ROW = 30;
const VIEW = 600;

describe('which rows of a long list are drawn', () => {
  it.each<[string, RowRange, number, RowRange]>([
    ['the list at the top of the view: its first screen and more below', NO_ROWS, 0, { first: 0, last: 34 }],
    ['a list starting just below the view: its first rows', NO_ROWS, 700, { first: 0, last: 11 }],
    ['a list far below the view: none', NO_ROWS, 5 * VIEW, NO_ROWS],
    ['a small scroll inside what is drawn keeps it', { first: 0, last: 34 }, -150, { first: 0, last: 34 }],
    ['scrolled near the end of what is drawn: the rows around the view', { first: 0, last: 34 }, -3000, { first: 85, last: 134 }],
    ['scrolled far past the list: what was drawn goes', { first: 85, last: 134 }, -1000 * ROW - 3 * VIEW, NO_ROWS],
    ['at the end of the list: up to its last row', NO_ROWS, -(1000 * ROW - VIEW), { first: 965, last: 999 }],
  ])('%s', (_name, drawn, listTop, expected) => {
    expect(rowWindow(drawn, listTop, VIEW, ROW, 1000)).toEqual(expected);
  });

  it('draws the first rows where nothing is laid out, and none of an empty list', () => {
    expect(rowWindow(NO_ROWS, 0, 0, 0, 12_000)).toEqual({ first: 0, last: ROWS_UNMEASURED - 1 });
    expect(rowWindow(NO_ROWS, 0, 0, 0, 3)).toEqual({ first: 0, last: 2 });
    expect(rowWindow(NO_ROWS, 0, VIEW, ROW, 0)).toEqual(NO_ROWS);
  });
});

describe('a long list as rows and gaps', () => {
  it.each([
    ['rows in the middle', 100, { first: 40, last: 59 }, null, true, [
      { kind: 'gap', first: 0, rows: 40 },
      { kind: 'rows', first: 40, last: 59 },
      { kind: 'gap', first: 60, rows: 40 },
    ]],
    ['the focused row kept far above them, with a row either side', 100, { first: 40, last: 59 }, 3, true, [
      { kind: 'gap', first: 0, rows: 2 },
      { kind: 'rows', first: 2, last: 4 },
      { kind: 'gap', first: 5, rows: 35 },
      { kind: 'rows', first: 40, last: 59 },
      { kind: 'gap', first: 60, rows: 40 },
    ]],
    ['the focused row far below, none drawn near the view', 100, NO_ROWS, 99, true, [
      { kind: 'gap', first: 0, rows: 98 },
      { kind: 'rows', first: 98, last: 99 },
    ]],
    ['the focused row just past them joins them', 100, { first: 40, last: 59 }, 60, true, [
      { kind: 'gap', first: 0, rows: 40 },
      { kind: 'rows', first: 40, last: 61 },
      { kind: 'gap', first: 62, rows: 38 },
    ]],
    ['the focused row among them adds nothing', 100, { first: 0, last: 99 }, 7, true, [{ kind: 'rows', first: 0, last: 99 }]],
    ['a list that shrank under what was drawn', 10, { first: 5, last: 59 }, null, true, [
      { kind: 'gap', first: 0, rows: 5 },
      { kind: 'rows', first: 5, last: 9 },
    ]],
    ['unmeasured: no gap standing for the rest', 100, { first: 0, last: 49 }, null, false, [{ kind: 'rows', first: 0, last: 49 }]],
  ])('%s', (_name, count, range, kept, measured, expected) => {
    expect(rowSegments(count, range, kept, measured)).toEqual(expected);
  });
});
