import { describe, expect, it } from 'vitest';
import { POPCORN_CONFETTI, STANDARD_CONFETTI } from './confettiPresets';
import { confettiOpacity, createParticles, placePiece, stepParticle, type Particle } from './confettiPhysics';

/** A small repeatable sequence standing in for Math.random. */
function seeded(seed = 7): () => number {
  let state = seed;
  return () => {
    state = (state * 16807) % 2147483647;
    return (state - 1) / 2147483646;
  };
}

const still: Particle = {
  x: 100,
  y: 100,
  vx: 0,
  vy: 0,
  delay: 0,
  rotation: 0,
  spin: 2,
  flip: 0,
  flipSpeed: 10,
  sway: 20,
  swaySpeed: 3,
  size: 8,
  color: '#fff',
  shape: 'rectangle',
};

describe('confetti particles', () => {
  it('bursts from the origin and rains from above the window', () => {
    const viewport = { width: 1000, height: 600 };
    const particles = createParticles(STANDARD_CONFETTI, { x: 300, y: 40 }, viewport, seeded());
    expect(particles).toHaveLength(300);
    const burst = particles.slice(0, 130);
    const rain = particles.slice(130);
    for (const p of burst) {
      expect([p.x, p.y]).toEqual([300, 40]);
      expect(p.delay).toBeLessThanOrEqual(0.05);
    }
    for (const p of rain) {
      expect(p.x).toBeGreaterThanOrEqual(0);
      expect(p.x).toBeLessThanOrEqual(1000);
      expect(p.y).toBeGreaterThanOrEqual(-90);
      expect(p.y).toBeLessThanOrEqual(-10);
      expect(p.vy).toBeGreaterThanOrEqual(120);
      expect(p.delay).toBeGreaterThanOrEqual(0.08);
    }
    const popcorn = createParticles(POPCORN_CONFETTI, { x: 0, y: 0 }, viewport, seeded());
    expect(popcorn).toHaveLength(260);
    expect(new Set(popcorn.map((p) => p.shape))).toEqual(new Set(['puff', 'kernel']));
  });

  it('falls under gravity and slows with drag', () => {
    const moving = { ...still, vx: 100, vy: -200 };
    const next = stepParticle(moving, 0.02, STANDARD_CONFETTI);
    const damping = Math.exp(-2.4 * 0.02);
    expect(next.vy).toBeCloseTo((-200 + 1500 * 0.02) * damping, 9);
    expect(next.vx).toBeCloseTo(100 * damping, 9);
    expect(next.y).toBeCloseTo(100 + next.vy * 0.02, 9);
    expect(next.rotation).toBeCloseTo(0.04, 9);
    expect(next.flip).toBeCloseTo(0.2, 9);
  });

  it('waits out its delay and moves only for the time left over', () => {
    const waiting = { ...still, delay: 0.03 };
    const first = stepParticle(waiting, 0.02, STANDARD_CONFETTI);
    expect(first.delay).toBeCloseTo(0.01);
    expect(first.y).toBe(100);
    const second = stepParticle(first, 0.05, STANDARD_CONFETTI);
    expect(second.delay).toBe(0);
    expect(second.flip).toBeCloseTo(10 * 0.04, 9);
  });

  it('never steps further than 50 ms in one frame', () => {
    const stalled = stepParticle(still, 1.5, STANDARD_CONFETTI);
    expect(stalled).toEqual(stepParticle(still, 0.05, STANDARD_CONFETTI));
  });

  it.each([
    [0, 1],
    [1.65, 1],
    [1.925, 0.5],
    [2.2, 0],
    [3, 0],
  ])('at %d s the confetti is drawn at opacity %d', (seconds, opacity) => {
    expect(confettiOpacity(seconds)).toBeCloseTo(opacity, 9);
  });

  it('squashes a turning piece no thinner than 0.08 and leaves others whole', () => {
    expect(placePiece({ ...still, flip: Math.PI / 2 }, STANDARD_CONFETTI).scaleY).toBe(0.08);
    expect(placePiece({ ...still, flip: Math.PI }, STANDARD_CONFETTI).scaleY).toBeCloseTo(-1);
    expect(placePiece({ ...still, shape: 'puff', flip: Math.PI / 2 }, POPCORN_CONFETTI).scaleY).toBe(1);
  });

  it('sways slow pieces and not fast ones', () => {
    const slow = { ...still, flip: 5 };
    const sway = Math.sin((5 * 3) / 10) * 20 * 0.4;
    expect(placePiece(slow, STANDARD_CONFETTI).x).toBeCloseTo(100 + sway, 9);
    expect(placePiece(slow, POPCORN_CONFETTI).x).toBeCloseTo(100 + sway * 0.25, 9);
    expect(placePiece({ ...slow, vx: 900 }, STANDARD_CONFETTI).x).toBe(100);
  });
});
