// The spelling worker: holds the one checker and answers the page's requests in order.

import type { Linter } from 'harper.js';
import { checkText, createHarperLinter } from './harperSession';
import type { WorkerReply, WorkerRequest } from './workerProtocol';

let linter: Linter | null = null;
let queue: Promise<void> = Promise.resolve();

async function answer(request: WorkerRequest): Promise<WorkerReply> {
  if (request.op === 'init') {
    linter = await createHarperLinter(request.binaryUrl, request.binary);
    return { id: request.id, ok: true };
  }
  if (!linter) throw new Error('The spelling checker is not set up');
  if (request.op === 'addWords') {
    await linter.importWords(request.words);
    return { id: request.id, ok: true };
  }
  return { id: request.id, ok: true, results: await checkText(linter, request.text) };
}

self.onmessage = (event: MessageEvent<WorkerRequest>) => {
  const request = event.data;
  queue = queue.then(async () => {
    let reply: WorkerReply;
    try {
      reply = await answer(request);
    } catch (error) {
      reply = { id: request.id, ok: false, error: error instanceof Error ? error.message : String(error) };
    }
    self.postMessage(reply);
  });
};
