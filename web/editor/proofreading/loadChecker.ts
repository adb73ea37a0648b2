// Loads the real checker: the slim WebAssembly binary, fetched from the program's own assets,
// handed as an object URL to a worker that is itself made from an object URL (the page's security
// policy allows workers from blob URLs only).

import type { CheckerLoader } from './checker';
import { createWorkerChecker } from './workerChecker';

/** Object URLs of fetched binaries, kept for the page's life; a failed fetch is not kept. */
const binaryObjectUrls = new Map<string, string>();

async function binaryObjectUrl(binaryUrl: string, signal: AbortSignal): Promise<string> {
  const known = binaryObjectUrls.get(binaryUrl);
  if (known) return known;
  const response = await fetch(binaryUrl, { signal });
  if (!response.ok) throw new Error(`Proofreading model request failed: HTTP ${response.status}`);
  const bytes = await response.arrayBuffer();
  const objectUrl = URL.createObjectURL(new Blob([bytes], { type: 'application/wasm' }));
  binaryObjectUrls.set(binaryUrl, objectUrl);
  return objectUrl;
}

function abortError(signal: AbortSignal): Error {
  return signal.reason instanceof Error ? signal.reason : new Error('Proofreading load was stopped');
}

export const loadHarperChecker: CheckerLoader = async (signal) => {
  const [{ slimBinary }, { default: SpellingWorker }] = await Promise.all([
    import('harper.js/slimBinary'),
    import('./harperWorker?worker&inline'),
  ]);
  if (signal.aborted) throw abortError(signal);
  const binaryUrl = await binaryObjectUrl(String(slimBinary.url), signal);
  if (signal.aborted) throw abortError(signal);

  const checker = createWorkerChecker(new SpellingWorker({ name: 'proofreading' }));
  const stop = () => checker.dispose();
  signal.addEventListener('abort', stop, { once: true });
  try {
    await checker.init(binaryUrl);
  } catch (error) {
    checker.dispose();
    throw signal.aborted ? abortError(signal) : error;
  } finally {
    signal.removeEventListener('abort', stop);
  }
  return checker;
};
