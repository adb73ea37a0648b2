// A worker for tests: the two ends of a message channel, the far end served as a worker would be,
// so requests, results and errors cross by structured cloning as they do between threads.

import { serveWorkerTask, type TaskScope, type TaskWorker, type WorkerWork } from '../workerTask';

export interface ChannelWorker extends TaskWorker {
  terminated: boolean;
}

export function channelWorker<Request, Result, Question, Answer>(
  work: WorkerWork<Request, Result, Question, Answer>,
): ChannelWorker {
  const { port1, port2 } = new MessageChannel();
  port1.start();
  port2.start();
  serveWorkerTask(port2 as unknown as TaskScope, work);
  const worker: ChannelWorker = {
    terminated: false,
    postMessage: (message, transfer = []) => port1.postMessage(message, transfer),
    addEventListener: (type: string, listener: (event: never) => void) =>
      port1.addEventListener(type, listener as unknown as EventListener),
    terminate: () => {
      worker.terminated = true;
      port1.close();
      port2.close();
    },
  };
  return worker;
}

/** A worker that fails as an engine reports it: with an error event, after `ready` when `started`. */
export function failingWorker(started: boolean, message = 'out of memory'): ChannelWorker {
  const listeners = new Map<string, Array<(event: unknown) => void>>();
  const emit = (type: string, event: unknown) => listeners.get(type)?.forEach((listener) => listener(event));
  const worker: ChannelWorker = {
    terminated: false,
    postMessage: () => {
      queueMicrotask(() => {
        if (started) emit('message', { data: { type: 'ready' } });
        emit('error', { type: 'error', message, preventDefault: () => {} });
      });
    },
    addEventListener: (type: string, listener: (event: never) => void) =>
      listeners.set(type, [...(listeners.get(type) ?? []), listener as (event: unknown) => void]),
    terminate: () => {
      worker.terminated = true;
    },
  };
  return worker;
}
