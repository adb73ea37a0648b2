// A sheet of many cards is drawn a part at a time: what fills the screen first, then a step a
// frame, so switching to it never holds the window for the whole script. Sizes are counted in
// rows: a card's head is HEAD_ROWS, each item it lists one.
import { useEffect, useState } from 'react';

export const HEAD_ROWS = 3;
/** More than a tall window shows of the first cards. */
export const FIRST_ROWS = 90;
/** Under 100 ms of the page's time a step on a loaded machine, at 16 MiB. */
export const STEP_ROWS = 120;

/** A card's rows: its head and the items it lists. */
export function rowsOf(items: number): number {
  return HEAD_ROWS + items;
}

/**
 * Of cards listing `sizes` items each, laid end to end, how many items of each fall within the first
 * `rows` rows: -1 for a card not reached, else its items shown (the head comes first).
 */
export function shownOfCards(sizes: readonly number[], rows: number): number[] {
  const shown: number[] = [];
  let left = rows;
  for (const size of sizes) {
    if (left <= 0) {
      shown.push(-1);
      continue;
    }
    const items = Math.min(size, Math.max(0, left - HEAD_ROWS));
    shown.push(items);
    left -= rowsOf(size);
  }
  return shown;
}

/** The rows up to the end of card `index` (none for -1). */
export function rowsThrough(sizes: readonly number[], index: number): number {
  let rows = 0;
  for (let at = 0; at <= index && at < sizes.length; at += 1) rows += rowsOf(sizes[at]);
  return rows;
}

export type NextFrame = (step: () => void) => () => void;

export const onNextFrame: NextFrame = (step) => {
  const frame = requestAnimationFrame(step);
  return () => cancelAnimationFrame(frame);
};

/**
 * How many rows of `total` to draw now: FIRST_ROWS at once, or at least `through`, then a step each
 * frame until all are drawn. A list that grows or changes keeps what was drawn and goes on.
 */
export function useSteppedRows(total: number, through = 0, nextFrame: NextFrame = onNextFrame): number {
  const [rows, setRows] = useState(FIRST_ROWS);
  const drawn = Math.max(rows, through);
  useEffect(() => {
    if (drawn >= total) return undefined;
    return nextFrame(() => setRows(drawn + STEP_ROWS));
  }, [drawn, total, nextFrame]);
  return drawn;
}
