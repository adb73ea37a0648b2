// The derivation worker's own handler behind a worker's face, run on the test's thread: every
// message is copied as the real one would be, and answers come in later tasks.

import { createDerivationHandler } from '../derivationProtocol';
import type { DerivationWorker } from '../scriptDeriver';

export interface InPlaceWorker extends DerivationWorker {
  requests: string[];
  ended: boolean;
}

/** Small pieces by default, so even a short script travels in several. */
export function inPlaceWorker(pieces = { pagesPerReply: 2 }): InPlaceWorker {
  const worker: InPlaceWorker = {
    onmessage: null,
    onerror: null,
    requests: [],
    ended: false,
    postMessage(request, transfer = []) {
      worker.requests.push(request.kind);
      // Handed-over blocks leave the sender empty, as they do between threads.
      const copy = structuredClone(request, { transfer });
      setTimeout(() => {
        if (!worker.ended) handle(copy);
      }, 0);
    },
    terminate() {
      worker.ended = true;
    },
  };
  const handle = createDerivationHandler((reply) => {
    const copy = structuredClone(reply);
    setTimeout(() => {
      if (!worker.ended) worker.onmessage?.({ data: copy });
    }, 0);
  }, pieces);
  return worker;
}
