import { describe, expect, it } from 'vitest';
import { ChangeSet, MapMode, RangeSet, RangeValue, type ChangeSpec } from '@codemirror/state';
import { ChangeMap, mapRanges } from './changeMap';

const LENGTH = 60;

/** Changes of every shape: insertions, deletions, replacements, touching ones, at both ends. */
const EDITS: Array<[string, ChangeSpec[]]> = [
  ['one insertion', [{ from: 10, insert: 'abc' }]],
  ['one deletion', [{ from: 10, to: 14 }]],
  ['insertions at both ends', [{ from: 0, insert: 'x' }, { from: LENGTH, insert: 'yz' }]],
  ['an insertion right after a deletion', [{ from: 5, to: 8 }, { from: 8, insert: 'new' }]],
  ['a replacement next to an insertion', [{ from: 20, insert: 'q' }, { from: 20, to: 23, insert: 'rs' }]],
  ['a word replaced in thirty places', Array.from({ length: 30 }, (_, n) => ({ from: n * 2, to: n * 2 + 1, insert: n % 3 ? 'teh' : '' }))],
  ['everything replaced', [{ from: 0, to: LENGTH, insert: 'all new' }]],
];

class Part extends RangeValue {}
/** A point kept at its position however the text around it goes, as the callers' marks are. */
class Point extends RangeValue {
  override point = true;
  override mapMode = MapMode.Simple;
}

function listed(set: RangeSet<RangeValue>, length: number): Array<[number, number, boolean]> {
  const found: Array<[number, number, boolean]> = [];
  set.between(0, length, (from, to, value) => {
    found.push([from, to, value.point]);
  });
  // Ranges that start together come in no set order.
  return found.sort((a, b) => a[0] - b[0] || a[1] - b[1] || Number(a[2]) - Number(b[2]));
}

describe('carrying positions over an edit', () => {
  it.each(EDITS)('maps every position as the editor does after %s, on either side', (_name, spec) => {
    const changes = ChangeSet.of(spec, LENGTH);
    const map = new ChangeMap(changes);
    for (let pos = 0; pos <= LENGTH; pos++) {
      for (const assoc of [-1, 0, 1]) expect([pos, assoc, map.mapPos(pos, assoc)]).toEqual([pos, assoc, changes.mapPos(pos, assoc)]);
    }
  });

  it.each(EDITS)('carries ranges and points as the editor does after %s', (_name, spec) => {
    const changes = ChangeSet.of(spec, LENGTH);
    const set = RangeSet.of<RangeValue>(
      [
        ...Array.from({ length: 12 }, (_, n) => new Part().range(n * 5, n * 5 + 4)),
        ...Array.from({ length: 21 }, (_, n) => new Point().range(n * 3)),
      ],
      true,
    );
    expect(listed(mapRanges(set, changes), changes.newLength)).toEqual(listed(set.map(changes), changes.newLength));
  });
});
