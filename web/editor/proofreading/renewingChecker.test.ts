import { describe, expect, it } from 'vitest';
import type { CheckResult, MeasuredChecker } from './checker';
import { createRenewingChecker, needsRenewal, type RenewalLimits } from './renewingChecker';
import { deferred, type Deferred } from '../../shell/testing/deferred';

const MB = 1 << 20;
const limits: RenewalLimits = { growthBytes: 32 * MB, checkedChars: 1000, leastCheckedChars: 10 };

/** A checker whose memory grows by `growth` bytes with each check, and which answers each check with the text it was given. */
function fakeChecker(name: string, { memory = 160 * MB, growth = 0 } = {}) {
  const checked: string[] = [];
  const words: string[][] = [];
  let held: Deferred<void> | null = null;
  const checker: MeasuredChecker & { name: string; checked: string[]; words: string[][]; disposed: boolean; hold(): () => void } = {
    name,
    checked,
    words,
    disposed: false,
    memoryBytes: () => memory,
    async addWords(list) {
      words.push([...list]);
    },
    async check(text): Promise<CheckResult[]> {
      if (checker.disposed) throw new Error(`${name} was disposed`);
      checked.push(text);
      if (held) await held.promise;
      if (checker.disposed) throw new Error(`${name} was disposed`);
      memory += growth;
      return [{ start: 0, end: text.length, kind: name, problem: text, suggestions: [], message: '' }];
    },
    dispose() {
      checker.disposed = true;
    },
    /** Holds every check until the returned function is called. */
    hold() {
      const gate = deferred<void>();
      held = gate;
      return () => {
        held = null;
        gate.resolve();
      };
    },
  };
  return checker;
}

/** Lets every settled promise's reactions run. */
const settle = () => new Promise((resume) => setTimeout(resume, 0));

describe('needsRenewal', () => {
  it.each([
    ['memory grew by the limit', { loadedBytes: 160 * MB, memoryBytes: 192 * MB, checkedChars: 500 }, true],
    ['memory grew by less', { loadedBytes: 160 * MB, memoryBytes: 191 * MB, checkedChars: 500 }, false],
    ['grown, but barely used', { loadedBytes: 160 * MB, memoryBytes: 224 * MB, checkedChars: 9 }, false],
    ['memory unknown, little text', { loadedBytes: undefined, memoryBytes: undefined, checkedChars: 999 }, false],
    ['memory unknown, the text limit reached', { loadedBytes: undefined, memoryBytes: undefined, checkedChars: 1000 }, true],
    ['memory flat, the text limit reached', { loadedBytes: 160 * MB, memoryBytes: 160 * MB, checkedChars: 1000 }, true],
  ])('%s', (_, use, expected) => {
    expect(needsRenewal(use, limits)).toBe(expected);
  });
});

