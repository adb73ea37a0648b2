import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PageLayout } from './pages/pageTypes';
import { deriveScript, readViewLayout } from './scriptDerivation';
import { readLayoutSource } from './scriptDeriver';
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

describe('the parsed script from the worker', () => {
  it('is parsing until the worker answers, then shows exactly the parse of the text', async () => {
    const first = longScript(6);
    const source = new TextStore(first);
    const { result } = renderHook(() => useParsedScript({ source }));
    expect(result.current.isParsing).toBe(true);
    await waitFor(() => expect(result.current.isParsing).toBe(false));
    const expected = deriveScript(first);
    // The tokens stay in the worker, which lays out the read view's pages from them.
    const readPages = readLayoutSource(result.current.previewTokens);
    expect(readPages).toBeDefined();
    expect(await new Promise<PageLayout>((resolve) => readPages?.(resolve))).toEqual(readViewLayout(expected.tokens));
    expect(result.current.scenes).toEqual(expected.scenes);
    expect({ ...result.current.pages, pageTable: Array.from(result.current.pages.pageTable) }).toEqual({
      ...expected.pages,
      pageTable: Array.from(expected.pages.pageTable),
    });
    expect(result.current.breakdown).toEqual(expected.breakdown);
    expect(result.current.readingParts).toEqual(expected.readingParts);

    // A large paste is parsed at once, through the worker again.
    const pasted = `${first}\n\n${longScript(2).replace(/INT\./g, 'EXT.')}`;
    act(() => {
      source.set(pasted, 0);
      source.notify();
    });
    expect(result.current.isParsing).toBe(true);
    await waitFor(() => expect(result.current.isParsing).toBe(false));
    expect(result.current.scenes).toEqual(deriveScript(pasted).scenes);
  });
});
