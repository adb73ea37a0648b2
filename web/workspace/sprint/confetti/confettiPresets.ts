export type ConfettiShape = 'rectangle' | 'ribbon' | 'dot' | 'puff' | 'kernel';

export interface ConfettiPreset {
  burstCount: number;
  rainCount: number;
  size: readonly [number, number];
  burstSpeed: readonly [number, number];
  /** Pixels per second squared, downwards. */
  gravity: number;
  /** Per second; velocity decays by e^(−drag × dt). */
  drag: number;
  /** How strongly slow pieces sway from side to side. */
  flutter: number;
  colors: readonly string[];
  /** Chosen uniformly, so a shape listed twice comes up twice as often. */
  shapes: readonly ConfettiShape[];
}

export const STANDARD_CONFETTI: ConfettiPreset = {
  burstCount: 130,
  rainCount: 170,
  size: [6, 11],
  burstSpeed: [500, 1400],
  gravity: 1500,
  drag: 2.4,
  flutter: 1,
  colors: ['#7c3aed', '#a855f7', '#e879f9', '#f472b6', '#f59e0b', '#fde68a', '#2dd4bf', '#f5efe4'],
  shapes: ['rectangle', 'rectangle', 'ribbon', 'dot'],
};

export const POPCORN_CONFETTI: ConfettiPreset = {
  burstCount: 110,
  rainCount: 150,
  size: [10, 16],
  burstSpeed: [600, 1500],
  gravity: 1900,
  drag: 2,
  flutter: 0.25,
  colors: ['#fffaf0', '#fff4d6', '#fdecc8', '#fef3c7'],
  shapes: ['puff', 'puff', 'puff', 'puff', 'kernel'],
};

/** Whether a piece turns over as it falls, seen as a vertical squash. */
export function shapeFlips(shape: ConfettiShape): boolean {
  return shape === 'rectangle' || shape === 'ribbon' || shape === 'dot';
}
