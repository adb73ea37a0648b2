// Runs asynchronous work one piece at a time, in the order it was asked for, each handing back
// its own answer or failure: a piece starts only once the one before it has settled.

export type InTurn = <T>(work: () => Promise<T>) => Promise<T>;

export function inTurn(): InTurn {
  let last: Promise<unknown> = Promise.resolve();
  return <T>(work: () => Promise<T>): Promise<T> => {
    const run = last.then(work);
    // A failure is its own caller's to see; the next piece starts all the same.
    last = run.catch(() => undefined);
    return run;
  };
}
