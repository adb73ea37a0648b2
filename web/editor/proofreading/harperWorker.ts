// The spelling worker: holds the one checker and answers the page's requests in order, each answer
// with the size of the checker's memory, by which the page knows when to start a fresh one.

import { checkText, createHarperSession, type HarperSession } from './harperSession';
import type { WorkerReply, WorkerRequest } from './workerProtocol';

let session: HarperSession | null = null;
let queue: Promise<void> = Promise.resolve();

async function answer(request: WorkerRequest): Promise<WorkerReply> {
  if (request.op === 'init') {
    session = await createHarperSession(request.binaryUrl, request.binary);
    return { id: request.id, ok: true };
  }
  if (!session) throw new Error('The spelling checker is not set up');
  if (request.op === 'addWords') {
    await session.linter.importWords(request.words);
    return { id: request.id, ok: true };
  }
  return { id: request.id, ok: true, results: await checkText(session.linter, request.text) };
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
    const memoryBytes = session?.memory?.buffer.byteLength;
    self.postMessage(memoryBytes === undefined ? reply : { ...reply, memoryBytes });
  });
};
