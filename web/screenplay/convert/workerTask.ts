// One piece of long work run in a worker of its own, so the page keeps answering while it runs.
// The page sends one request and gets one result; on the way the worker may ask the page
// questions (for files only the page can fetch). The worker is ended when the work is done.

/** An error thrown in the worker, as it crosses back to the page. */
export interface WorkerFault {
  name: string;
  message: string;
  code?: string;
  plainText?: string;
}

/** Page to worker. */
export type ToWorker<Request, Answer> =
  | { type: 'run'; request: Request }
  | { type: 'answer'; id: number; answer: Answer };

/** Worker to page. */
export type FromWorker<Result, Question> =
  | { type: 'ready' }
  | { type: 'done'; result: Result }
  | { type: 'failed'; fault: WorkerFault }
  | { type: 'ask'; id: number; question: Question };

/** What the page needs of a worker; the platform's `Worker` fits. */
export interface TaskWorker {
  postMessage(message: unknown, transfer?: Transferable[]): void;
  addEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
  addEventListener(type: 'error' | 'messageerror', listener: (event: Event) => void): void;
  terminate(): void;
}

/** The work failed inside the worker with an error of its own. */
export class WorkerTaskError extends Error {
  readonly fault: WorkerFault;

  constructor(fault: WorkerFault) {
    super(fault.message);
    this.name = 'WorkerTaskError';
    this.fault = fault;
  }
}

/** The worker itself failed: it could not start (`started` false), or stopped before it answered. */
export class WorkerStoppedError extends Error {
  readonly started: boolean;

  constructor(started: boolean, detail: string) {
    super(started ? `The worker stopped: ${detail}` : `The worker could not start: ${detail}`);
    this.name = 'WorkerStoppedError';
    this.started = started;
  }
}

export interface WorkerTaskOptions<Question, Answer> {
  /** Buffers handed over to the worker rather than copied. */
  transfer?: Transferable[];
  /** Answers the worker's questions, with the buffers to hand over. */
  answer?(question: Question): Promise<{ answer: Answer; transfer?: Transferable[] }>;
}

function describeEvent(event: Event): string {
  const message = (event as ErrorEvent).message;
  return typeof message === 'string' && message !== '' ? message : event.type;
}

/** Sends the request to a fresh worker and settles with its one result; the worker is ended either way. */
export function runWorkerTask<Request, Result, Question = never, Answer = never>(
  worker: TaskWorker,
  request: Request,
  options: WorkerTaskOptions<Question, Answer> = {},
): Promise<Result> {
  return new Promise<Result>((resolve, reject) => {
    let started = false;
    let settled = false;
    const settle = (finish: () => void) => {
      if (settled) return;
      settled = true;
      worker.terminate();
      finish();
    };
    const post = (message: ToWorker<Request, Answer>, transfer: Transferable[] = []) => worker.postMessage(message, transfer);

    worker.addEventListener('message', (event: MessageEvent) => {
      const message = event.data as FromWorker<Result, Question>;
      switch (message.type) {
        case 'ready':
          started = true;
          return;
        case 'done':
          settle(() => resolve(message.result));
          return;
        case 'failed':
          settle(() => reject(new WorkerTaskError(message.fault)));
          return;
        case 'ask':
          if (!options.answer) {
            settle(() => reject(new WorkerStoppedError(true, 'it asked a question no one answers')));
            return;
          }
          options.answer(message.question).then(
            ({ answer, transfer }) => {
              if (!settled) post({ type: 'answer', id: message.id, answer }, transfer);
            },
            (error: unknown) => settle(() => reject(error)),
          );
      }
    });
    worker.addEventListener('error', (event: Event) => {
      // Keeps the engine from reporting it again as the page's own uncaught error.
      event.preventDefault();
      settle(() => reject(new WorkerStoppedError(started, describeEvent(event))));
    });
    worker.addEventListener('messageerror', (event: Event) =>
      settle(() => reject(new WorkerStoppedError(started, describeEvent(event)))),
    );
    try {
      post({ type: 'run', request }, options.transfer);
    } catch (error) {
      settle(() => reject(new WorkerStoppedError(started, error instanceof Error ? error.message : String(error))));
    }
  });
}

/** The worker's side of the one scope it runs in; the platform's worker scope fits. */
export interface TaskScope {
  postMessage(message: unknown, transfer?: Transferable[]): void;
  addEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
}

/** Asks the page, handing it `transfer` rather than copying it. */
export type AskPage<Question, Answer> = (question: Question, transfer?: Transferable[]) => Promise<Answer>;

/** The work a worker does for one request: its result, with the buffers to hand back. */
export type WorkerWork<Request, Result, Question = never, Answer = never> = (
  request: Request,
  ask: AskPage<Question, Answer>,
) => Promise<{ result: Result; transfer?: Transferable[] }>;

/** Serves `work` when this code runs as a worker; elsewhere (tests, tools) it only defines it. */
export function serveWhenWorker<Request, Result, Question, Answer>(work: WorkerWork<Request, Result, Question, Answer>): void {
  const scope = globalThis as { WorkerGlobalScope?: abstract new () => unknown };
  if (scope.WorkerGlobalScope !== undefined && globalThis instanceof scope.WorkerGlobalScope) {
    serveWorkerTask(globalThis as unknown as TaskScope, work);
  }
}

export function faultOf(error: unknown): WorkerFault {
  if (!(error instanceof Error)) return { name: 'Error', message: String(error) };
  const fault: WorkerFault = { name: error.name, message: error.message };
  const { code, plainText } = error as { code?: unknown; plainText?: unknown };
  if (typeof code === 'string') fault.code = code;
  if (typeof plainText === 'string') fault.plainText = plainText;
  return fault;
}

/**
 * Serves requests in the worker: each one's result (with the buffers to hand back) or its error
 * goes back to the page. Tells the page it is ready once its code has loaded.
 */
export function serveWorkerTask<Request, Result, Question = never, Answer = never>(
  scope: TaskScope,
  work: WorkerWork<Request, Result, Question, Answer>,
): void {
  const waiting = new Map<number, (answer: Answer) => void>();
  let nextQuestion = 0;
  const ask: AskPage<Question, Answer> = (question, transfer = []) =>
    new Promise<Answer>((resolve) => {
      const id = nextQuestion++;
      waiting.set(id, resolve);
      scope.postMessage({ type: 'ask', id, question } satisfies FromWorker<Result, Question>, transfer);
    });

  scope.addEventListener('message', (event: MessageEvent) => {
    const message = event.data as ToWorker<Request, Answer>;
    if (message.type === 'answer') {
      const resolve = waiting.get(message.id);
      waiting.delete(message.id);
      resolve?.(message.answer);
      return;
    }
    work(message.request, ask).then(
      ({ result, transfer = [] }) => scope.postMessage({ type: 'done', result } satisfies FromWorker<Result, Question>, transfer),
      (error: unknown) => scope.postMessage({ type: 'failed', fault: faultOf(error) } satisfies FromWorker<Result, Question>),
    );
  });
  scope.postMessage({ type: 'ready' } satisfies FromWorker<Result, Question>);
}
