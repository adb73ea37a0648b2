// The status bar's figures of a long text wait for the page's first frame; a short text's do not.
// A file of its own: whether the page has painted is known once for the whole page.
import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { TextStore } from './textSource';
import { COUNT_AFTER_FIRST_FRAME_CHARS, useScriptFigures } from './usePreviewModel';

const NO_PAGES = { pageCount: 0, scenePages: {}, pageTable: [] };

afterEach(cleanup);

function figuresOf(text: string) {
  const source = new TextStore(text, 0);
  const seen: number[] = [];
  const hook = renderHook(() => {
    const figures = useScriptFigures({ source, scenes: [], pages: NO_PAGES, selectedAnchor: null });
    seen.push(figures.writerStats.wordCount);
    return figures;
  });
  return { ...hook, seen };
}

describe('the figures at open', () => {
  it('counts a short text at once and a long one after the first frame', async () => {
    const short = figuresOf('She waits by the door.');
    expect(short.seen).toEqual([5]);

    const words = Math.ceil(COUNT_AFTER_FIRST_FRAME_CHARS / 5) + 1;
    const long = figuresOf('word '.repeat(words));
    expect(long.seen[0]).toBe(0);
    await waitFor(() => expect(long.result.current.writerStats.wordCount).toBe(words));

    // Once the page has painted, a long text is counted at once.
    const again = figuresOf('word '.repeat(words));
    expect(again.seen[0]).toBe(words);
  });
});
