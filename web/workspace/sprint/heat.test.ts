import { describe, expect, it } from 'vitest';
import { displayHeat, sprintHeat, sprintWobble, wobbleStyle } from './heat';

describe('sprint heat', () => {
  it.each([
    [0, 'critical'],
    [10, 'critical'],
    [11, 'hot'],
    [60, 'hot'],
    [61, 'calm'],
    [900, 'calm'],
  ] as const)('%i seconds left is %s', (seconds, heat) => {
    expect(sprintHeat(seconds)).toBe(heat);
  });

  it('is calm whenever the clock is not counting', () => {
    expect(displayHeat(false, 3)).toBe('calm');
    expect(displayHeat(true, 3)).toBe('critical');
  });

  it.each([
    [10, '0.64s'],
    [5, '0.39s'],
    [1, '0.19s'],
    [0, '0.14s'],
    [-2, '0.14s'],
  ])('wobbles with a period of %is → %s', (seconds, text) => {
    expect(sprintWobble(seconds)).toBe(text);
  });

  it('sets the wobble only while critical', () => {
    expect(wobbleStyle('critical', 10)).toEqual({ '--sprint-wobble': '0.64s' });
    expect(wobbleStyle('hot', 30)).toEqual({});
  });
});
