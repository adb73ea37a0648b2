// Runs asynchronous work one piece at a time, in the order it was asked for, each handing back
// its own answer or failure: a piece starts only once the one before it has settled. With none
// before it still running, a piece starts at once, in the caller's own task: the page's start asks
// for the unsaved copy in the same breath as the last script, and a piece put off to a later
// microtask went out only after the rest of the start's first task, the first screen waiting on it.

export type InTurn = <T>(work: () => Promise<T>) => Promise<T>;

function startNow<T>(work: () => Promise<T>): Promise<T> {
  try {
    return work();
  } catch (error) {
    return Promise.reject(error);
  }
}

export function inTurn(): InTurn {
  // The last piece asked for, until it has settled.
  let last: Promise<unknown> | null = null;
  return <T>(work: () => Promise<T>): Promise<T> => {
    const run = last === null ? startNow(work) : last.then(work);
    // A failure is its own caller's to see; the next piece starts all the same.
    const settled: Promise<unknown> = run.then(
      () => undefined,
      () => undefined,
    );
    last = settled;
    void settled.then(() => {
      if (last === settled) last = null;
    });
    return run;
  };
}
