// Messages between the page and the spelling worker.

import type { CheckResult } from './checker';

export type WorkerRequest =
  | { id: number; op: 'init'; binaryUrl: string }
  | { id: number; op: 'addWords'; words: string[] }
  | { id: number; op: 'check'; text: string };

export type WorkerReply =
  | { id: number; ok: true; results?: CheckResult[] }
  | { id: number; ok: false; error: string };
