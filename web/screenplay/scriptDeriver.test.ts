import { describe, expect, it, vi } from 'vitest';
import { EditorState, Text } from '@codemirror/state';
import { createDerivationHandler, tokenTransferables, transferables, type DerivationReply, type DerivationRequest } from './derivationProtocol';
import { deriveScript, readViewLayout } from './scriptDerivation';
import { isTokenList, readLayoutSource, WorkerDeriver, type DerivationWorker, type HeldTokens, type ScriptTokens, type ShownScript, type TokenLoan } from './scriptDeriver';
import { unpackTokens } from './packedTokens';
import { inPlaceWorker, type InPlaceWorker } from './testing/inPlaceWorker';
import { longScript } from './testing/longScript';
import type { ReadPages } from './pages/pageTypes';
import { plainReadPages, readPagesOf } from './pages/testing/readPages';
import { scenesByPage, sheetLanguage, type SheetMarks } from './pages/readViewModel';
import { contentString, rememberEdit, rememberString, type TextContent } from './textSource';

/** Every script counts as long here unless said otherwise: its worker is ended when idle or dropped from. */
function deriverWith(start: () => Promise<DerivationWorker>, idleMs?: number, longChars = 0) {
  return new WorkerDeriver(start, idleMs, longChars);
}

function derived(deriver: WorkerDeriver, text: TextContent): Promise<ShownScript> {
  return new Promise((resolve) => deriver.derive(text, resolve));
}

/** What was derived, without the tokens (which stay with the worker); the page table as plain numbers. */
function shown({ tokens: _tokens, ...figures }: ShownScript) {
  return { ...figures, pages: { ...figures.pages, pageTable: Array.from(figures.pages.pageTable) } };
}

function laidOut(tokens: ScriptTokens): Promise<ReadPages> {
  const source = readLayoutSource(tokens);
  if (!source) throw new Error('no layout source');
  return new Promise((resolve) => source((layout) => resolve(plainReadPages(layout))));
}

const SCRIPT = longScript(12);
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
/** Long enough that no script here counts as long: its worker is kept while there is work. */
const ORDINARY = Number.POSITIVE_INFINITY;

