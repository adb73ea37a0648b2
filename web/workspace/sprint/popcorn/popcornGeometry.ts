import type { SprintHeat } from '../heat';

export interface Puff {
  x: number;
  y: number;
}

/** Puff positions in the order they appear, so the heap fills from the bottom up. */
export const POPCORN_PUFFS: readonly Puff[] = [
  { x: 31, y: 11.2 },
  { x: 35, y: 11.4 },
  { x: 27, y: 11.4 },
  { x: 39, y: 11.6 },
  { x: 23, y: 11.6 },
  { x: 42.5, y: 12 },
  { x: 33, y: 8.6 },
  { x: 29, y: 8.8 },
  { x: 37, y: 8.8 },
  { x: 25.5, y: 9.4 },
  { x: 40.5, y: 9.4 },
  { x: 31, y: 6.2 },
  { x: 35, y: 6.4 },
  { x: 27.5, y: 6.8 },
  { x: 33, y: 3.9 },
  { x: 29.5, y: 4.4 },
];

export const PUFF_RADIUS = 2.1;
export const POT_RIM_Y = 12.9;
const LID_CLEARANCE = 0.4;
const LID_HIGHEST = -9.5;

/** How many puffs the heap shows at a given progress (0 to 1). */
export function heapSize(progress: number): number {
  const clamped = Math.min(1, Math.max(0, progress));
  return Math.round(clamped * POPCORN_PUFFS.length);
}

/** How far the lid rises (negative is up) to sit on the heap's highest puff. */
export function lidLift(heap: number): number {
  const shown = POPCORN_PUFFS.slice(0, heap);
  if (shown.length === 0) return 0;
  const top = Math.min(...shown.map((puff) => puff.y - PUFF_RADIUS));
  return Math.min(0, Math.max(LID_HIGHEST, top - POT_RIM_Y + LID_CLEARANCE));
}

export const KERNEL_WAIT_MS: Readonly<Record<SprintHeat, readonly [number, number]>> = {
  critical: [90, 240],
  hot: [500, 1100],
  calm: [2500, 5500],
};

export const MAX_KERNELS_IN_AIR = 6;
export const KERNEL_LIFE_MS = 750;

export type RandomSource = () => number;

function between(random: RandomSource, low: number, high: number): number {
  return low + (high - low) * random();
}

/** How long until the next kernel pops, at the given heat. */
export function kernelWait(heat: SprintHeat, random: RandomSource): number {
  const [low, high] = KERNEL_WAIT_MS[heat];
  return between(random, low, high);
}

export interface Kernel {
  id: number;
  x: number;
  /** Sideways travel while in the air, either way. */
  drift: number;
}

export function popKernel(id: number, random: RandomSource): Kernel {
  const x = between(random, 26, 38);
  const size = between(random, 5, 14);
  return { id, x, drift: random() < 0.5 ? -size : size };
}
