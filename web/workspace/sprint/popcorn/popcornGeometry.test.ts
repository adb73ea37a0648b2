import { describe, expect, it } from 'vitest';
import { POPCORN_PUFFS, heapSize, kernelWait, lidLift, popKernel } from './popcornGeometry';

describe('popcorn geometry', () => {
  it.each([
    [0, 0],
    [0.03, 0],
    [0.04, 1],
    [0.5, 8],
    [1, 16],
    [1.4, 16],
  ])('at progress %d the heap shows %i puffs', (progress, puffs) => {
    expect(heapSize(progress)).toBe(puffs);
  });

  it('fills from the bottom up', () => {
    const rows = POPCORN_PUFFS.map((puff) => puff.y);
    for (let i = 1; i < rows.length; i += 1) expect(rows[i]).toBeLessThanOrEqual(rows[i - 1] + 0.8);
  });

  it.each([
    [0, 0],
    [1, -3.4],
    [7, -6],
    [12, -8.4],
    [16, -9.5],
  ])('with %i puffs the lid lifts by %d', (puffs, lift) => {
    expect(lidLift(puffs)).toBeCloseTo(lift, 6);
  });

  it.each([
    ['critical', 90, 240],
    ['hot', 500, 1100],
    ['calm', 2500, 5500],
  ] as const)('waits between kernels at %s heat within %i to %i ms', (heat, low, high) => {
    expect(kernelWait(heat, () => 0)).toBe(low);
    expect(kernelWait(heat, () => 0.999999)).toBeCloseTo(high, 2);
  });

  it('pops kernels over the middle of the pot, drifting either way', () => {
    const values = [0, 0, 0.2];
    const left = popKernel(1, () => values.shift() ?? 0);
    expect(left).toEqual({ id: 1, x: 26, drift: -5 });
    const right = popKernel(2, () => 0.99);
    expect(right.x).toBeCloseTo(37.88);
    expect(right.drift).toBeCloseTo(13.91);
  });
});
