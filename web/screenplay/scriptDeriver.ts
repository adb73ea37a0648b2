// Runs the script's derivation (parse, page figures, cast, the read view's pages) away from the
// page's main thread when a worker is at hand, in place otherwise. The newest text wins: work for
// a text that has moved on is dropped. The page holds the tokens packed (a handle the read view
// lays its pages out through) and never as objects; the worker keeps nothing. A worker busy with
// a long script's job when it is dropped is ended, as such a parse takes long; one busy with an
// ordinary script finishes it, its answer let pass. A worker is ended as soon as it has finished a
// long script's job, as its heap is then over a gigabyte, and any other soon after it goes idle,
// as its heap is some 15 MB of the page's memory at rest. Either way no two long jobs' heaps are
// ever held at once. A long text is handed over a piece a task, read from the editor's own text, so the page
// never makes it one string for the worker, and a long scene list that comes back is unpacked a
// slice a task.
import { startWorkerFrom } from './convert/workerScript';
import type { ParsedSource } from './convert/scriptSource';
import { ReplyGatherer, copyTokensInSteps, tokenTransferables, unpackFiguresInSteps, type DerivationReply, type DerivationRequest, type GatheredReply, type ShownFigures } from './derivationProtocol';
import derivationWorkerUrl from './derivationWorker?worker&url';
import { paginate } from './pages/paginate';
import type { ReadPages } from './pages/pageTypes';
import { sheetMarks, type SheetMarks } from './pages/readViewModel';
import { unpackTokens, type PackedTokens } from './packedTokens';
import { deriveScript, parseScript, readViewLayout } from './scriptDerivation';
import { contentReader, contentString, sameContent, type TextContent } from './textSource';
import type { PreviewLayoutFunction } from './previewTypes';
import type { ScriptToken } from './tokenTypes';

export type Cancel = () => void;

/** The read view's pages and what their sheets carry. */
export type ReadLayoutDone = (layout: ReadPages, marks: SheetMarks) => void;

/** Lays out the read view's pages of one token list; `done` is called once, unless cancelled. */
export type ReadLayoutSource = (done: ReadLayoutDone) => Cancel;

/** The tokens of one parse, packed; the handle has a worker lay out their read view's pages. */
export interface HeldTokens {
  readonly readLayout: ReadLayoutSource;
  /**
   * A copy of the packed tokens and the parse's error, for an export's worker to keep, when they are
   * the parse of `content`; null when the text has moved on or they never came.
   */
  readonly parseOf?: (content: TextContent) => Promise<ParsedSource | null>;
  /**
   * The packed tokens themselves, lent until handed back, when they are the parse of `content`;
   * null when the text has moved on or they never came.
   */
  readonly lendOf?: (content: TextContent) => Promise<TokenLoan | null>;
}

/** The tokens of one parse as the page holds them: the list itself, or a handle to the packed ones. */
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
  /** Derives `content`; `done` is called once, unless cancelled first. */
  derive(content: TextContent, done: (derived: ShownScript) => void): Cancel;
  /** Ends any worker; a later call starts a new one. */
  dispose(): void;
}

/** Derives at once, on the caller's thread: `done` is called before `derive` returns. */
export function inPlaceDeriver(layout: PreviewLayoutFunction = paginate): ScriptDeriver {
  return {
    derive(content, done) {
      done(deriveScript(contentString(content), layout));
      return () => {};
    },
    dispose() {},
  };
}

