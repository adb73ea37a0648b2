// The page's side of the spelling worker: requests with ids, answers matched back to them.
// Disposing terminates the worker outright, so a worker that hangs while loading never lingers.

import type { CheckResult, MeasuredChecker } from './checker';
import type { WorkerReply, WorkerRequest } from './workerProtocol';

/** The part of a worker the client uses. */
export interface WorkerPort {
  postMessage(message: WorkerRequest, transfer?: Transferable[]): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<WorkerReply>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
}

export interface WorkerChecker extends MeasuredChecker {
  /** Sets the checker up over the binary at `binaryUrl`; `binary`, its bytes, is handed over. */
  init(binaryUrl: string, binary?: ArrayBuffer): Promise<void>;
}

type Pending = { resolve: (reply: WorkerReply & { ok: true }) => void; reject: (error: Error) => void };

export function createWorkerChecker(worker: WorkerPort): WorkerChecker {
  const pending = new Map<number, Pending>();
  let nextId = 1;
  let stopped: Error | null = null;
  let memoryBytes: number | undefined;

  const stop = (reason: Error) => {
    if (stopped) return;
    stopped = reason;
    worker.onmessage = null;
    worker.onerror = null;
    worker.terminate();
    for (const request of pending.values()) request.reject(reason);
    pending.clear();
  };

  worker.onmessage = (event) => {
    const reply = event.data;
    if (reply.memoryBytes !== undefined) memoryBytes = reply.memoryBytes;
    const request = pending.get(reply.id);
    if (!request) return;
    pending.delete(reply.id);
    if (reply.ok) request.resolve(reply);
    else request.reject(new Error(reply.error));
  };
  worker.onerror = (event) => {
    event.preventDefault?.();
    stop(new Error(`The spelling worker failed: ${event.message || 'unknown error'}`));
  };

  type Body = WorkerRequest extends infer R ? (R extends WorkerRequest ? Omit<R, 'id'> : never) : never;
  const send = (body: Body, transfer: Transferable[] = []): Promise<WorkerReply & { ok: true }> => {
    if (stopped) return Promise.reject(stopped);
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      worker.postMessage({ ...body, id } as WorkerRequest, transfer);
    });
  };

  return {
    async init(binaryUrl, binary) {
      await send(binary ? { op: 'init', binaryUrl, binary } : { op: 'init', binaryUrl }, binary ? [binary] : []);
    },
    async addWords(words) {
      await send({ op: 'addWords', words: [...words] });
    },
    async check(text): Promise<CheckResult[]> {
      return (await send({ op: 'check', text })).results ?? [];
    },
    memoryBytes: () => memoryBytes,
    dispose() {
      stop(new Error('The spelling checker was disposed'));
    },
  };
}