describe('createRenewingChecker', () => {
  it('swaps in a fresh checker with every word once the old one has grown, and ends the old one', async () => {
    const old = fakeChecker('old', { growth: 40 * MB });
    const fresh = fakeChecker('fresh');
    const loads: AbortSignal[] = [];
    const checker = createRenewingChecker(old, async (signal) => (loads.push(signal), fresh), limits);
    await checker.addWords(['Mara', 'Teo']);
    await checker.addWords(['Quorv']);

    expect((await checker.check('first batch'))[0].kind).toBe('old');
    await settle();
    expect(loads).toHaveLength(1);
    expect(fresh.words).toEqual([['Mara', 'Teo', 'Quorv']]);
    expect(old.disposed).toBe(true);
    expect((await checker.check('second batch'))[0].kind).toBe('fresh');
    expect([old.checked, fresh.checked]).toEqual([['first batch'], ['second batch']]);
  });

  it('answers a check in flight when the limit is passed from the old checker, then ends it; nothing is checked twice', async () => {
    const old = fakeChecker('old', { growth: 40 * MB });
    const fresh = fakeChecker('fresh');
    const load = deferred<MeasuredChecker>();
    const checker = createRenewingChecker(old, () => load.promise, limits);

    await checker.check('grows it by a block');
    const release = old.hold();
    const inFlight = checker.check('in flight');
    load.resolve(fresh);
    await settle();
    // The fresh checker takes new checks at once; the old one still owes one.
    const after = checker.check('after the swap');
    expect(old.disposed).toBe(false);
    release();
    expect((await inFlight)[0]).toMatchObject({ kind: 'old', problem: 'in flight' });
    expect((await after)[0]).toMatchObject({ kind: 'fresh', problem: 'after the swap' });
    expect(old.disposed).toBe(true);
    expect([old.checked, fresh.checked]).toEqual([['grows it by a block', 'in flight'], ['after the swap']]);
  });

  it('gives the fresh checker a word added while it loads before it takes over', async () => {
    const old = fakeChecker('old', { growth: 40 * MB });
    const fresh = fakeChecker('fresh');
    const load = deferred<MeasuredChecker>();
    const checker = createRenewingChecker(old, () => load.promise, limits);
    await checker.addWords(['Mara']);
    await checker.check('grows it by a block');
    const adding = checker.addWords(['Teo']);
    load.resolve(fresh);
    await adding;
    await settle();
    expect(old.words).toEqual([['Mara'], ['Teo']]);
    expect(fresh.words.at(-1)).toEqual(['Mara', 'Teo']);
    expect((await checker.check('next'))[0].kind).toBe('fresh');
  });

  it.each([
    ['the load fails', (): Promise<MeasuredChecker> => Promise.reject(new Error('out of memory'))],
    [
      'the fresh checker refuses the words',
      async (): Promise<MeasuredChecker> => ({ ...fakeChecker('fresh'), addWords: () => Promise.reject(new Error('broken')) }),
    ],
  ])('keeps the old checker when %s, and tries again only after as much text again', async (_, load) => {
    const old = fakeChecker('old', { growth: 40 * MB });
    let loads = 0;
    const checker = createRenewingChecker(old, () => (loads++, load()), limits);
    await checker.addWords(['Mara']);
    await checker.check('x'.repeat(20));
    await settle();
    expect(loads).toBe(1);
    expect(old.disposed).toBe(false);
    expect((await checker.check('x'.repeat(10)))[0].kind).toBe('old');
    await settle();
    expect(loads).toBe(1);
    await checker.check('x'.repeat(20));
    await settle();
    expect(loads).toBe(2);
    expect(old.disposed).toBe(false);
  });

  it('never replaces a checker that does not grow before the text limit', async () => {
    const old = fakeChecker('old', { growth: 1 * MB });
    let loads = 0;
    const checker = createRenewingChecker(old, async () => (loads++, fakeChecker('fresh')), limits);
    for (let i = 0; i < 9; i++) await checker.check('x'.repeat(100));
    await settle();
    expect(loads).toBe(0);
    await checker.check('x'.repeat(100));
    await settle();
    expect(loads).toBe(1);
  });

  it('has each fresh checker check twice as much text as the one before it before it is replaced', async () => {
    const made: ReturnType<typeof fakeChecker>[] = [];
    const checker = createRenewingChecker(fakeChecker('first', { growth: 40 * MB }), async () => {
      made.push(fakeChecker(`fresh ${made.length + 1}`, { growth: 40 * MB }));
      return made[made.length - 1];
    }, limits);
    await checker.check('x'.repeat(10));
    await settle();
    expect(made).toHaveLength(1);
    await checker.check('x'.repeat(19));
    await settle();
    expect(made).toHaveLength(1);
    await checker.check('x');
    await settle();
    expect(made).toHaveLength(2);
    expect(made[0].checked).toEqual(['x'.repeat(19), 'x']);
  });

  it('stops a renewal under way on dispose, ending every checker it holds', async () => {
    const old = fakeChecker('old', { growth: 40 * MB });
    const fresh = fakeChecker('fresh');
    const load = deferred<MeasuredChecker>();
    let signal: AbortSignal | undefined;
    const checker = createRenewingChecker(old, (s) => ((signal = s), load.promise), limits);
    await checker.check('grows it by a block');
    checker.dispose();
    expect(signal?.aborted).toBe(true);
    expect(old.disposed).toBe(true);
    load.resolve(fresh);
    await settle();
    expect(fresh.disposed).toBe(true);
  });

  it('ends a fresh checker that hangs while taking its words when disposed', async () => {
    const old = fakeChecker('old', { growth: 40 * MB });
    const fresh = fakeChecker('fresh');
    fresh.addWords = () => new Promise<void>(() => undefined);
    const checker = createRenewingChecker(old, async () => fresh, limits);
    await checker.addWords(['Mara']);
    await checker.check('grows it by a block');
    await settle();
    expect(fresh.disposed).toBe(false);
    checker.dispose();
    expect(fresh.disposed).toBe(true);
    expect(old.disposed).toBe(true);
  });
});
