// The shaper for the scripts of India and South-East Asia steps through a generator compiled for a
// runtime the page does not ship: without this it throws on the first such letter. The compiled
// steps need only this much: a body that is called again until it stops.

interface Steps {
  prev: unknown;
  next: unknown;
  stop(): undefined;
}

type StepBody = (this: unknown, steps: Steps) => unknown;

const runtime = {
  mark<T>(generator: T): T {
    return generator;
  },
  wrap(body: StepBody, _outer: unknown, self: unknown): IterableIterator<unknown> {
    let done = false;
    const steps: Steps = {
      prev: 0,
      next: 0,
      stop() {
        done = true;
        return undefined;
      },
    };
    const iterator: IterableIterator<unknown> = {
      next() {
        if (done) return { done: true, value: undefined };
        const value = body.call(self, steps);
        return done ? { done: true, value: undefined } : { done: false, value };
      },
      [Symbol.iterator]() {
        return iterator;
      },
    };
    return iterator;
  },
};

const scope = globalThis as { regeneratorRuntime?: unknown };
scope.regeneratorRuntime ??= runtime;
export {};
