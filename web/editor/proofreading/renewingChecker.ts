// A checker that is swapped for a fresh one, between checks, once its memory has grown by a set
// amount over its size when loaded. The checker's memory grows with the text it has checked (its
// caches grow by blocks of tens of MB) and is given back only when its worker ends. The fresh one
// is loaded beside the old, which answers every check until the fresh one has every word the old
// one was given; the old one is ended once the checks it was handed have been answered.

import type { CheckResult, MeasuredChecker, SpellChecker } from './checker';

export interface RenewalLimits {
  /** Growth of the checker's memory over its size when loaded that calls for a fresh checker. */
  growthBytes: number;
  /** Text checked that calls for a fresh checker whatever its memory (all there is when it cannot be read). */
  checkedChars: number;
  /**
   * Text the first checker checks before it is replaced; each fresh one must check twice as much as
   * the one before, so that text which grows every checker quickly (a script full of names) does
   * not have them replaced again and again.
   */
  leastCheckedChars: number;
}

export const CHECKER_RENEWAL: RenewalLimits = {
  growthBytes: 32 << 20,
  checkedChars: 4_000_000,
  leastCheckedChars: 64_000,
};

/** What is known of one checker's use. */
export interface CheckerUse {
  /** Its memory once loaded with its words; undefined while unknown. */
  loadedBytes: number | undefined;
  memoryBytes: number | undefined;
  checkedChars: number;
}

export function needsRenewal(use: CheckerUse, limits: RenewalLimits): boolean {
  if (use.checkedChars < limits.leastCheckedChars) return false;
  if (use.checkedChars >= limits.checkedChars) return true;
  if (use.loadedBytes === undefined || use.memoryBytes === undefined) return false;
  return use.memoryBytes - use.loadedBytes >= limits.growthBytes;
}

/** Loads a fresh checker, without words; aborting the signal stops the load and frees what it holds. */
export type FreshCheckerLoader = (signal: AbortSignal) => Promise<MeasuredChecker>;

export function createRenewingChecker(
  first: MeasuredChecker,
  loadFresh: FreshCheckerLoader,
  limits: RenewalLimits = CHECKER_RENEWAL,
): SpellChecker {
  let current = first;
  let use: CheckerUse = { loadedBytes: first.memoryBytes(), memoryBytes: first.memoryBytes(), checkedChars: 0 };
  /** Every word given, for a fresh checker; the version tells whether one came while it loaded. */
  const words = new Set<string>();
  let wordsVersion = 0;
  /** Calls each checker still owes; a replaced checker is ended when it owes none. */
  const owed = new Map<MeasuredChecker, number>();
  const replaced = new Set<MeasuredChecker>();
  let renewal: AbortController | null = null;
  /** After a failed renewal, the next is tried once as much text again has been checked. */
  let retryFromChars = 0;
  let least = limits.leastCheckedChars;
  let disposed = false;

  const endWhenAnswered = (old: MeasuredChecker) => {
    if (owed.has(old)) replaced.add(old);
    else old.dispose();
  };

  /** Runs one call on the current checker, keeping it alive until the call is answered. */
  async function onCurrent<T>(call: (checker: MeasuredChecker) => Promise<T>): Promise<{ checker: MeasuredChecker; value: T }> {
    const checker = current;
    owed.set(checker, (owed.get(checker) ?? 0) + 1);
    try {
      return { checker, value: await call(checker) };
    } finally {
      const left = (owed.get(checker) ?? 1) - 1;
      if (left > 0) owed.set(checker, left);
      else {
        owed.delete(checker);
        if (replaced.delete(checker)) checker.dispose();
      }
    }
  }

  async function renew(controller: AbortController) {
    const fresh = await loadFresh(controller.signal);
    // A fresh checker that hangs while taking its words is not left behind when the renewal stops.
    const stop = () => fresh.dispose();
    controller.signal.addEventListener('abort', stop, { once: true });
    try {
      // Words added while this one loads are given to it too before it takes over.
      for (let given = -1; given !== wordsVersion && !controller.signal.aborted; ) {
        given = wordsVersion;
        if (words.size > 0) await fresh.addWords([...words]);
      }
    } catch (error) {
      fresh.dispose();
      throw error;
    } finally {
      controller.signal.removeEventListener('abort', stop);
    }
    // Nothing awaits between the words' last check and the swap.
    if (renewal !== controller) {
      fresh.dispose();
      return;
    }
    renewal = null;
    const old = current;
    current = fresh;
    use = { loadedBytes: fresh.memoryBytes(), memoryBytes: fresh.memoryBytes(), checkedChars: 0 };
    retryFromChars = 0;
    least *= 2;
    endWhenAnswered(old);
  }

  function renewIfGrown() {
    use.memoryBytes = current.memoryBytes();
    use.loadedBytes ??= use.memoryBytes;
    if (disposed || renewal || use.checkedChars < retryFromChars) return;
    if (!needsRenewal(use, { ...limits, leastCheckedChars: least })) return;
    const controller = new AbortController();
    renewal = controller;
    renew(controller).catch(() => {
      if (renewal !== controller) return;
      // The old checker goes on.
      renewal = null;
      retryFromChars = 2 * Math.max(use.checkedChars, least);
    });
  }

  return {
    async addWords(list) {
      for (const word of list) words.add(word);
      wordsVersion += 1;
      await onCurrent((checker) => checker.addWords(list));
    },
    async check(text): Promise<CheckResult[]> {
      const { checker, value } = await onCurrent((target) => target.check(text));
      if (checker === current) {
        use.checkedChars += text.length;
        renewIfGrown();
      }
      return value;
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      renewal?.abort(new Error('The spelling checker was disposed'));
      renewal = null;
      current.dispose();
      for (const old of replaced) old.dispose();
      replaced.clear();
    },
  };
}
