// A regular expression that can span lines, looked for in the search worker over a copy of the
// editor's text (spanningSearchWork.ts): the panel's own search runs there, and the page only
// checks the match against its own text and selects or replaces it as the panel does. The copy is
// sent once, a piece a step, and then kept: the editor's changes since go before the next search.
// A key typed, a click or a new query drops the search; a worker long at it is ended.

import type { SearchQuery } from '@codemirror/search';
import type { ChangeSet, EditorState, Text } from '@codemirror/state';
import { ViewPlugin, type EditorView } from '@codemirror/view';
import { edgesAt, queryFields, type FromSearchWorker, type ToSearchWorker } from './spanningSearchWork';
import { startWorkerFrom } from '../screenplay/convert/workerScript';
import spanningSearchWorkerUrl from './spanningSearchWorker?worker&url';

/** What the page needs of the worker; the platform's `Worker` fits. */
export interface SearchPort {
  postMessage(message: ToSearchWorker): void;
  addEventListener(type: 'message', listener: (event: MessageEvent<FromSearchWorker>) => void): void;
  addEventListener(type: 'error', listener: (event: Event) => void): void;
  terminate(): void;
}

export interface SpanningSearchOptions {
  start?: () => Promise<SearchPort>;
  /** From this length on the worker looks; a shorter text is left to the panel's command, at once. */
  longChars?: number;
  pieceChars?: number;
}

/** Below this length the panel's own command takes a few milliseconds. */
const LONG_CHARS = 1 << 18;
/** The copy is sent in pieces of this much text, one or more a step. */
const PIECE_CHARS = 1 << 18;
/**
 * Past this many changed places since the copy was sent, a new copy, sent in steps, costs the page
 * less than the edits made into one message (a replace all of a common match has tens of thousands).
 */
const MOST_EDITS = 2000;
/** A worker dropped after this long at a search is ended rather than left to finish it. */
const ABANDON_MS = 200;
/** A worker not asked anything for this long is ended, and its copy with it. */
const IDLE_MS = 60_000;

const startWorker = (): Promise<SearchPort> => startWorkerFrom(spanningSearchWorkerUrl, 'search') as Promise<SearchPort>;

/** How the one asking gives way between the pieces of the copy: false once the search is dropped. */
export interface Stepper {
  due(): boolean;
  pause(): Promise<boolean>;
}

type Request = { type: 'find'; direction: 'next' | 'previous'; curFrom: number; curTo: number; groups: boolean } | { type: 'all' };
type Answer<R extends Request> = Extract<FromSearchWorker, { type: R['type'] extends 'find' ? 'found' : 'all' }>;

interface Waiting {
  resolve(answer: FromSearchWorker | 'dropped' | 'failed'): void;
  stillAsked(state: EditorState): boolean;
  since: number;
}

