// Loads the real checker in a worker made from an object URL (the page's security policy allows
// workers from blob URLs only). The worker compiles the slim WebAssembly binary itself, so its
// compilation never runs on the page's main thread. The binary's 16 MB are fetched once and kept:
// any fetch, a worker's too, is delivered through the main thread in one stretch that stops the
// window painting (so it comes in parts, see binaryParts.ts), and the checker is let go after a pause and loaded again as the
// writer types on, and replaced by a fresh one when its memory has grown; each new checker is
// handed a copy of the kept bytes instead.

import { fetchInParts } from './binaryParts';
import type { CheckerLoader } from './checker';
import { createRenewingChecker } from './renewingChecker';
import { createWorkerChecker, type WorkerChecker } from './workerChecker';

function abortError(signal: AbortSignal): Error {
  return signal.reason instanceof Error ? signal.reason : new Error('Proofreading load was stopped');
}

export interface SettleOptions {
  /** How long the page's timers must fire on time in a row. */
  quietMs?: number;
  /** The step between two checks. */
  stepMs?: number;
  /** A timer this much late means the page is still busy. */
  lateMs?: number;
  /** Never waits longer than this, however busy the page stays. */
  longestMs?: number;
}

let settled = false;

/**
 * Resolves once the page has loaded and its main thread has been quiet for a while (its timers
 * firing on time), at most after `longestMs`; at once after the first time it has. The checker's
 * download, compile and worker would otherwise compete with opening the script at start.
 */
export function pageSettled(
  signal: AbortSignal,
  { quietMs = 500, stepMs = 50, lateMs = 20, longestMs = 8000 }: SettleOptions = {},
  doc: Document = document,
): Promise<void> {
  if (settled) return Promise.resolve();
  if (signal.aborted) return Promise.reject(abortError(signal));
  return new Promise<void>((resolve, reject) => {
    let quietSince = 0;
    let step: ReturnType<typeof setTimeout> | undefined;
    const end = () => {
      clearTimeout(step);
      clearTimeout(cap);
      doc.defaultView?.removeEventListener('load', watch);
      signal.removeEventListener('abort', stop);
    };
    const finish = () => {
      end();
      settled = true;
      resolve();
    };
    const stop = () => {
      end();
      reject(abortError(signal));
    };
    const check = (due: number) => {
      const now = performance.now();
      if (now - due > lateMs) quietSince = now;
      if (now - quietSince >= quietMs) finish();
      else step = setTimeout(() => check(now + stepMs), stepMs);
    };
    function watch() {
      quietSince = performance.now();
      check(quietSince);
    }
    const cap = setTimeout(finish, longestMs);
    signal.addEventListener('abort', stop, { once: true });
    if (doc.readyState === 'complete') watch();
    else doc.defaultView?.addEventListener('load', watch, { once: true });
  });
}

/** The checker's binary, fetched on the first load and kept for the page's life; a failed fetch is tried again. */
let keptBinary: { url: string; bytes: Promise<ArrayBuffer> } | null = null;

/** A copy of the binary at `url`, to hand over to a worker. */
export async function binaryCopy(url: string, fetchBytes: (url: string) => Promise<ArrayBuffer> = fetchInParts): Promise<ArrayBuffer> {
  if (!keptBinary || keptBinary.url !== url) {
    const kept = { url, bytes: fetchBytes(url) };
    keptBinary = kept;
    kept.bytes.catch(() => {
      if (keptBinary === kept) keptBinary = null;
    });
  }
  return (await keptBinary.bytes).slice(0);
}

/** A checker in a worker of its own, set up from a copy of the kept binary. */
async function loadWorkerChecker(signal: AbortSignal): Promise<WorkerChecker> {
  const [{ slimBinary }, { default: SpellingWorker }] = await Promise.all([
    import('harper.js/slimBinary'),
    import('./harperWorker?worker&inline'),
  ]);
  if (signal.aborted) throw abortError(signal);

  const checker = createWorkerChecker(new SpellingWorker({ name: 'proofreading' }));
  const stop = () => checker.dispose();
  signal.addEventListener('abort', stop, { once: true });
  try {
    const url = String(slimBinary.url);
    await checker.init(url, await binaryCopy(url));
  } catch (error) {
    checker.dispose();
    throw signal.aborted ? abortError(signal) : error;
  } finally {
    signal.removeEventListener('abort', stop);
  }
  return checker;
}

export const loadHarperChecker: CheckerLoader = async (signal) => {
  await pageSettled(signal);
  return createRenewingChecker(await loadWorkerChecker(signal), loadWorkerChecker);
};
