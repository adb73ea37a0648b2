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
    postMessage(request) {
      worker.requests.push(request.kind);
      const copy = structuredClone(request);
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