class SpanningSearch {
  private port: Promise<SearchPort> | null = null;
  /** The editor's text the worker holds once `unsent` is sent; null when it holds none worth keeping. */
  private held: Text | null = null;
  private unsent: ChangeSet[] = [];
  private unsentPlaces = 0;
  private readonly waiting = new Map<number, Waiting>();
  private nextId = 1;
  private idleTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly options: SpanningSearchOptions) {}

  /** Keeps up with the editor's changes, and drops a search no longer asked. */
  update(startDoc: Text, state: EditorState, changes: ChangeSet, docChanged: boolean) {
    if (docChanged && this.held !== null) {
      let places = this.unsentPlaces;
      if (this.held === startDoc) changes.iterChangedRanges(() => places++);
      if (this.held === startDoc && places < MOST_EDITS) {
        this.unsent.push(changes);
        this.unsentPlaces = places;
        this.held = state.doc;
      } else this.forget();
    }
    for (const [id, wait] of this.waiting) {
      if (wait.stillAsked(state)) continue;
      this.waiting.delete(id);
      wait.resolve('dropped');
      if (performance.now() - wait.since > ABANDON_MS) this.end();
    }
  }

  /** The worker's answer to `request` over `state`'s text, or why there is none. */
  async ask<R extends Request>(
    state: EditorState,
    query: SearchQuery,
    request: R,
    steps: Stepper,
    stillAsked: (state: EditorState) => boolean,
  ): Promise<Answer<R> | 'dropped' | 'failed'> {
    this.stopIdleTimer();
    try {
      const port = await this.portOrNull();
      if (!port) return 'failed';
      if (!(await this.sync(port, state.doc, steps))) return 'dropped';
      const id = this.nextId++;
      const head = state.selection.main.head;
      const fields = queryFields(query);
      const answer = new Promise<FromSearchWorker | 'dropped' | 'failed'>((resolve) => {
        this.waiting.set(id, { resolve, stillAsked, since: performance.now() });
      });
      port.postMessage(request.type === 'all' ? { type: 'all', id, query: fields, head } : { ...request, id, query: fields, head });
      const reply = await answer;
      if (reply === 'dropped' || reply === 'failed') return reply;
      // A copy that reads otherwise than the editor's text is sent again next time.
      if (reply.length !== state.doc.length) {
        this.forget();
        return 'failed';
      }
      return reply as Answer<R>;
    } finally {
      this.endWhenIdle();
    }
  }

  /** Forgets the copy: the next search sends the text again. */
  forget() {
    this.held = null;
    this.unsent = [];
    this.unsentPlaces = 0;
  }

  end() {
    const port = this.port;
    this.port = null;
    this.forget();
    for (const wait of this.waiting.values()) wait.resolve('failed');
    this.waiting.clear();
    void port?.then((p) => p.terminate(), () => undefined);
  }

  private portOrNull(): Promise<SearchPort | null> {
    if (!this.port) {
      const port = (this.options.start ?? startWorker)();
      this.port = port;
      port.then(
        (p) => {
          p.addEventListener('message', (event) => {
            const wait = this.waiting.get(event.data.id);
            this.waiting.delete(event.data.id);
            wait?.resolve(event.data);
          });
          p.addEventListener('error', () => {
            if (this.port === port) this.end();
          });
        },
        () => {
          if (this.port === port) this.port = null;
        },
      );
    }
    return this.port.catch(() => null);
  }

  /** Brings the worker's copy to `doc`: the changes since, or the whole text a piece at a time. */
  private async sync(port: SearchPort, doc: Text, steps: Stepper): Promise<boolean> {
    if (this.held === doc) {
      if (this.unsent.length > 0) port.postMessage({ type: 'changes', changes: this.unsent.map((changes) => changes.toJSON()) });
      this.unsent = [];
      this.unsentPlaces = 0;
      return true;
    }
    this.forget();
    const pieceChars = this.options.pieceChars ?? PIECE_CHARS;
    for (let from = 0; ; ) {
      const to = Math.min(doc.length, from + pieceChars);
      port.postMessage({ type: 'piece', text: doc.sliceString(from, to), first: from === 0, last: to === doc.length });
      if (to === doc.length) break;
      from = to;
      if (steps.due() && !(await steps.pause())) return false;
    }
    this.held = doc;
    return true;
  }

  private endWhenIdle() {
    this.stopIdleTimer();
    if (this.waiting.size > 0) return;
    this.idleTimer = setTimeout(() => this.end(), IDLE_MS);
  }

  private stopIdleTimer() {
    if (this.idleTimer !== null) clearTimeout(this.idleTimer);
    this.idleTimer = null;
  }
}

const searches = new WeakMap<EditorView, SpanningSearch>();

/** Whether the search worker looks for `query` in `state`'s text: a regular expression over a long text. */
export function searchedInWorker(state: EditorState, query: SearchQuery, options: SpanningSearchOptions = {}): boolean {
  return query.regexp && state.doc.length >= (options.longChars ?? LONG_CHARS);
}

/** The view's search worker, started when first asked. */
export function spanningSearchOf(view: EditorView, options: SpanningSearchOptions = {}): SpanningSearch {
  let search = searches.get(view);
  if (!search) searches.set(view, (search = new SpanningSearch(options)));
  return search;
}

/** Whether the text at `from`–`to` reads as the worker's match did at its ends. */
export const readsAsFound = (doc: Text, from: number, to: number, edges: string): boolean => to <= doc.length && edgesAt(doc, from, to) === edges;

/** Keeps the worker's copy up with the editor, and ends the worker with the view. */
export const spanningSearchExtension = ViewPlugin.define((view) => ({
  update(update) {
    searches.get(view)?.update(update.startState.doc, update.state, update.changes, update.docChanged);
  },
  destroy() {
    searches.get(view)?.end();
    searches.delete(view);
  },
}));
