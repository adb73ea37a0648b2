// The worker that parses and lays out the script away from the page's main thread.

import { createDerivationHandler, type DerivationRequest } from './derivationProtocol';

const scope = self as unknown as {
  postMessage(message: unknown): void;
  onmessage: ((event: MessageEvent<DerivationRequest>) => void) | null;
};

const handle = createDerivationHandler((reply) => scope.postMessage(reply));
scope.onmessage = (event) => handle(event.data);
