// Messages between the page and the spelling worker.

import type { CheckResult } from './checker';

export type WorkerRequest =
  /** `binary`: the bytes at `binaryUrl`, handed over so that the worker need not fetch them. */
  | { id: number; op: 'init'; binaryUrl: string; binary?: ArrayBuffer }
  | { id: number; op: 'addWords'; words: string[] }
  | { id: number; op: 'check'; text: string };

/**
 * `memoryBytes`: the checker's WebAssembly memory after the request, when the worker can tell. It
 * only ever grows, with the work the checker has done, and is given back only with the worker.
 */
export type WorkerReply =
  | { id: number; ok: true; results?: CheckResult[]; memoryBytes?: number }
  | { id: number; ok: false; error: string; memoryBytes?: number };
