import { describe, expect, it } from 'vitest';
import { SUPERSEDED, createLatestOnlyRunner } from './checker';

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe('createLatestOnlyRunner', () => {
  it('runs one task at a time and keeps only the newest waiting one', async () => {
    const run = createLatestOnlyRunner<string>();
    const first = deferred<string>();
    const started: string[] = [];
    const task = (name: string, result: Promise<string>) => () => {
      started.push(name);
      return result;
    };
    const a = run(task('a', first.promise));
    const b = run(task('b', Promise.resolve('b')));
    const c = run(task('c', Promise.resolve('c')));
    await Promise.resolve();
    expect(started).toEqual(['a']);
    expect(await b).toBe(SUPERSEDED);
    first.resolve('a');
    expect(await a).toBe('a');
    expect(await c).toBe('c');
    expect(started).toEqual(['a', 'c']);
  });

  it('goes on after a failed task', async () => {
    const run = createLatestOnlyRunner<string>();
    const failing = run(() => Promise.reject(new Error('no')));
    const next = run(() => Promise.resolve('next'));
    await expect(failing).rejects.toThrow('no');
    expect(await next).toBe('next');
  });
});
