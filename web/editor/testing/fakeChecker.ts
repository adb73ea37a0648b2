// A spelling checker for tests: flags the words it is told are misspelt, suggesting fixes for them.

import type { CheckResult, SpellChecker } from '../proofreading/checker';

export interface FakeChecker extends SpellChecker {
  words: Set<string>;
  checkedTexts: string[];
  disposed: boolean;
  /** When set, checks wait until `release` is called. */
  holdChecks: boolean;
  release(): void;
  /** Checks started and not yet answered. */
  inFlight: number;
  maxInFlight: number;
  failAddWords: boolean;
}

/** `misspelt` maps a word to its first suggestion (empty: none). */
export function fakeChecker(misspelt: Record<string, string> = {}): FakeChecker {
  let waiting: Array<() => void> = [];
  const checker: FakeChecker = {
    words: new Set(),
    checkedTexts: [],
    disposed: false,
    holdChecks: false,
    inFlight: 0,
    maxInFlight: 0,
    failAddWords: false,
    release() {
      const released = waiting;
      waiting = [];
      released.forEach((go) => go());
    },
    async addWords(words) {
      if (checker.failAddWords) throw new Error('cannot add words');
      words.forEach((word) => checker.words.add(word.toLowerCase()));
    },
    async check(text) {
      checker.inFlight += 1;
      checker.maxInFlight = Math.max(checker.maxInFlight, checker.inFlight);
      checker.checkedTexts.push(text);
      if (checker.holdChecks) await new Promise<void>((go) => waiting.push(go));
      checker.inFlight -= 1;
      const results: CheckResult[] = [];
      for (const match of text.matchAll(/[\p{L}']+/gu)) {
        const word = match[0];
        if (!(word in misspelt) || checker.words.has(word.toLowerCase())) continue;
        const start = match.index ?? 0;
        const suggestion = misspelt[word];
        results.push({
          start,
          end: start + word.length,
          kind: 'Spelling',
          problem: word,
          suggestions: suggestion ? [{ kind: 'replace', text: suggestion }] : [],
          message: `Did you mean to spell \`${word}\` this way?`,
        });
      }
      return results;
    },
    dispose() {
      checker.disposed = true;
    },
  };
  return checker;
}
