import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deriveScript } from './scriptDerivation';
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
    expect(result.current.previewTokens).toEqual(expected.tokens);
    expect(result.current.scenes).toEqual(expected.scenes);
    expect(result.current.pages).toEqual(expected.pages);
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