/** The part of a worker the deriver uses. */
export interface DerivationWorker {
  postMessage(request: DerivationRequest, transfer?: Transferable[]): void;
  onmessage: ((event: { data: DerivationReply }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  terminate(): void;
}

/** A job's answer; `dropped` when it was given up (cancelled, or a newer text came first). */
type Outcome = GatheredReply | { dropped: true };

/**
 * The packed tokens of one derivation, which follow its figures; lost when the job ended without
 * them. A long script's are lent to the derivation's worker for a layout, and an export's worker
 * borrows them for its file, rather than have the page copy them: they are away until handed back,
 * and lost if the borrower ends first. One borrower at a time; whoever asks meanwhile waits.
 */
class TokensToCome {
  /** The parse's error, known once its figures are. */
  error: string | null = null;
  private state: { tokens: PackedTokens } | 'pending' | { lentTo: object } | 'lost' = 'pending';
  private readonly waiting = new Set<() => void>();

  arrive(tokens: PackedTokens): void {
    this.settle({ tokens });
  }

  /** The tokens to come never come; or, with `from`, they went with that borrower. */
  lose(from?: object): void {
    if (from === undefined ? this.state === 'pending' : this.isLentTo(from)) this.settle('lost');
  }

  /** The tokens when they are here (neither to come, nor away, nor lost). */
  get home(): PackedTokens | null {
    return typeof this.state === 'object' && 'tokens' in this.state ? this.state.tokens : null;
  }

  /** Marks the tokens away with `to`, when they are here; answers them, or null. */
  lend(to: object): PackedTokens | null {
    const tokens = this.home;
    if (tokens) this.state = { lentTo: to };
    return tokens;
  }

  giveBack(from: object, tokens: PackedTokens): void {
    if (this.isLentTo(from)) this.settle({ tokens });
  }

  get isLent(): boolean {
    return typeof this.state === 'object' && 'lentTo' in this.state;
  }

  /** Calls `use` with the tokens, or null when they will not come, once they are here or lost. */
  when(use: (tokens: PackedTokens | null) => void): Cancel {
    const call = () => use(this.home);
    if (this.state !== 'pending' && !this.isLent) {
      call();
      return () => {};
    }
    this.waiting.add(call);
    return () => this.waiting.delete(call);
  }

  private isLentTo(borrower: object): boolean {
    return typeof this.state === 'object' && 'lentTo' in this.state && this.state.lentTo === borrower;
  }

  private settle(state: { tokens: PackedTokens } | 'lost'): void {
    this.state = state;
    const calls = [...this.waiting];
    this.waiting.clear();
    // A waiter that lends them out sends the rest back to waiting for their return.
    for (const call of calls) {
      if (this.isLent) this.waiting.add(call);
      else call();
    }
  }
}

/**
 * Packed tokens lent to an export's worker, which copies them on its own thread and hands them
 * back: a copy made on the page's thread held it over 100 ms at 16 MiB.
 */
export interface TokenLoan extends ParsedSource {
  /** Hands the tokens back; null when they went with the borrower (the worker ended first). Only the first hand-back counts. */
  giveBack(tokens: PackedTokens | null): void;
  /** The borrower is done: tokens not handed back are given back if still here (never handed over), else lost. */
  end(): void;
}

/** Whether packed tokens of `count` tokens and `chars` characters are still here, not handed over. */
function stillHere(tokens: PackedTokens, count: number, chars: number): boolean {
  return tokens.shapeOf.length === count && tokens.strings.length === chars;
}

/** The tokens lent once they are in (and home, when lent to another); null if they never come. */
function loanOf(tokens: TokensToCome): Promise<TokenLoan | null> {
  return new Promise((resolve) =>
    tokens.when((packed) => {
      const borrower = {};
      if (!packed || !tokens.lend(borrower)) return resolve(null);
      let returned = false;
      const giveBack = (back: PackedTokens | null) => {
        if (returned) return;
        returned = true;
        if (back) tokens.giveBack(borrower, back);
        else tokens.lose(borrower);
      };
      const [count, chars] = [packed.shapeOf.length, packed.strings.length];
      resolve({
        tokens: packed,
        error: tokens.error,
        giveBack,
        end: () => giveBack(stillHere(packed, count, chars) ? packed : null),
      });
    }),
  );
}

/** How long an idle worker is kept for the next request before it is ended. */
export const WORKER_IDLE_MS = 1000;

/** From this length on (in characters) a script is long: a worker busy with it is ended when its job is dropped. */
export const LONG_SCRIPT_CHARS = 1 << 20;

/**
 * Texts are handed to the worker in pieces of this many characters, a piece a task: reading a piece
 * from the editor's text and copying it into the message took 50–130 ms a task at twice this size
 * on a busy machine (16 MiB script).
 */
export const TEXT_PIECE_CHARS = 1 << 16;

/**
 * Scenes of a reply made into the page's objects a task: 2,000 a task took up to 100 ms on a busy
 * machine (24,000 scenes); a smaller slice costs only more tasks, some 50 at that size.
 */
export const SCENES_PER_TASK = 500;

/**
 * How long an export of a long text its shown parse is behind waits for that text's parse to be
 * asked for (it follows a pause in the writing of two seconds). Exported straight after typing, a
 * 16 MiB script was parsed twice at once, in the export's worker and in this one: the page's
 * process then held two heaps of a gigabyte and, once one ended, 15,000 mappings for the engine's
 * memory check to read.
 */
export const COMING_PARSE_WAIT_MS = 3000;

/** What a job asks of the worker: its text is read into pieces only as they are sent. */
type JobRequest =
  | { kind: 'derive'; content: TextContent }
  | { kind: 'layout'; content: TextContent }
  | { kind: 'layout'; tokens: PackedTokens };

function sizeOf(request: JobRequest): number {
  return 'content' in request ? request.content.length : request.tokens.strings.length;
}

interface Job {
  id: number;
  request: JobRequest;
  /** The request's size, kept: lent tokens leave the request empty. */
  size: number;
  /** Whose tokens a layout reads, taken when it is sent: lent rather than copied when long. */
  lender?: TokensToCome;
  /** The text a layout reads instead when its tokens are lost before it is sent. */
  content?: TextContent;
  /** A derivation's tokens to come, for an export that asks for them while it is under way. */
  tokens?: TokensToCome;
  gatherer: ReplyGatherer;
  finish: (outcome: Outcome) => void;
  /** Whether the whole request has reached the worker, which is then busy with it. */
  posted?: boolean;
  /** A derivation whose figures are shown, packing its tokens. */
  figuresShown?: boolean;
  /** Replies that came while the derivation's figures were being unpacked, in their order. */
  heldReplies?: DerivationReply[];
}

/**
 * The handle to one derivation's tokens. Made here, away from `derive`, so it holds the tokens and
 * their text and not the caller's `done`: a handle kept by the page must not keep the caller's
 * state of that time, which holds the handle before it, and so on back to the first.
 */
function holdTokens(deriver: WorkerDeriver, tokens: TokensToCome, content: TextContent): HeldTokens {
  // A text the shown parse is behind: the parse of it under way, or about to be asked for.
  const tokensOf = (current: TextContent) => (sameContent(content, current) ? Promise.resolve(tokens) : deriver.tokensToCome(current));
  return {
    readLayout: (laidOut) => deriver.readLayout(tokens, content, laidOut),
    parseOf: (current) => tokensOf(current).then((of) => of && copyOfTokens(of)),
    lendOf: (current) => tokensOf(current).then((of) => of && loanOf(of)),
  };
}

/** Times a copy is begun again after the tokens were lent away while it was made. */
const COPY_ATTEMPTS = 3;

/** A copy of the tokens once they are in (and home, when lent); null if they never come. */
async function copyOfTokens(tokens: TokensToCome): Promise<ParsedSource | null> {
  for (let attempt = 0; attempt < COPY_ATTEMPTS; attempt++) {
    const packed = await new Promise<PackedTokens | null>((resolve) => tokens.when(resolve));
    if (!packed) return null;
    const copy = await copyTokensInSteps(packed);
    if (copy) return { tokens: copy, error: tokens.error };
  }
  return null;
}

export class WorkerDeriver implements ScriptDeriver {
  private worker: Promise<DerivationWorker | null> | null = null;
  private running: Job | null = null;
  private waiting: Job | null = null;
  private nextId = 1;
  private idleTimer: ReturnType<typeof setTimeout> | null = null;
  /** The last worker's end: a new worker is started only once the one before is ended. */
  private lastEnded: Promise<void> = Promise.resolve();
  /** Exports waiting for the parse of their text to be asked for. */
  private readonly awaitingParse = new Set<{ content: TextContent; take(tokens: TokensToCome | null): void }>();

  constructor(
    private readonly startWorker: () => Promise<DerivationWorker>,
    private readonly idleMs = WORKER_IDLE_MS,
    private readonly longChars = LONG_SCRIPT_CHARS,
    private readonly pieceChars = TEXT_PIECE_CHARS,
    private readonly scenesPerStep = SCENES_PER_TASK,
    private readonly comingParseWaitMs = COMING_PARSE_WAIT_MS,
  ) {}

  /**
   * The tokens of the derivation of `content`, a long text: the one under way, or the next one asked
   * for within the wait; null when another text's comes first or none comes.
   */
  tokensToCome(content: TextContent): Promise<TokensToCome | null> {
    if (content.length < this.longChars) return Promise.resolve(null);
    for (const job of [this.running, this.waiting]) {
      if (job?.tokens && job.request.kind === 'derive' && sameContent(job.request.content, content)) return Promise.resolve(job.tokens);
    }
    return new Promise((resolve) => {
      const coming = {
        content,
        take: (tokens: TokensToCome | null) => {
          clearTimeout(timer);
          this.awaitingParse.delete(coming);
          resolve(tokens);
        },
      };
      const timer = setTimeout(() => coming.take(null), this.comingParseWaitMs);
      this.awaitingParse.add(coming);
    });
  }

  derive(content: TextContent, done: (derived: ShownScript) => void): Cancel {
    // Whatever was under way belongs to an older text.
    const waiting = this.waiting;
    this.waiting = null;
    waiting?.finish({ dropped: true });
    // A derivation already shown is let finish: its tokens are on their way, and soon.
    if (!this.running?.figuresShown) this.dropRunning();
    const tokens = new TokensToCome();
    for (const coming of [...this.awaitingParse]) coming.take(sameContent(coming.content, content) ? tokens : null);
    const heldTokens = holdTokens(this, tokens, content);
    let shown = false;
    return this.submit(
      { kind: 'derive', content },
      (outcome) => {
        if ('figures' in outcome) {
          shown = true;
          tokens.error = outcome.figures.error;
          done({ ...outcome.figures, tokens: heldTokens });
        } else if ('tokens' in outcome) tokens.arrive(outcome.tokens);
        else {
          // Dropped or failed: its tokens never come, and an export waiting for them reads the text.
          tokens.lose();
          if (!shown && !('dropped' in outcome)) done(deriveScript(contentString(content)));
        }
      },
      undefined,
      undefined,
      tokens,
    );
  }

  dispose(): void {
    for (const coming of [...this.awaitingParse]) coming.take(null);
    const jobs = [this.running, this.waiting];
    this.running = null;
    this.waiting = null;
    for (const job of jobs) job?.finish({ dropped: true });
    this.endWorker();
  }

  /** The read view's pages of a derivation: from its tokens once they are in, from its text if they never come. */
  readLayout(tokens: TokensToCome, content: TextContent, done: ReadLayoutDone): Cancel {
    let cancelLayout: Cancel | null = null;
    const stopWaiting = tokens.when((packed) => {
      cancelLayout = this.layout(packed ? { tokens: packed } : { content }, done, { tokens, content });
    });
    return () => {
      stopWaiting();
      cancelLayout?.();
    };
  }

  private layout(
    source: { tokens: PackedTokens } | { content: TextContent },
    done: ReadLayoutDone,
    held: { tokens: TokensToCome; content: TextContent },
  ): Cancel {
    // A derivation under way goes first: its text is newer, and the view will want its pages.
    if (this.running?.request.kind === 'layout') this.dropRunning();
    const lender = 'tokens' in source ? held.tokens : undefined;
    return this.submit(
      { kind: 'layout', ...source },
      (outcome) => {
        if ('layout' in outcome) return done(outcome.layout, outcome.marks);
        if ('dropped' in outcome) return;
        // The worker failed or never started: laid out here, from the tokens if they are home.
        const home = lender?.home ?? null;
        const tokens = home ? unpackTokens(home) : parseScript(contentString(held.content)).tokens;
        const layout = readViewLayout(tokens);
        done({ pages: layout.pages, pageCount: layout.pageCount }, sheetMarks(layout));
      },
      lender,
      held.content,
    );
  }

  private submit(
    request: JobRequest,
    finish: (outcome: Outcome) => void,
    lender?: TokensToCome,
    content?: TextContent,
    tokens?: TokensToCome,
  ): Cancel {
    this.stopIdleTimer();
    const job: Job = {
      id: this.nextId++,
      request,
      size: sizeOf(request),
      lender,
      content,
      tokens,
      gatherer: new ReplyGatherer(),
      // Tokens lent to the job and not back by its end went with its worker: the next layout reads the text.
      finish: (outcome) => {
        job.lender?.lose(job);
        finish(outcome);
      },
    };
    if (this.running) this.waiting = job;
    else this.start(job);
    return () => {
      if (this.waiting === job) {
        this.waiting = null;
        job.finish({ dropped: true });
      }
      if (this.running !== job) return;
      this.running = null;
      job.finish({ dropped: true });
      this.leaveBusyWorker(job);
      this.startWaiting();
    };
  }

  private start(job: Job): void {
    this.running = job;
    const ready = this.workerReady();
    void ready.then((worker) => {
      if (this.running !== job) return;
      if (worker) this.post(job, worker, ready);
      else this.settle(job, { failed: 'no worker' });
    });
  }

  /**
   * Sends the job's request, its text a piece a task, each piece read from the text as it goes:
   * no task makes or copies more than a piece. Stops when the job is dropped or the worker ended.
   */
  private post(job: Job, worker: DerivationWorker, ready: Promise<DerivationWorker | null>): void {
    const { request } = job;
    if (!('content' in request)) {
      // Taken now: an export may have borrowed them since the job was asked for.
      const lender = job.lender;
      const long = job.size >= this.longChars;
      const tokens = lender ? (long ? lender.lend(job) : lender.home) : request.tokens;
      if (!tokens) {
        // Away with an export: sent once they are back, or the text if they never come back.
        lender?.when((back) => {
          if (this.running !== job || this.worker !== ready) return;
          if (back) job.request = { kind: 'layout', tokens: back };
          else {
            job.request = { kind: 'layout', content: job.content ?? '' };
            job.lender = undefined;
          }
          this.post(job, worker, ready);
        });
        return;
      }
      // A long script's tokens are handed over, not copied, and come back before its pages.
      if (lender && long) worker.postMessage({ kind: 'layout', tokens, id: job.id, lent: true }, tokenTransferables(tokens));
      else worker.postMessage({ kind: 'layout', tokens, id: job.id });
      job.posted = true;
      return;
    }
    const reader = contentReader(request.content);
    const send = (from: number) => {
      if (this.running !== job || this.worker !== ready) return;
      const to = Math.min(reader.length, from + this.pieceChars);
      const text = reader.slice(from, to);
      if (to < reader.length) {
        worker.postMessage({ kind: 'piece', id: job.id, text });
        setTimeout(() => send(to), 0);
        return;
      }
      worker.postMessage(request.kind === 'derive' ? { kind: 'derive', id: job.id, text } : { kind: 'layout', id: job.id, text });
      job.posted = true;
    };
    send(0);
  }

  private startWaiting(): void {
    const next = this.waiting;
    this.waiting = null;
    if (next) this.start(next);
    else this.endWhenIdle();
  }

  /** Ends the worker once nothing has been asked of it for a while. */
  private endWhenIdle(): void {
    this.stopIdleTimer();
    if (this.running || this.waiting || !this.worker) return;
    this.idleTimer = setTimeout(() => {
      this.idleTimer = null;
      if (!this.running && !this.waiting) this.endWorker();
    }, this.idleMs);
  }

  private stopIdleTimer(): void {
    if (this.idleTimer !== null) clearTimeout(this.idleTimer);
    this.idleTimer = null;
  }

  private settle(job: Job, outcome: Outcome): void {
    if (this.running !== job) return;
    this.running = null;
    // A worker that went through a long script holds a heap the size of that work until it next
    // collects: it is ended at once, so the next job never grows on top of it.
    if (job.size >= this.longChars) this.endWorker();
    // The next job starts first: what the answer asks for next waits behind it.
    this.startWaiting();
    job.finish(outcome);
  }

  private workerReady(): Promise<DerivationWorker | null> {
    if (this.worker) return this.worker;
    const ready = this.lastEnded.then(() => this.startWorker()).then(
      (worker) => {
        worker.onmessage = ({ data }) => {
          const job = this.running;
          if (!job || data.id !== job.id || this.worker !== ready) return;
          this.receive(job, data, ready);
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

  /**
   * Takes one reply of the job under way. A derivation's figures are unpacked a slice of scenes a
   * task and then shown at once; its later replies wait for them. The job goes on until its tokens
   * are in.
   */
  private receive(job: Job, reply: DerivationReply, ready: Promise<DerivationWorker | null>): void {
    if (job.heldReplies) {
      job.heldReplies.push(reply);
      return;
    }
    if (reply.kind === 'derived') {
      const { kind: _kind, id: _id, ...packed } = reply;
      job.heldReplies = [];
      unpackFiguresInSteps(
        packed,
        () => this.running === job && this.worker === ready,
        (figures) => {
          const held = job.heldReplies ?? [];
          job.heldReplies = undefined;
          job.figuresShown = true;
          job.finish({ figures });
          for (const next of held) if (this.running === job && this.worker === ready) this.receive(job, next, ready);
        },
        this.scenesPerStep,
      );
      return;
    }
    if (reply.kind === 'tokensBack') {
      job.lender?.giveBack(job, reply.tokens);
      return;
    }
    const outcome = job.gatherer.take(reply);
    if (outcome) this.settle(job, outcome);
  }

  /** Drops the job under way without an answer. */
  private dropRunning(): void {
    const dropped = this.running;
    if (!dropped) return;
    this.running = null;
    dropped.finish({ dropped: true });
    this.leaveBusyWorker(dropped);
  }

  /**
   * After its job was dropped: a worker busy with a long script is ended, so the next job need not
   * wait for it; an ordinary one soon finishes, its answer is let pass, and the next job follows.
   * A worker still being handed the text is not busy: the next job's pieces replace it.
   */
  private leaveBusyWorker(dropped: Job): void {
    if (dropped.posted && dropped.size >= this.longChars) this.endWorker();
  }

  private endWorker(): void {
    this.stopIdleTimer();
    const ending = this.worker;
    this.worker = null;
    if (ending) this.lastEnded = ending.then((worker) => worker?.terminate());
  }
}

/** In this program's windows, the worker; where there is none (the test runner), in place. */
export function createScriptDeriver(layout: PreviewLayoutFunction = paginate): ScriptDeriver {
  if (layout !== paginate || typeof Worker === 'undefined') return inPlaceDeriver(layout);
  return new WorkerDeriver(async () => (await startWorkerFrom(derivationWorkerUrl, 'script')) as unknown as DerivationWorker);
}
