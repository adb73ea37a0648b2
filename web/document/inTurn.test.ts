import { describe, expect, it } from 'vitest';
import { inTurn } from './inTurn';

/** A piece of work that settles when told to, and notes when it starts. */
function piece(log: string[], name: string) {
  let settle: (ok: boolean) => void = () => undefined;
  const work = () => {
    log.push(`start ${name}`);
    return new Promise<string>((resolve, reject) => {
      settle = (ok) => (ok ? resolve(name) : reject(new Error(name)));
    });
  };
  return { work, settle: (ok: boolean) => settle(ok) };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('inTurn', () => {
  it('starts a piece at once, in the caller\'s task, when none is running', async () => {
    const turn = inTurn();
    const log: string[] = [];
    const first = piece(log, 'a');
    void turn(first.work);
    expect(log).toEqual(['start a']);
    first.settle(true);
    await flush();
    // Idle again: the next one starts at once too.
    const second = piece(log, 'b');
    void turn(second.work);
    expect(log).toEqual(['start a', 'start b']);
  });

  it.each([
    ['answered', true],
    ['failed', false],
  ])('starts the next piece only once the one before it has %s, in the order asked', async (_, ok) => {
    const turn = inTurn();
    const log: string[] = [];
    const [a, b, c] = ['a', 'b', 'c'].map((name) => piece(log, name));
    const answers = [turn(a.work), turn(b.work), turn(c.work)].map((run) => run.then((v) => `ok ${v}`, (e: Error) => `failed ${e.message}`));
    await flush();
    expect(log).toEqual(['start a']);
    a.settle(ok);
    await flush();
    expect(log).toEqual(['start a', 'start b']);
    b.settle(true);
    await flush();
    c.settle(true);
    expect(await Promise.all(answers)).toEqual([ok ? 'ok a' : 'failed a', 'ok b', 'ok c']);
  });

  it('hands a piece that throws at once its failure, and goes on with the next', async () => {
    const turn = inTurn();
    const thrown = turn(() => {
      throw new Error('at once');
    });
    await expect(thrown).rejects.toThrow('at once');
    await expect(turn(async () => 'next')).resolves.toBe('next');
  });
});
