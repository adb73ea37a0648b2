import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { collected } from '../shell/testing/collected';
import type { ReadPages } from './pages/pageTypes';
import { plainReadPages, readPagesOf } from './pages/testing/readPages';
import { deriveScript } from './scriptDerivation';
import { readLayoutSource, WorkerDeriver, type ScriptTokens, type ShownScript } from './scriptDeriver';
import { inPlaceWorker } from './testing/inPlaceWorker';
import { longScript } from './testing/longScript';
import { TextStore } from './textSource';
import { useParsedScript } from './usePreviewModel';

// The hook as the window runs it: every parse through the worker's road.
vi.mock('./scriptDeriver', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./scriptDeriver')>();
  return { ...actual, createScriptDeriver: () => new actual.WorkerDeriver(async () => inPlaceWorker()) };
});

afterEach(cleanup);

function laidOut(tokens: ScriptTokens): Promise<ReadPages> {
  const source = readLayoutSource(tokens);
  if (!source) throw new Error('no layout source');
  return new Promise((resolve) => source((layout) => resolve(plainReadPages(layout))));
}

const SCRIPT = longScript(3);

// A writer's session parses the script hundreds of times; only the newest parse may stay.
describe('parses the page no longer shows are let go', () => {
  it('a derivation’s tokens handle holds its tokens, not the callback that asked for them', async () => {
    const deriver = new WorkerDeriver(async () => inPlaceWorker(), undefined, Number.POSITIVE_INFINITY);
    let callersState: WeakRef<object> | null = null;
    const shown = await (() => {
      // What the caller's callback closes over: in the page, that render's state, with the handle before.
      const state = { answers: 0, before: new Array<number>(10_000).fill(1) };
      callersState = new WeakRef(state);
      return new Promise<ShownScript>((resolve) =>
        deriver.derive(SCRIPT, (derived) => {
          state.answers += 1;
          resolve(derived);
        }),
      );
    })();
    // The handle still lays out the pages, once the tokens are in (and the job is done).
    expect(await laidOut(shown.tokens)).toEqual(readPagesOf(deriveScript(SCRIPT).tokens));
    expect(await collected(callersState!)).toBe(true);
    deriver.dispose();
  });

  it('the parsed script keeps the newest parse, not every parse before it', async () => {
    const source = new TextStore(SCRIPT);
    const { result } = renderHook(() => useParsedScript({ source, immediate: true }));
    await waitFor(() => expect(result.current.isParsing).toBe(false));
    const first = new WeakRef(result.current.previewTokens as object);
    for (let edit = 1; edit <= 5; edit++) {
      act(() => {
        source.set(`${SCRIPT}\nShe types ${edit}.\n`, 0);
        source.notify();
      });
      await waitFor(() => expect(result.current.isParsing).toBe(false));
      // The read view asks the newest handle for its pages, as switching to Read does.
      await laidOut(result.current.previewTokens);
    }
    expect(result.current.scenes).toEqual(deriveScript(`${SCRIPT}\nShe types 5.\n`).scenes);
    expect(await collected(first)).toBe(true);
  });
});
