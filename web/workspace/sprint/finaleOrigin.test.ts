import { describe, expect, it } from 'vitest';
import { finaleOriginPoint } from './finaleOrigin';

describe('finaleOriginPoint', () => {
  it('takes the given share of the drawing’s box', () => {
    expect(finaleOriginPoint({ left: 100, top: 10, width: 64, height: 26 }, { x: 0.8, y: 0.6 }, 1200)).toEqual({
      x: 151.2,
      y: 25.6,
    });
  });

  it('starts from the middle of the window’s top edge without a box', () => {
    expect(finaleOriginPoint(null, { x: 0.8, y: 0.6 }, 1200)).toEqual({ x: 600, y: 0 });
  });
});
