// The search worker run in the page, for tests: the same handler, its answers a task later, and
// the messages it was sent and its answers kept to look at.

import type { SearchPort, SpanningSearchOptions } from '../spanningSearch';
import { createSpanningSearchHandler, type FromSearchWorker, type ToSearchWorker } from '../spanningSearchWork';

export interface InPlaceSearchWorker extends SearchPort {
  sent: ToSearchWorker[];
  replies: FromSearchWorker[];
  terminated: boolean;
}

export function inPlaceSearchWorker(): InPlaceSearchWorker {
  const listeners: ((event: MessageEvent<FromSearchWorker>) => void)[] = [];
  const handle = createSpanningSearchHandler((reply) => {
    worker.replies.push(reply);
    setTimeout(() => {
      if (!worker.terminated) for (const listener of listeners) listener({ data: reply } as MessageEvent<FromSearchWorker>);
    }, 0);
  });
  const worker: InPlaceSearchWorker = {
    sent: [],
    replies: [],
    terminated: false,
    postMessage(message) {
      worker.sent.push(message);
      if (!worker.terminated) handle(structuredClone(message));
    },
    addEventListener(type: 'message' | 'error', listener: (event: never) => void) {
      if (type === 'message') listeners.push(listener as (event: MessageEvent<FromSearchWorker>) => void);
    },
    terminate() {
      worker.terminated = true;
    },
  };
  return worker;
}

/** The search worker in the page, for any text however short; `workers` gathers each one started. */
export const inPlaceSpanningSearch = (workers: InPlaceSearchWorker[] = [], pieceChars?: number): SpanningSearchOptions => ({
  start: async () => {
    const worker = inPlaceSearchWorker();
    workers.push(worker);
    return worker;
  },
  longChars: 0,
  pieceChars,
});
