import { describe, expect, it, vi } from 'vitest';
import { deriveScript, readViewLayout, type DerivedScript } from './scriptDerivation';
import { readLayoutSource, WorkerDeriver, type DerivationWorker } from './scriptDeriver';
import { inPlaceWorker, type InPlaceWorker } from './testing/inPlaceWorker';
import { longScript } from './testing/longScript';
import type { PageLayout } from './pages/pageTypes';

function deriverWith(start: () => Promise<DerivationWorker>) {
  return new WorkerDeriver(start);
}

function derived(deriver: WorkerDeriver, text: string): Promise<DerivedScript> {
  return new Promise((resolve) => deriver.derive(text, resolve));
}

function laidOut(tokens: DerivedScript['tokens']): Promise<PageLayout> {
  const source = readLayoutSource(tokens);
  if (!source) throw new Error('no layout source');
  return new Promise((resolve) => source(resolve));
}

const SCRIPT = longScript(12);

describe('deriving a script in the worker', () => {
  it('gives exactly what deriving in place gives, the read view’s pages included', async () => {
    const workers: InPlaceWorker[] = [];
    const deriver = deriverWith(async () => {
      workers.push(inPlaceWorker());
      return workers[workers.length - 1];
    });
    for (const text of [SCRIPT, '', 'Title: Only a title\n', 'INT. HALL - DAY\n\nShe waits.']) {
      const result = await derived(deriver, text);
      const expected = deriveScript(text);
      expect(result).toEqual(expected);
      expect(await laidOut(result.tokens)).toEqual(readViewLayout(expected.tokens));
    }
    // One worker did it all, and laid out the pages from the tokens it kept.
    expect(workers).toHaveLength(1);
    expect(workers[0].requests.filter((kind) => kind === 'derive')).toHaveLength(4);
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
    expect(await derived(deriver, 'EXT. LAST - DAY')).toEqual(deriveScript('EXT. LAST - DAY'));
    expect(cancelled).not.toHaveBeenCalled();
  });

  it('lets the read view’s pages wait for a derivation under way, not end it', async () => {
    const worker = inPlaceWorker();
    const deriver = deriverWith(async () => worker);
    const first = await derived(deriver, SCRIPT);
    const second = vi.fn();
    deriver.derive(`${SCRIPT}\n\nINT. ONE MORE - DAY\n\nDone.`, second);
    const pages = await laidOut(first.tokens);
    expect(pages).toEqual(readViewLayout(first.tokens));
    await vi.waitFor(() => expect(second).toHaveBeenCalledTimes(1));
    expect(worker.ended).toBe(false);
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
    error.mockRestore();
  });
});
