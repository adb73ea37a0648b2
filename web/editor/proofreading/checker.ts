// The spelling checker as the proofreader sees it, whatever runs behind it.

export type SuggestionKind = 'replace' | 'remove' | 'insert';

export interface CheckSuggestion {
  kind: SuggestionKind;
  /** The replacement text; empty for a removal. */
  text: string;
}

/** One finding, read out of the checker and released there. Offsets are UTF-16 code units. */
export interface CheckResult {
  start: number;
  end: number;
  /** The checker's category, such as "Spelling" or "Typo". */
  kind: string;
  problem: string;
  suggestions: CheckSuggestion[];
  message: string;
}

export interface SpellChecker {
  addWords(words: readonly string[]): Promise<void>;
  check(text: string): Promise<CheckResult[]>;
  /** Releases the checker for good; never waits on a checker that stopped answering. */
  dispose(): void;
}

/** A checker that can tell how much memory its work holds. */
export interface MeasuredChecker extends SpellChecker {
  /** Its memory in bytes as last heard, undefined while unknown. */
  memoryBytes(): number | undefined;
}

/** Loads a set-up checker; aborting the signal stops the load and frees what it holds. */
export type CheckerLoader = (signal: AbortSignal) => Promise<SpellChecker>;

export const SUPERSEDED: unique symbol = Symbol('superseded');

/**
 * Runs tasks one at a time, keeping only the newest waiting task: a task replaced before it
 * started settles with SUPERSEDED. A long script thus never queues up stale checks.
 */
export function createLatestOnlyRunner<T>(): (task: () => Promise<T>) => Promise<T | typeof SUPERSEDED> {
  let running = false;
  let waiting: { task: () => Promise<T>; settle: (outcome: Promise<T | typeof SUPERSEDED>) => void } | null =
    null;

  const start = (task: () => Promise<T>): Promise<T> => {
    running = true;
    const outcome = Promise.resolve().then(task);
    const next = () => {
      running = false;
      const queued = waiting;
      waiting = null;
      if (queued) queued.settle(start(queued.task));
    };
    outcome.then(next, next);
    return outcome;
  };

  return (task) => {
    if (!running) return start(task);
    waiting?.settle(Promise.resolve(SUPERSEDED));
    return new Promise((resolve) => {
      waiting = { task, settle: resolve };
    });
  };
}
