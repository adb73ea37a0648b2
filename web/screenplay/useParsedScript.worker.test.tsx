import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ReadPages } from './pages/pageTypes';
import { plainReadPages, readPagesOf } from './pages/testing/readPages';
import { deriveScript } from './scriptDerivation';
import { readLayoutSource } from './scriptDeriver';
import { inPlaceWorker } from './testing/inPlaceWorker';
import { longScript } from './testing/longScript';
import { EditorState } from '@codemirror/state';
import { contentString, rememberEdit, TextStore, type LiveFigures, type TextSnapshot, type TextSource } from './textSource';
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
    expect(plainReadPages(await new Promise<ReadPages>((resolve) => readPages?.(resolve)))).toEqual(readPagesOf(expected.tokens));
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

  it('never makes the editor’s text one string: texts are told apart by version and by the editor’s own text', async () => {
    let state = EditorState.create({ doc: longScript(6) });
    const store = new TextStore(state.doc);
    let wholeReads = 0;
    const guarded = new WeakMap<TextSnapshot, TextSnapshot>();
    // The store's snapshots, each counting any read of the whole string.
    const source: TextSource = {
      subscribe: store.subscribe,
      snapshot() {
        const snapshot = store.snapshot();
        let seen = guarded.get(snapshot);
        if (!seen) {
          seen = {
            get text() {
              wholeReads++;
              return snapshot.text;
            },
            content: snapshot.content,
            cursor: snapshot.cursor,
            version: snapshot.version,
            figures: snapshot.figures,
          };
          guarded.set(snapshot, seen);
        }
        return seen;
      },
    };
    const edit = (from: number, insert: string, figures: LiveFigures | null) => {
      const tr = state.update({ changes: { from, insert } });
      rememberEdit(tr.state.doc, state.doc, tr.changes);
      state = tr.state;
      act(() => {
        store.set(state.doc, from + insert.length, figures);
        store.notify();
      });
    };
    const { result } = renderHook(() => useParsedScript({ source, reparseDelayMs: 20 }));
    await waitFor(() => expect(result.current.isParsing).toBe(false));
    const figures = (editSize: number): LiveFigures => ({ chars: state.doc.length, words: 0, lines: 1, line: 0, lineText: '', kind: 'action', editSize });
    // Typing, then a pause.
    for (const key of 'xyz') edit(40, key, figures(1));
    expect(result.current.isParsing).toBe(true);
    await waitFor(() => expect(result.current.isParsing).toBe(false));
    expect(result.current.scenes).toEqual(deriveScript(contentString(state.doc)).scenes);
    // A large paste, told without the editor's figures, is parsed at once.
    edit(0, 'EXT. PASTED - NIGHT\n\nRain.\n\n'.repeat(60), null);
    await waitFor(() => expect(result.current.isParsing).toBe(false));
    expect(result.current.scenes).toEqual(deriveScript(contentString(state.doc)).scenes);
    expect(wholeReads).toBe(0);
  });
});
