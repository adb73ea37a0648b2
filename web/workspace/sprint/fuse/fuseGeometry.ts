export interface Point {
  x: number;
  y: number;
}

/** The cord, from where it leaves the bomb to its free end. */
export const FUSE_CURVE: readonly [Point, Point, Point, Point] = [
  { x: 43, y: 8 },
  { x: 35, y: -1 },
  { x: 21, y: 22 },
  { x: 4, y: 9 },
];

export const FUSE_LENGTH_STEPS = 96;

function lerp(a: Point, b: Point, t: number): Point {
  return { x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t };
}

export function cubicPoint(curve: readonly [Point, Point, Point, Point], t: number): Point {
  const [p0, p1, p2, p3] = curve;
  const u = 1 - t;
  return {
    x: u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
    y: u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y,
  };
}

/** Arc length from the start to each of the equal parameter steps (first entry 0). */
export function cumulativeLengths(curve: readonly [Point, Point, Point, Point], steps = FUSE_LENGTH_STEPS): number[] {
  const lengths = [0];
  let previous = curve[0];
  for (let i = 1; i <= steps; i += 1) {
    const point = cubicPoint(curve, i / steps);
    lengths.push(lengths[i - 1] + Math.hypot(point.x - previous.x, point.y - previous.y));
    previous = point;
  }
  return lengths;
}

const FUSE_LENGTHS = cumulativeLengths(FUSE_CURVE);

export const FUSE_LENGTH = FUSE_LENGTHS[FUSE_LENGTHS.length - 1];

/** The curve parameter at a fraction of the measured length. */
export function parameterAtFraction(fraction: number, lengths: readonly number[] = FUSE_LENGTHS): number {
  const steps = lengths.length - 1;
  const total = lengths[steps];
  const target = Math.min(1, Math.max(0, fraction)) * total;
  if (target <= 0) return 0;
  if (target >= total) return 1;
  let low = 0;
  let high = steps;
  while (high - low > 1) {
    const mid = (low + high) >> 1;
    if (lengths[mid] < target) low = mid;
    else high = mid;
  }
  const span = lengths[high] - lengths[low];
  const within = span > 0 ? (target - lengths[low]) / span : 0;
  return (low + within) / steps;
}

/** The first part of a cubic curve, up to parameter t, as a curve of its own. */
export function splitCubic(curve: readonly [Point, Point, Point, Point], t: number): [Point, Point, Point, Point] {
  const [p0, p1, p2, p3] = curve;
  const a = lerp(p0, p1, t);
  const b = lerp(p1, p2, t);
  const c = lerp(p2, p3, t);
  const ab = lerp(a, b, t);
  const bc = lerp(b, c, t);
  return [p0, a, ab, lerp(ab, bc, t)];
}

function coordinate(value: number): string {
  return String(Math.round(value * 100) / 100);
}

export interface FuseShape {
  /** SVG path of the cord still left, empty when it has burnt down. */
  cordPath: string;
  /** Where the spark sits: the burning end of the cord. */
  spark: Point;
}

/** The cord left at a remaining fraction of the sprint, and its burning end. */
export function fuseShape(remainingFraction: number): FuseShape {
  const t = parameterAtFraction(remainingFraction);
  const [p0, c1, c2, end] = splitCubic(FUSE_CURVE, t);
  const cordPath =
    t <= 0
      ? ''
      : `M${coordinate(p0.x)} ${coordinate(p0.y)}C${[c1, c2, end].map((p) => `${coordinate(p.x)} ${coordinate(p.y)}`).join(' ')}`;
  return { cordPath, spark: end };
}
