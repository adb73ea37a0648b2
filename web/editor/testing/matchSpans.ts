import type { Span } from '../joinedChanges';

/** A replace-all's match positions (start, end, start, end…) as spans. */
export function spansOf(positions: Int32Array): Span[] {
  return Array.from({ length: positions.length >> 1 }, (_, at) => ({ from: positions[at * 2], to: positions[at * 2 + 1] }));
}
