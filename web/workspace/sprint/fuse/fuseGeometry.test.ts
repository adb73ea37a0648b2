import { describe, expect, it } from 'vitest';
import { FUSE_CURVE, FUSE_LENGTH, cubicPoint, cumulativeLengths, fuseShape, parameterAtFraction, splitCubic } from './fuseGeometry';

describe('fuse geometry', () => {
  it('burns the cord from its free end towards the bomb', () => {
    expect(fuseShape(1).spark).toEqual({ x: 4, y: 9 });
    const gone = fuseShape(0);
    expect(gone.cordPath).toBe('');
    expect(gone.spark).toEqual({ x: 43, y: 8 });
  });

  it('places the spark by length along the cord, not by curve parameter', () => {
    for (const fraction of [0.25, 0.5, 0.8]) {
      const t = parameterAtFraction(fraction);
      const sub = splitCubic(FUSE_CURVE, t);
      const lengths = cumulativeLengths(sub, 400);
      expect(lengths[lengths.length - 1] / FUSE_LENGTH).toBeCloseTo(fraction, 2);
    }
  });

  it('splits the curve so the part kept ends exactly on the curve', () => {
    const part = splitCubic(FUSE_CURVE, 0.37);
    const end = cubicPoint(FUSE_CURVE, 0.37);
    expect(part[3].x).toBeCloseTo(end.x, 10);
    expect(part[3].y).toBeCloseTo(end.y, 10);
    expect(cubicPoint(part, 0.5).x).toBeCloseTo(cubicPoint(FUSE_CURVE, 0.185).x, 10);
  });

  it('keeps fractions outside 0 to 1 on the cord', () => {
    expect(parameterAtFraction(-0.5)).toBe(0);
    expect(parameterAtFraction(1.5)).toBe(1);
  });
});