describe('deriving a script in the worker', () => {
  it('gives exactly what deriving in place gives, the read view’s pages included, keeping the tokens in the worker', async () => {
    const workers: InPlaceWorker[] = [];
    const deriver = deriverWith(
      async () => {
        workers.push(inPlaceWorker());
        return workers[workers.length - 1];
      },
      undefined,
      ORDINARY,
    );
    const headings = 'INT. CAFÉ 😀 – DAY\n\nShe waits.\n\nEXT. ROOF #12A#\n\nWind.\n\nINT. CAFÉ 😀 – DAY\n\nAgain.';
    for (const text of [SCRIPT, '', 'Title: Only a title\n', 'INT. HALL - DAY\n\nShe waits.', headings]) {
      const result = await derived(deriver, text);
      const expected = deriveScript(text);
      expect(isTokenList(result.tokens)).toBe(false);
      expect(shown(result)).toEqual(shown(expected));
      // Sent as one block of bytes, not a list of numbers.
      expect(ArrayBuffer.isView(result.pages.pageTable)).toBe(true);
      expect(await laidOut(result.tokens)).toEqual(readPagesOf(expected.tokens));
    }
    // One worker did it all, and laid out the pages from the tokens it kept.
    expect(workers).toHaveLength(1);
    expect(workers[0].requests.filter((kind) => kind === 'derive')).toHaveLength(5);
    deriver.dispose();
    await vi.waitFor(() => expect(workers[0].ended).toBe(true));
  });

  it('drops the work for a text that moved on, ending the worker busy with it', async () => {
    // The first worker is still busy (it never answers); the ones after it work.
    const busy = { ...inPlaceWorker(), postMessage: vi.fn() };
    busy.terminate = () => {
      busy.ended = true;
    };
    let started = 0;
    const deriver = deriverWith(async () => (started++ === 0 ? busy : inPlaceWorker()));
    const stale = vi.fn();
    deriver.derive(SCRIPT, stale);
    await vi.waitFor(() => expect(busy.postMessage).toHaveBeenCalledTimes(1));
    const newest = await derived(deriver, 'INT. NEW - NIGHT');
    expect(newest.scenes.map((scene) => scene.heading)).toEqual(['INT. NEW - NIGHT']);
    await vi.waitFor(() => expect(busy.ended).toBe(true));
    expect(stale).not.toHaveBeenCalled();

    // A cancelled derivation never answers either.
    const cancelled = vi.fn();
    deriver.derive(SCRIPT, cancelled)();
    expect(shown(await derived(deriver, 'EXT. LAST - DAY'))).toEqual(shown(deriveScript('EXT. LAST - DAY')));
    expect(cancelled).not.toHaveBeenCalled();
  });

  it('lets the read view’s pages wait for a derivation under way, not end it', async () => {
    const worker = inPlaceWorker();
    const deriver = deriverWith(async () => worker, undefined, ORDINARY);
    const first = await derived(deriver, SCRIPT);
    const second = vi.fn();
    deriver.derive(`${SCRIPT}\n\nINT. ONE MORE - DAY\n\nDone.`, second);
    const pages = await laidOut(first.tokens);
    expect(pages).toEqual(readPagesOf(deriveScript(SCRIPT).tokens));
    await vi.waitFor(() => expect(second).toHaveBeenCalledTimes(1));
    expect(worker.ended).toBe(false);
  });

  it('ends an idle worker and lays the pages out in a new one from the tokens the page holds', async () => {
    const workers: InPlaceWorker[] = [];
    const deriver = deriverWith(
      async () => {
        workers.push(inPlaceWorker());
        return workers[workers.length - 1];
      },
      20,
      ORDINARY,
    );
    const result = await derived(deriver, SCRIPT);
    await vi.waitFor(() => expect(workers[0].ended).toBe(true));
    expect(await laidOut(result.tokens)).toEqual(readPagesOf(deriveScript(SCRIPT).tokens));
    expect(workers).toHaveLength(2);
    expect(workers[1].requests).toEqual(['layout']);
    // A request in time keeps the worker: the next derivation goes to the same one.
    const next = derived(deriver, 'INT. NEW - NIGHT');
    expect((await next).scenes).toHaveLength(1);
    expect(workers).toHaveLength(2);
    deriver.dispose();
  });

  it('ends a worker busy with a long script before it starts the next one, so two long jobs never run at once', async () => {
    const events: string[] = [];
    const busy = { ...inPlaceWorker(), postMessage: vi.fn() };
    busy.terminate = () => {
      events.push('busy one ended');
    };
    let started = 0;
    const deriver = deriverWith(async () => {
      events.push(`worker ${++started} started`);
      return started === 1 ? busy : inPlaceWorker();
    });
    deriver.derive(SCRIPT, () => {});
    await vi.waitFor(() => expect(busy.postMessage).toHaveBeenCalledTimes(1));
    await derived(deriver, 'INT. NEW - NIGHT');
    expect(events).toEqual(['worker 1 started', 'busy one ended', 'worker 2 started']);
    deriver.dispose();
  });

  it('ends the worker as soon as a long script’s job is done, so no job ever grows on top of its heap', async () => {
    const workers: InPlaceWorker[] = [];
    const deriver = deriverWith(async () => {
      workers.push(inPlaceWorker());
      return workers[workers.length - 1];
    }, 60_000);
    await derived(deriver, SCRIPT);
    // Asked for while the first job's tokens are still on their way: it waits for them, then goes to a new worker.
    const next = await derived(deriver, 'INT. NEW - NIGHT');
    expect(next.scenes.map((scene) => scene.heading)).toEqual(['INT. NEW - NIGHT']);
    expect(workers).toHaveLength(2);
    expect(workers[0].ended).toBe(true);
    expect(workers[0].requests.filter((kind) => kind === 'derive')).toHaveLength(1);
    // Not kept for the idle time either.
    await vi.waitFor(() => expect(workers[1].ended).toBe(true));
    deriver.dispose();
  });

  it('lets a worker busy with an ordinary script finish when its job is dropped, and ends it once idle', async () => {
    // Answers only when told to, so a job can be dropped while the worker is busy with it.
    const held: Array<() => void> = [];
    const worker = inPlaceWorker();
    const answer = worker.postMessage.bind(worker);
    worker.postMessage = (request) => held.push(() => answer(request));
    const deriver = deriverWith(async () => worker, 200, SCRIPT.length + 1);
    const stale = vi.fn();
    deriver.derive(SCRIPT, stale);
    await vi.waitFor(() => expect(held).toHaveLength(1));
    const newest = derived(deriver, 'INT. NEW - NIGHT');
    // The busy worker finishes the dropped job first; its answer is let pass, the newest is taken.
    await vi.waitFor(() => expect(held).toHaveLength(2));
    held.splice(0).forEach((reply) => reply());
    expect((await newest).scenes.map((scene) => scene.heading)).toEqual(['INT. NEW - NIGHT']);
    expect(stale).not.toHaveBeenCalled();
    expect(worker.ended).toBe(false);
    // At rest the page lets it go.
    await vi.waitFor(() => expect(worker.ended).toBe(true));
    deriver.dispose();
  });

  it('unpacks a long scene list a slice a task, the replies behind it waiting, and drops it for a newer text mid-way', async () => {
    // Each worker tells the test when a derivation's figures reach the page, right after the page took them.
    let onDerived: (() => void) | null = null;
    const deriver = new WorkerDeriver(async () => {
      const worker = inPlaceWorker();
      let take: DerivationWorker['onmessage'] = null;
      Object.defineProperty(worker, 'onmessage', {
        get: () => (event: { data: DerivationReply }) => {
          take?.(event);
          if (event.data.kind === 'derived') onDerived?.();
        },
        set: (handler: DerivationWorker['onmessage']) => {
          take = handler;
        },
      });
      return worker;
    }, undefined, 0, undefined, 5);
    const result = await derived(deriver, SCRIPT);
    expect(result.scenes.length).toBeGreaterThan(5);
    expect(shown(result)).toEqual(shown(deriveScript(SCRIPT)));
    // The tokens came while the scenes were unpacked, and were kept for the read view.
    expect(await laidOut(result.tokens)).toEqual(readPagesOf(deriveScript(SCRIPT).tokens));

    // A newer text as soon as the figures' reply is in: the half-unpacked list never shows.
    const stale = vi.fn();
    const newest = new Promise<ShownScript>((resolve) => {
      onDerived = () => {
        onDerived = null;
        void derived(deriver, 'INT. NEW - NIGHT').then(resolve);
      };
    });
    deriver.derive(`${SCRIPT}\n\nINT. ONE MORE - DAY`, stale);
    expect((await newest).scenes.map((scene) => scene.heading)).toEqual(['INT. NEW - NIGHT']);
    expect(stale).not.toHaveBeenCalled();
    deriver.dispose();
  });

  it('lays the pages out from the text when a shown derivation’s tokens never come', async () => {
    const workers: InPlaceWorker[] = [];
    const deriver = deriverWith(async () => {
      workers.push(inPlaceWorker());
      return workers[workers.length - 1];
    });
    // Cancelled as soon as its figures show, before its tokens are sent.
    const result = await new Promise<ShownScript>((resolve) => {
      const cancel = deriver.derive(SCRIPT, (shown) => {
        cancel();
        resolve(shown);
      });
    });
    expect(await laidOut(result.tokens)).toEqual(readPagesOf(deriveScript(SCRIPT).tokens));
    expect(workers.at(-1)?.requests).toEqual(['layout']);
    deriver.dispose();
  });

  it('lends a long script’s tokens to the worker for a layout, not copying them, and gets them back', async () => {
    const workers: InPlaceWorker[] = [];
    const sent: Array<{ request: DerivationRequest; transfer: Transferable[] }> = [];
    // While set, a layout request reaches the worker but is never answered.
    let holdLayouts = false;
    const deriver = deriverWith(async () => {
      const worker = inPlaceWorker();
      const post = worker.postMessage.bind(worker);
      worker.postMessage = (request, transfer = []) => {
        sent.push({ request, transfer });
        if (holdLayouts && request.kind === 'layout') structuredClone(request, { transfer });
        else post(request, transfer);
      };
      workers.push(worker);
      return worker;
    });
    const result = await derived(deriver, SCRIPT);
    const expected = readPagesOf(deriveScript(SCRIPT).tokens);
    // Laid out twice from the same tokens, each time in a fresh worker (a long job ends its worker).
    expect(await laidOut(result.tokens)).toEqual(expected);
    expect(await laidOut(result.tokens)).toEqual(expected);
    const layouts = sent.filter(({ request }) => request.kind === 'layout');
    expect(layouts).toHaveLength(2);
    for (const { request, transfer } of layouts) {
      expect('tokens' in request && request.lent).toBe(true);
      expect(transfer.length).toBeGreaterThan(0);
    }
    // Both read the tokens, never the text.
    expect(workers.flatMap((worker) => worker.requests).filter((kind) => kind === 'piece')).toEqual([]);

    // A layout given up while they are away loses them with its worker: the next one reads the text.
    const given = readLayoutSource(result.tokens)!;
    const never = vi.fn();
    holdLayouts = true;
    const cancel = given(never);
    await vi.waitFor(() => expect(sent.filter(({ request }) => request.kind === 'layout')).toHaveLength(3));
    cancel();
    holdLayouts = false;
    expect(await laidOut(result.tokens)).toEqual(expected);
    expect(never).not.toHaveBeenCalled();
    expect(workers.at(-1)?.requests.at(-1)).toBe('layout');
    expect(sent.at(-1)?.request).toMatchObject({ kind: 'layout', text: expect.any(String) });
    deriver.dispose();
  });

  it('shares a long script’s tokens with exports one borrower at a time, in the order they asked', async () => {
    const workers: InPlaceWorker[] = [];
    // A worker starts only once let; texts go in pieces of 1,000 characters, to tell a layout that read the text.
    let starting = Promise.resolve();
    const deriver = new WorkerDeriver(
      async () => {
        await starting;
        workers.push(inPlaceWorker());
        return workers[workers.length - 1];
      },
      undefined,
      0,
      1000,
    );
    const result = await derived(deriver, SCRIPT);
    const held = result.tokens as HeldTokens;
    const expected = readPagesOf(deriveScript(SCRIPT).tokens);
    expect(await laidOut(result.tokens)).toEqual(expected);
    const piecesSoFar = workers.flatMap((worker) => worker.requests).filter((kind) => kind === 'piece').length;
    const textRead = () => workers.flatMap((worker) => worker.requests).filter((kind) => kind === 'piece').length > piecesSoFar;
    /** What an export's worker does with a loan: takes the tokens, copies them and hands them back. */
    const copyAndGiveBack = (loan: TokenLoan) => {
      const moved = structuredClone(loan.tokens, { transfer: tokenTransferables(loan.tokens) });
      expect(unpackTokens(moved)).toEqual(deriveScript(SCRIPT).tokens);
      loan.giveBack(moved);
    };

    // A layout asked for just before an export borrows them is sent once they are back; a second
    // export asked for meanwhile borrows them first, as it asked first.
    let start = () => {};
    starting = new Promise((resolve) => (start = resolve));
    const pages = vi.fn();
    readLayoutSource(result.tokens)!((layout) => pages(plainReadPages(layout)));
    const first = (await held.lendOf!(SCRIPT))!;
    const second = vi.fn();
    void held.lendOf!(SCRIPT).then(second);
    start();
    await settled();
    expect(second).not.toHaveBeenCalled();
    copyAndGiveBack(first);
    await vi.waitFor(() => expect(second).toHaveBeenCalledTimes(1));
    await settled();
    expect(pages).not.toHaveBeenCalled();
    copyAndGiveBack(second.mock.calls[0][0] as TokenLoan);
    await vi.waitFor(() => expect(pages).toHaveBeenCalledWith(expected));
    expect(textRead()).toBe(false);
    // Of a text that has moved on, nothing is lent.
    expect(await held.lendOf!(`${SCRIPT}\nMore.`)).toBeNull();

    // Lost with a borrower that ended first: the next layout reads the text, and is the same.
    (await held.lendOf!(SCRIPT))!.giveBack(null);
    expect(await laidOut(result.tokens)).toEqual(expected);
    expect(textRead()).toBe(true);
    expect(await held.lendOf!(SCRIPT)).toBeNull();
    deriver.dispose();
  });

  describe('an export of a text the shown parse is behind (exported straight after typing)', () => {
    const TYPED = `${SCRIPT}\nMara smiles.\n`;
    const TYPED_ON = `${TYPED}She waves.\n`;
    /** A deriver of long scripts whose export waits `waitMs` for its text's parse to be asked for. */
    const deriverWaiting = (waitMs: number) => new WorkerDeriver(async () => inPlaceWorker(), undefined, 0, undefined, undefined, waitMs);
    const tokensOf = (loan: TokenLoan | null) => (loan ? unpackTokens(structuredClone(loan.tokens)) : null);

    it.each([
      ['borrows the parse asked for after the pause, not parsing the text again', [TYPED], TYPED],
      ['gets nothing when the writer typed on and a later text is parsed first', [TYPED_ON], null],
      ['gets nothing when no parse of its text is asked for within the wait', [], null],
    ] as const)('%s', async (_name, parsedNext, expected) => {
      const deriver = deriverWaiting(200);
      const held = (await derived(deriver, SCRIPT)).tokens as HeldTokens;
      const loan = held.lendOf!(TYPED);
      const copy = held.parseOf!(TYPED);
      for (const text of parsedNext) deriver.derive(text, () => {});
      const lent = await loan;
      expect(tokensOf(lent)).toEqual(expected && deriveScript(expected).tokens);
      lent?.end();
      const copied = await copy;
      expect(copied && unpackTokens(copied.tokens)).toEqual(expected && deriveScript(expected).tokens);
      deriver.dispose();
    });

    it('borrows the parse of its text already under way, and reads the text if that parse is dropped', async () => {
      const deriver = deriverWaiting(60000);
      const held = (await derived(deriver, SCRIPT)).tokens as HeldTokens;
      deriver.derive(TYPED, () => {});
      const loan = await held.lendOf!(TYPED);
      expect(tokensOf(loan)).toEqual(deriveScript(TYPED).tokens);
      loan!.end();
      // Dropped for a newer text before its figures showed: the export is not left waiting.
      const cancel = deriver.derive(TYPED_ON, () => {});
      const waiting = held.lendOf!(TYPED_ON);
      cancel();
      expect(await waiting).toBeNull();
      deriver.dispose();
    });
  });

  it('lends the tokens to an export only once a layout that borrowed them has handed them back', async () => {
    // The worker's replies wait while told to, so the layout keeps the tokens meanwhile.
    let holdBack = false;
    const held: Array<() => void> = [];
    const deriver = deriverWith(async () => {
      const inner = inPlaceWorker();
      const worker: DerivationWorker = {
        onmessage: null,
        onerror: null,
        postMessage: (request, transfer) => inner.postMessage(request, transfer),
        terminate: () => inner.terminate(),
      };
      inner.onmessage = (event) => (holdBack ? held.push(() => worker.onmessage?.(event)) : worker.onmessage?.(event));
      return worker;
    });
    const result = await derived(deriver, SCRIPT);
    const expected = readPagesOf(deriveScript(SCRIPT).tokens);
    // Once the tokens are in.
    expect(await laidOut(result.tokens)).toEqual(expected);
    holdBack = true;
    const pages = laidOut(result.tokens);
    await vi.waitFor(() => expect(held.length).toBeGreaterThan(0));
    const loan = vi.fn();
    void (result.tokens as HeldTokens).lendOf!(SCRIPT).then(loan);
    await settled();
    expect(loan).not.toHaveBeenCalled();
    holdBack = false;
    for (const reply of held.splice(0)) reply();
    expect(await pages).toEqual(expected);
    await vi.waitFor(() => expect(loan).toHaveBeenCalledTimes(1));
    expect(unpackTokens((loan.mock.calls[0][0] as TokenLoan).tokens)).toEqual(deriveScript(SCRIPT).tokens);
    deriver.dispose();
  });

  it('lends an ordinary script’s tokens to no one: they are copied', async () => {
    const sent: Transferable[][] = [];
    const deriver = deriverWith(
      async () => {
        const worker = inPlaceWorker();
        const post = worker.postMessage.bind(worker);
        worker.postMessage = (request, transfer = []) => {
          if (request.kind === 'layout') sent.push(transfer);
          post(request, transfer);
        };
        return worker;
      },
      undefined,
      ORDINARY,
    );
    const result = await derived(deriver, SCRIPT);
    expect(await laidOut(result.tokens)).toEqual(readPagesOf(deriveScript(SCRIPT).tokens));
    expect(sent).toEqual([[]]);
    deriver.dispose();
  });

  it('works in the page when the worker cannot start or fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const noStart = deriverWith(() => Promise.reject(new Error('refused by policy')));
    expect(await derived(noStart, SCRIPT)).toEqual(deriveScript(SCRIPT));

    const failing: DerivationWorker = {
      onmessage: null,
      onerror: null,
      postMessage() {
        setTimeout(() => failing.onerror?.(new Error('script error')), 0);
      },
      terminate() {},
    };
    const broken = deriverWith(async () => failing);
    expect(await derived(broken, SCRIPT)).toEqual(deriveScript(SCRIPT));
    expect(error).toHaveBeenCalled();

    // A worker that fails after deriving: the read view's pages are laid out in the page from the text.
    const working = inPlaceWorker();
    const failsLater: DerivationWorker = {
      ...working,
      postMessage(request) {
        if (request.kind === 'derive') working.postMessage(request);
        else setTimeout(() => failsLater.onerror?.(new Error('out of memory')), 0);
      },
    };
    const later = deriverWith(async () => failsLater);
    working.onmessage = (event) => failsLater.onmessage?.(event);
    const result = await derived(later, SCRIPT);
    expect(isTokenList(result.tokens)).toBe(false);
    expect(await laidOut(result.tokens)).toEqual(readPagesOf(deriveScript(SCRIPT).tokens));
    error.mockRestore();
  });
});

