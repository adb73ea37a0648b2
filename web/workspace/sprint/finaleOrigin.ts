import type { FinalePoint } from './appearanceTypes';

export interface ScreenBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The point of a box a finale starts from; without a box, the middle of the window's top edge. */
export function finaleOriginPoint(box: ScreenBox | null, within: FinalePoint, windowWidth: number): FinalePoint {
  if (!box) return { x: windowWidth / 2, y: 0 };
  return { x: box.left + box.width * within.x, y: box.top + box.height * within.y };
}
