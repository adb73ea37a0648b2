// The worker that parses and lays out the script away from the page's main thread.

import { createDerivationHandler, transferables, type DerivationRequest } from './derivationProtocol';

const scope = self as unknown as {
  postMessage(message: unknown, transfer: Transferable[]): void;
  onmessage: ((event: MessageEvent<DerivationRequest>) => void) | null;
};

// The reply's blocks of bytes are handed over, not copied: the worker keeps none of them.
const handle = createDerivationHandler((reply) => scope.postMessage(reply, transferables(reply)));
scope.onmessage = (event) => handle(event.data);
