// Positions carried over an edit by a search through its changes. The editor's own mapping walks the
// changes from the start for every position, so carrying all of a script's parts and marks over a
// replace-all cost their number times the number of places it changed.

import { ChangeSet, RangeSetBuilder, type ChangeDesc, type RangeSet, type RangeValue } from '@codemirror/state';

/** The maps made, so that the sets carried over one edit share one. */
const made = new WeakMap<ChangeDesc, ChangeMap>();

export class ChangeMap {
  static of(changes: ChangeDesc): ChangeMap {
    let map = made.get(changes);
    if (!map) made.set(changes, (map = new ChangeMap(changes)));
    return map;
  }

  private readonly fromA: number[] = [];
  private readonly toA: number[] = [];
  private readonly fromB: number[] = [];
  private readonly toB: number[] = [];

  constructor(changes: ChangeDesc) {
    // Adjacent changes separately, as the editor's mapping sees them; through the bare positions, as
    // going through a change set builds each change's inserted text.
    const desc = changes instanceof ChangeSet ? changes.desc : changes;
    desc.iterChangedRanges((fromA, toA, fromB, toB) => {
      this.fromA.push(fromA);
      this.toA.push(toA);
      this.fromB.push(fromB);
      this.toB.push(toB);
    }, true);
  }

  /** How many changes there are, adjacent ones apart. */
  get size(): number {
    return this.fromA.length;
  }

  /** Where `pos` is after the changes: what `ChangeDesc.mapPos(pos, assoc)` answers. */
  mapPos(pos: number, assoc = -1): number {
    const { fromA, toA, fromB, toB } = this;
    // The first change that does not end before `pos`.
    let low = 0;
    let high = toA.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (toA[middle] < pos) low = middle + 1;
      else high = middle;
    }
    let index = low;
    for (; index < toA.length && fromA[index] <= pos; index++) {
      const inserts = fromA[index] === toA[index];
      if (toA[index] > pos || (assoc < 0 && inserts)) return pos === fromA[index] || assoc < 0 ? fromB[index] : toB[index];
    }
    // In the unchanged stretch after change `index - 1`.
    return index === 0 ? pos : pos - toA[index - 1] + toB[index - 1];
  }
}

/** Past this many changes, one pass over a set costs less than the editor's mapping of it. */
const FEW_CHANGES = 16;

/**
 * `set` carried over `changes`. Only positions are carried: a point inside deleted text stays at the
 * deletion's edge, where the callers, who drop or read again whatever an edit touched, never look.
 */
export function mapRanges<T extends RangeValue>(set: RangeSet<T>, changes: ChangeDesc): RangeSet<T> {
  if (changes.empty) return set;
  const map = ChangeMap.of(changes);
  if (map.size <= FEW_CHANGES) return set.map(changes);
  const builder = new RangeSetBuilder<T>();
  for (const iter = set.iter(); iter.value !== null; iter.next()) {
    const { value } = iter;
    const from = map.mapPos(iter.from, value.startSide);
    const to = iter.to === iter.from && value.startSide === value.endSide ? from : map.mapPos(iter.to, value.endSide);
    if (to >= from) builder.add(from, to, value);
  }
  return builder.finish();
}
