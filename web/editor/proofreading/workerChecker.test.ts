import { describe, expect, it } from 'vitest';
import type { WorkerReply, WorkerRequest } from './workerProtocol';
import { createWorkerChecker, type WorkerPort } from './workerChecker';

function fakeWorker() {
  const sent: WorkerRequest[] = [];
  const port: WorkerPort & { terminated: boolean; reply(reply: WorkerReply): void; fail(message: string): void } = {
    terminated: false,
    onmessage: null,
    onerror: null,
    postMessage: (message) => sent.push(message),
    terminate: () => {
      port.terminated = true;
    },
    reply: (reply) => port.onmessage?.({ data: reply } as MessageEvent<WorkerReply>),
    fail: (message) => port.onerror?.({ message, preventDefault: () => undefined } as ErrorEvent),
  };
  return { port, sent };
}

describe('createWorkerChecker', () => {
  it('matches answers to requests by id, whatever their order', async () => {
    const { port, sent } = fakeWorker();
    const checker = createWorkerChecker(port);
    const first = checker.check('one');
    const second = checker.check('two');
    const result = { start: 0, end: 3, kind: 'Spelling', problem: 'two', suggestions: [], message: '' };
    port.reply({ id: sent[1].id, ok: true, results: [result] });
    port.reply({ id: sent[0].id, ok: false, error: 'broken' });
    await expect(second).resolves.toEqual([result]);
    await expect(first).rejects.toThrow('broken');
  });

  it('keeps the memory size the last answer that told it, failed or not', async () => {
    const { port, sent } = fakeWorker();
    const checker = createWorkerChecker(port);
    expect(checker.memoryBytes()).toBeUndefined();
    const init = checker.init('blob:binary');
    port.reply({ id: sent[0].id, ok: true, memoryBytes: 160 });
    await init;
    const check = checker.check('text');
    port.reply({ id: sent[1].id, ok: false, error: 'broken', memoryBytes: 224 });
    await expect(check).rejects.toThrow('broken');
    const words = checker.addWords(['a']);
    port.reply({ id: sent[2].id, ok: true });
    await words;
    expect(checker.memoryBytes()).toBe(224);
  });

  it('terminates the worker on dispose without waiting for it, failing what is still open', async () => {
    const { port } = fakeWorker();
    const checker = createWorkerChecker(port);
    const init = checker.init('blob:binary');
    checker.dispose();
    expect(port.terminated).toBe(true);
    await expect(init).rejects.toThrow('disposed');
    await expect(checker.check('later')).rejects.toThrow('disposed');
  });

  it('ends the worker when it fails', async () => {
    const { port } = fakeWorker();
    const checker = createWorkerChecker(port);
    const words = checker.addWords(['a']);
    port.fail('out of memory');
    await expect(words).rejects.toThrow('out of memory');
    expect(port.terminated).toBe(true);
  });
});
