// Runs the script's derivation (parse, page figures, cast, the read view's pages) away from the
// page's main thread when a worker is at hand, in place otherwise. The newest text wins: work for
// a text that has moved on is dropped, and the worker that was busy with it is ended. Tokens made
// in the worker stay there: the page holds a handle to them.

import { startWorkerFrom } from './convert/workerScript';
import { ReplyGatherer, type DerivationReply, type DerivationRequest, type ShownFigures } from './derivationProtocol';
import derivationWorkerUrl from './derivationWorker?worker&url';
import { paginate } from './pages/paginate';
import type { PageLayout } from './pages/pageTypes';
import { deriveScript, parseScript, readViewLayout } from './scriptDerivation';
import type { PreviewLayoutFunction } from './previewTypes';
import type { ScriptToken } from './tokenTypes';

export type Cancel = () => void;

/** Lays out the read view's pages of one token list; `done` is called once, unless cancelled. */
export type ReadLayoutSource = (done: (layout: PageLayout) => void) => Cancel;

/** Tokens kept by the worker that made them; each handle stands for one parse. */
export interface HeldTokens {
  /** Has the worker lay out the read view's pages of these tokens. */
  readonly readLayout: ReadLayoutSource;
}

/** The tokens of one parse as the page holds them: the list itself, or a handle to the worker's. */
export type ScriptTokens = readonly ScriptToken[] | HeldTokens;

/** A derivation as the page holds it. */
export interface ShownScript extends ShownFigures {
  tokens: ScriptTokens;
}

export function isTokenList(tokens: ScriptTokens): tokens is readonly ScriptToken[] {
  return Array.isArray(tokens);
}

/** How the read view's pages of `tokens` are laid out away from the main thread, when they can be. */
export function readLayoutSource(tokens: ScriptTokens): ReadLayoutSource | undefined {
  return isTokenList(tokens) ? undefined : tokens.readLayout;
}

export interface ScriptDeriver {
  /** Derives `text`; `done` is called once, unless cancelled first. */
  derive(text: string, done: (derived: ShownScript) => void): Cancel;
  /** Ends any worker; a later call starts a new one. */
  dispose(): void;
}

/** Derives at once, on the caller's thread: `done` is called before `derive` returns. */
export function inPlaceDeriver(layout: PreviewLayoutFunction = paginate): ScriptDeriver {
  return {
    derive(text, done) {
      done(deriveScript(text, layout));
      return () => {};
    },
    dispose() {},
  };
}

/** The part of a worker the deriver uses. */
export interface DerivationWorker {
  postMessage(request: DerivationRequest): void;
  onmessage: ((event: { data: DerivationReply }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  terminate(): void;
}

type Outcome = { figures: ShownFigures } | { layout: PageLayout } | { failed: string };

interface Job {
  id: number;
  request: DerivationRequest;
  gatherer: ReplyGatherer;
  finish: (outcome: Outcome) => void;
}

export class WorkerDeriver implements ScriptDeriver {
  private worker: Promise<DerivationWorker | null> | null = null;
  private running: Job | null = null;
  private waiting: Job | null = null;
  private nextId = 1;

  constructor(private readonly startWorker: () => Promise<DerivationWorker>) {}

  derive(text: string, done: (derived: ShownScript) => void): Cancel {
    // Whatever was under way belongs to an older text.
    this.waiting = null;
    this.dropRunning();
    return this.submit({ kind: 'derive', id: 0, text }, (outcome) => {
      if ('figures' in outcome) done({ ...outcome.figures, tokens: { readLayout: (laidOut) => this.layout(text, laidOut) } });
      else done(deriveScript(text));
    });
  }

  dispose(): void {
    this.running = null;
    this.waiting = null;
    this.endWorker();
  }

  private layout(text: string, done: (layout: PageLayout) => void): Cancel {
    // A derivation under way goes first: its text is newer, and the view will want its pages.
    if (this.running?.request.kind === 'layout') this.dropRunning();
    return this.submit({ kind: 'layout', id: 0, text }, (outcome) =>
      done('layout' in outcome ? outcome.layout : readViewLayout(parseScript(text).tokens)),
    );
  }

  private submit(request: DerivationRequest, finish: (outcome: Outcome) => void): Cancel {
    const job: Job = { id: this.nextId++, request, gatherer: new ReplyGatherer(), finish };
    if (this.running) this.waiting = job;
    else this.start(job);
    return () => {
      if (this.waiting === job) this.waiting = null;
      if (this.running !== job) return;
      this.running = null;
      this.endWorker();
      this.startWaiting();
    };
  }

  private start(job: Job): void {
    this.running = job;
    void this.workerReady().then((worker) => {
      if (this.running !== job) return;
      if (worker) worker.postMessage({ ...job.request, id: job.id });
      else this.settle(job, { failed: 'no worker' });
    });
  }

  private startWaiting(): void {
    const next = this.waiting;
    this.waiting = null;
    if (next) this.start(next);
  }

  private settle(job: Job, outcome: Outcome): void {
    if (this.running !== job) return;
    this.running = null;
    job.finish(outcome);
    this.startWaiting();
  }

  private workerReady(): Promise<DerivationWorker | null> {
    if (this.worker) return this.worker;
    const ready = this.startWorker().then(
      (worker) => {
        worker.onmessage = ({ data }) => {
          const job = this.running;
          if (!job || data.id !== job.id || this.worker !== ready) return;
          const outcome = job.gatherer.take(data);
          if (outcome) this.settle(job, outcome);
        };
        worker.onerror = (event) => {
          if (this.worker !== ready) return;
          console.error('The script worker failed; working in the page instead', event);
          const job = this.running;
          this.endWorker();
          if (job) this.settle(job, { failed: 'worker failed' });
        };
        return worker;
      },
      (error: unknown) => {
        console.error('The script worker did not start; working in the page instead', error);
        return null;
      },
    );
    this.worker = ready;
    return ready;
  }

  /** Drops the job under way without an answer, and the worker busy with it. */
  private dropRunning(): void {
    if (!this.running) return;
    this.running = null;
    this.endWorker();
  }

  private endWorker(): void {
    const ending = this.worker;
    this.worker = null;
    void ending?.then((worker) => worker?.terminate());
  }
}

/** In this program's windows, the worker; where there is none (the test runner), in place. */
export function createScriptDeriver(layout: PreviewLayoutFunction = paginate): ScriptDeriver {
  if (layout !== paginate || typeof Worker === 'undefined') return inPlaceDeriver(layout);
  return new WorkerDeriver(async () => (await startWorkerFrom(derivationWorkerUrl, 'script')) as unknown as DerivationWorker);
}
