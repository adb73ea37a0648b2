// The search worker: the panel's own search over a copy of the editor's text (spanningSearchWork.ts).

import { createSpanningSearchHandler, type FromSearchWorker, type ToSearchWorker } from './spanningSearchWork';

const scope = self as unknown as {
  postMessage(message: FromSearchWorker): void;
  onmessage: ((event: MessageEvent<ToSearchWorker>) => void) | null;
};

const handle = createSpanningSearchHandler((reply) => scope.postMessage(reply));
scope.onmessage = (event) => handle(event.data);
