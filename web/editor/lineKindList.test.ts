import { describe, expect, it } from 'vitest';
import { LineKindList } from './lineKindList';
import type { LineKind } from '../screenplay/lineTypes';

const KINDS: LineKind[] = ['action', 'empty', 'scene-heading', 'character', 'dialogue', 'boneyard'];

/** A small deterministic generator, so a failure repeats. */
function generator(seed: number) {
  let state = seed >>> 0;
  return (limit: number) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state % limit;
  };
}

/** Where two lists of kinds first part, or null: a deep comparison of thousands of entries at every step was most of this file's time. */
function firstDifference(got: readonly LineKind[], want: readonly LineKind[]) {
  const length = Math.max(got.length, want.length);
  for (let index = 0; index < length; index++) {
    if (got[index] !== want[index]) return { index, got: got[index], want: want[index] };
  }
  return null;
}

function expectSame(list: LineKindList, kinds: readonly LineKind[], next: (limit: number) => number) {
  expect(list.length).toBe(kinds.length);
  expect(firstDifference(list.toArray(), kinds)).toBeNull();
  // Each probe's answers side by side with one array's, checked together: one assertion per probe
  // and answer cost more than the answers themselves.
  const got: unknown[] = [];
  const want: unknown[] = [];
  for (let probe = 0; probe < 20; probe++) {
    const index = next(kinds.length + 2);
    const to = Math.min(kinds.length, index + next(40));
    const before = kinds.slice(0, index);
    got.push({
      index,
      at: list.at(index),
      sceneStartsBefore: list.sceneStartsBefore(index),
      hasSceneStartBefore: list.hasSceneStartBefore(index),
      lastEmptyBefore: list.lastBefore(index, 'empty'),
      kinds: [...list.kinds(index, to)].join(' '),
    });
    want.push({
      index,
      at: kinds[index],
      sceneStartsBefore: before.filter((kind) => kind === 'scene-heading').length,
      hasSceneStartBefore: before.includes('scene-heading'),
      lastEmptyBefore: before.lastIndexOf('empty'),
      kinds: kinds.slice(index, to).join(' '),
    });
  }
  expect(got).toEqual(want);
}

describe('the chunked kinds', () => {
  it('answer as one array would through edits of every size, across chunk edges', () => {
    for (let seed = 1; seed <= 12; seed++) {
      const next = generator(seed);
      // Some lists start as lines of one kind, whose chunks share one array until edited.
      const filled = seed % 3 === 0;
      const length = next(4000);
      let kinds = filled ? new Array<LineKind>(length).fill('action') : Array.from({ length }, () => KINDS[next(KINDS.length)]);
      let list = filled ? LineKindList.filled('action', length) : LineKindList.of(kinds);
      expectSame(list, kinds, next);
      for (let step = 0; step < 40; step++) {
        const from = next(kinds.length + 1);
        // Mostly a line or two, as typing does; now and then a paste or a cut of thousands.
        const size = next(10) === 0 ? next(3000) : next(3);
        const to = Math.min(kinds.length, from + size);
        // Now and then lines waiting for their kinds, as a list of one kind spliced in whole.
        const placeholders = next(5) === 0;
        const run = placeholders
          ? new Array<LineKind>(next(3000)).fill('action')
          : Array.from({ length: next(10) === 0 ? next(3000) : next(3) }, () => KINDS[next(KINDS.length)]);
        list = placeholders ? list.replaceWith(from, to, LineKindList.filled('action', run.length)) : list.replace(from, to, run);
        kinds = kinds.slice(0, from).concat(run, kinds.slice(to));
        expectSame(list, kinds, next);
      }
    }
  });

  it('leaves the list it was made from as it was', () => {
    const before = LineKindList.of(['action', 'empty', 'scene-heading']);
    before.replace(0, 3, []);
    expect(before.toArray()).toEqual(['action', 'empty', 'scene-heading']);
  });
});