/** A worker that keeps a copy of every request it is sent. */
function recordingWorker(): InPlaceWorker & { sent: DerivationRequest[] } {
  const worker = Object.assign(inPlaceWorker(), { sent: [] as DerivationRequest[] });
  const post = worker.postMessage.bind(worker);
  worker.postMessage = (request) => {
    worker.sent.push(structuredClone(request));
    post(request);
  };
  return worker;
}

/** The text the worker was handed for request `id`: its pieces and the request's own text, joined. */
function handedText(sent: readonly DerivationRequest[], id: number): string {
  return sent
    .filter((request) => request.id === id)
    .map((request) => ('text' in request ? request.text : ''))
    .join('');
}

/** The editor text typed into as the editor does it, each edit recorded. */
function typedInto(start: string, from: number, insert: string): Text {
  const state = EditorState.create({ doc: start });
  const tr = state.update({ changes: { from, insert } });
  rememberEdit(tr.state.doc, state.doc, tr.changes);
  return tr.state.doc;
}

describe('handing a text to the worker', () => {
  const PIECE = 7;
  const crlf = Text.of(['INT. CAFÉ – DAY', '', 'She 😀 waits.', '']);
  rememberString(crlf, 'INT. CAFÉ – DAY\r\n\r\nShe 😀 waits.\r\n');
  const heading = 'INT. 😀😀😀😀 - DAY\n\nWind.\n\nEXT. ROOF - NIGHT\n\nRain 😀.';
  it.each<[string, () => TextContent]>([
    ['a text given with "\r\n"', () => crlf],
    ['astral characters cut between pieces', () => Text.of(heading.split('\n'))],
    ['an edit right at a piece boundary', () => typedInto(heading, PIECE * 3, '😀X')],
    ['an edit just before a piece boundary', () => typedInto(heading, PIECE * 2 - 1, '\n\nINT. NEW - DAY\n\n')],
    ['a plain string', () => heading],
    ['a text shorter than a piece', () => Text.of(['Hi.'])],
    ['an empty text', () => Text.empty],
  ])('gives the worker exactly the text it reads as, in pieces: %s', async (_, make) => {
    const content = make();
    const worker = recordingWorker();
    const deriver = new WorkerDeriver(async () => worker, undefined, undefined, PIECE);
    const result = await derived(deriver, content);
    const whole = contentString(content);
    const [{ id }] = worker.sent;
    expect(handedText(worker.sent, id)).toBe(whole);
    expect(worker.sent.every((request) => !('text' in request) || request.text.length <= PIECE)).toBe(true);
    expect(worker.sent.at(-1)?.kind).toBe('derive');
    expect(shown(result)).toEqual(shown(deriveScript(whole)));
    deriver.dispose();
  });

  it('stops handing over a text that moved on, keeping the worker of a long script that was not yet busy', async () => {
    const worker = recordingWorker();
    const deriver = new WorkerDeriver(async () => worker, 1000, 0, 64);
    const stale = vi.fn();
    deriver.derive(Text.of(SCRIPT.split('\n')), stale);
    await vi.waitFor(() => expect(worker.sent.length).toBeGreaterThanOrEqual(2));
    const newest = typedInto(SCRIPT, 130, 'INT. NEW - NIGHT\n\n');
    const result = await derived(deriver, newest);
    expect(shown(result)).toEqual(shown(deriveScript(contentString(newest))));
    expect(stale).not.toHaveBeenCalled();
    expect(worker.ended).toBe(false);
    // The dropped text was never finished: no request for it beyond its first pieces.
    const droppedId = worker.sent[0].id;
    expect(worker.sent.filter((request) => request.id === droppedId).every((request) => request.kind === 'piece')).toBe(true);
    deriver.dispose();
  });

  it('lays the pages out from the text in pieces when a shown derivation’s tokens never come', async () => {
    const worker = recordingWorker();
    const deriver = new WorkerDeriver(async () => worker, undefined, undefined, 50);
    const content = typedInto(SCRIPT, 100, '😀');
    const result = await new Promise<ShownScript>((resolve) => {
      const cancel = deriver.derive(content, (figures) => {
        cancel();
        resolve(figures);
      });
    });
    expect(await laidOut(result.tokens)).toEqual(readPagesOf(deriveScript(contentString(content)).tokens));
    const layoutId = worker.sent.at(-1)?.id ?? -1;
    expect(worker.sent.at(-1)?.kind).toBe('layout');
    expect(handedText(worker.sent, layoutId)).toBe(contentString(content));
    deriver.dispose();
  });
});

