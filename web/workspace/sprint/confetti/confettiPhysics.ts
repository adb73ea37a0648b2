import { shapeFlips, type ConfettiPreset, type ConfettiShape } from './confettiPresets';

export type RandomSource = () => number;

export interface Particle {
  x: number;
  y: number;
  vx: number;
  vy: number;
  /** Seconds still to wait before moving and being drawn. */
  delay: number;
  rotation: number;
  spin: number;
  flip: number;
  flipSpeed: number;
  sway: number;
  swaySpeed: number;
  size: number;
  color: string;
  shape: ConfettiShape;
}

export interface Viewport {
  width: number;
  height: number;
}

/** How long a burst lasts, in seconds, and when it starts to fade. */
export const CONFETTI_SECONDS = 2.2;
export const CONFETTI_FADE_FROM = 1.65;
/** Longest step a frame may take, so a stalled frame doesn't throw pieces across the window. */
export const MAX_FRAME_SECONDS = 0.05;

function uniform(random: RandomSource, low: number, high: number): number {
  return low + (high - low) * random();
}

function pick<T>(random: RandomSource, list: readonly T[]): T {
  return list[Math.min(list.length - 1, Math.floor(random() * list.length))];
}

type Motion = Pick<Particle, 'x' | 'y' | 'vx' | 'vy' | 'delay'>;

function particle(preset: ConfettiPreset, random: RandomSource, motion: Motion): Particle {
  return {
    ...motion,
    rotation: uniform(random, 0, 2 * Math.PI),
    spin: uniform(random, -9, 9),
    flip: uniform(random, 0, 2 * Math.PI),
    flipSpeed: uniform(random, 6, 14),
    sway: uniform(random, 10, 40),
    swaySpeed: uniform(random, 2, 5),
    size: uniform(random, preset.size[0], preset.size[1]),
    color: pick(random, preset.colors),
    shape: pick(random, preset.shapes),
  };
}

function burstMotion(preset: ConfettiPreset, random: RandomSource, origin: { x: number; y: number }): Motion {
  const angle = uniform(random, 0, 2 * Math.PI);
  const speed = uniform(random, preset.burstSpeed[0], preset.burstSpeed[1]);
  return {
    x: origin.x,
    y: origin.y,
    vx: Math.cos(angle) * speed,
    vy: Math.sin(angle) * speed - uniform(random, 100, 300),
    delay: uniform(random, 0, 0.05),
  };
}

function rainMotion(random: RandomSource, viewport: Viewport): Motion {
  return {
    x: uniform(random, 0, viewport.width),
    y: uniform(random, -0.15 * viewport.height, -10),
    vx: uniform(random, -60, 60),
    vy: uniform(random, 120, 380),
    delay: uniform(random, 0.08, 0.6),
  };
}

/** A burst from the origin and a rain from above the window. */
export function createParticles(
  preset: ConfettiPreset,
  origin: { x: number; y: number },
  viewport: Viewport,
  random: RandomSource,
): Particle[] {
  const particles: Particle[] = [];
  for (let i = 0; i < preset.burstCount; i += 1) particles.push(particle(preset, random, burstMotion(preset, random, origin)));
  for (let i = 0; i < preset.rainCount; i += 1) particles.push(particle(preset, random, rainMotion(random, viewport)));
  return particles;
}

/** One frame of motion; a waiting piece counts its delay down and moves for whatever time is left over. */
export function stepParticle(p: Particle, frameSeconds: number, preset: ConfettiPreset): Particle {
  let dt = Math.min(frameSeconds, MAX_FRAME_SECONDS);
  let delay = p.delay;
  if (delay > 0) {
    delay -= dt;
    if (delay > 0) return { ...p, delay };
    dt = -delay;
    delay = 0;
  }
  const damping = Math.exp(-preset.drag * dt);
  const vy = (p.vy + preset.gravity * dt) * damping;
  const vx = p.vx * damping;
  return {
    ...p,
    delay,
    vx,
    vy,
    x: p.x + vx * dt,
    y: p.y + vy * dt,
    rotation: p.rotation + p.spin * dt,
    flip: p.flip + p.flipSpeed * dt,
  };
}

export function hasStarted(p: Particle): boolean {
  return p.delay <= 0;
}

/** Full strength until the fade starts, then linearly down to nothing at the end. */
export function confettiOpacity(elapsedSeconds: number): number {
  if (elapsedSeconds <= CONFETTI_FADE_FROM) return 1;
  const left = (CONFETTI_SECONDS - elapsedSeconds) / (CONFETTI_SECONDS - CONFETTI_FADE_FROM);
  return Math.max(0, Math.min(1, left));
}

export interface PiecePlacement {
  x: number;
  y: number;
  rotation: number;
  /** Vertical squash of a turning piece; 1 for pieces that don't turn. */
  scaleY: number;
}

/** Where a piece is drawn: slow pieces sway sideways, turning pieces squash as they flip. */
export function placePiece(p: Particle, preset: ConfettiPreset): PiecePlacement {
  const speed = Math.hypot(p.vx, p.vy);
  const swayOffset =
    Math.sin((p.flip * p.swaySpeed) / 10) * p.sway * 0.4 * (1 - Math.min(1, speed / 900)) * preset.flutter;
  let scaleY = 1;
  if (shapeFlips(p.shape)) {
    const squash = Math.cos(p.flip);
    scaleY = Math.abs(squash) < 0.08 ? 0.08 : squash;
  }
  return { x: p.x + swayOffset, y: p.y, rotation: p.rotation, scaleY };
}