describe('the sheets’ marks the worker sends with the pages', () => {
  function laidOutWithMarks(tokens: ScriptTokens): Promise<{ layout: ReadPages; marks: SheetMarks }> {
    const source = readLayoutSource(tokens);
    if (!source) throw new Error('no layout source');
    return new Promise((resolve) => source((layout, marks) => resolve({ layout, marks })));
  }

  const kanaLate = `${longScript(40)}\nINT. 駅 - NIGHT\n\nまだ雨が降っている。\n`;
  const crowded = Array.from({ length: 30 }, (_, n) => `INT. ROOM ${n} - DAY\n\nA line.\n`).join('\n');
  const numbered = 'INT. HALL - DAY #12#\n\nOne.\n\nINT. YARD - DAY #3#\n\nTwo.\n\nINT. ROOF - DAY #7A#\n\nThree.\n';
  it.each([
    ['scenes on many pages', longScript(60), undefined],
    ['many scenes on one page', crowded, undefined],
    ['scene numbers written out of order', numbered, undefined],
    ['a script in Japanese', 'INT. 喫茶店 - 昼\n\nハナ、窓の外を見ている。\n\nハナ\nまだかな。\n', 'ja'],
    ['kana only on the last page', kanaLate, 'ja'],
    ['Chinese without kana', 'INT. 茶馆 - 白天\n\n他在等她。\n', undefined],
    ['no text', '', undefined],
  ])('equal the page’s own reading of the layout: %s', async (_name, text, language) => {
    const deriver = deriverWith(async () => inPlaceWorker(), undefined, ORDINARY);
    const { layout, marks } = await laidOutWithMarks((await derived(deriver, text)).tokens);
    const own = readViewLayout(deriveScript(text).tokens);
    expect(plainReadPages(layout)).toEqual(plainReadPages(own));
    expect(marks.language).toBe(sheetLanguage(own));
    expect(marks.language).toBe(language);
    const byPage = scenesByPage(own);
    for (let page = 0; page <= layout.pageCount + 1; page += 1) expect(marks.scenes.get(page)).toEqual(byPage.get(page));
    deriver.dispose();
  });

  it('are a block of bytes handed over, not copied, and the reply carries no other record of the scenes’ pages', () => {
    const replies: DerivationReply[] = [];
    const text = longScript(30);
    createDerivationHandler((reply) => replies.push(reply))({ kind: 'layout', id: 1, text });
    const last = replies.at(-1);
    if (last?.kind !== 'laidOut') throw new Error('no layout');
    expect(last.marks.scenes.length).toBe(2 * Object.keys(readViewLayout(deriveScript(text).tokens).scenePages).length);
    expect(Object.keys(last).sort()).toEqual(['id', 'kind', 'marks', 'pageCount']);
    expect(transferables(last)).toEqual([last.marks.scenes.buffer]);
  });
});
