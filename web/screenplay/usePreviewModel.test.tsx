import { act, cleanup, renderHook } from '@testing-library/react';
import { flushSync } from 'react-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { longScript } from './testing/longScript';
import type { PreviewLayoutFunction } from './previewTypes';
import { isTokenList, type ScriptTokens } from './scriptDeriver';
import { TextStore } from './textSource';
import {
  IMMEDIATE_REPARSE_CHARS,
  REPARSE_DELAY_MS,
  useParsedScript,
  usePreviewModel,
  useScriptFigures,
  type UsePreviewModelOptions,
} from './usePreviewModel';

// A text the tokeniser cannot take, so the error path can be driven from the hook.
const FAILING_TEXT = 'make the tokeniser fail';
const tokenizer = vi.hoisted(() => ({ calls: 0 }));
/** The tokens of a parse made in the page (here, with no worker, every parse). */
function tokenList(tokens: ScriptTokens) {
  if (!isTokenList(tokens)) throw new Error('the tokens are held by a worker');
  return tokens;
}

vi.mock('./tokenize', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./tokenize')>();
  return {
    ...actual,
    tokenizeFountain: (source: string) => {
      tokenizer.calls += 1;
      if (source === FAILING_TEXT) throw new Error('Tokeniser gave up.\nPlease submit an issue to https://example.invalid');
      return actual.tokenizeFountain(source);
    },
  };
});

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

type Props = Partial<UsePreviewModelOptions> & { documentValue: string };

function renderPreview(initial: Props) {
  return renderHook((props: Props) => usePreviewModel({ cursorPosition: 0, ...props }), { initialProps: initial });
}

const headings = (model: { scenes: Array<{ heading: string }> }) => model.scenes.map((scene) => scene.heading);

describe('usePreviewModel reparse timing', () => {
  it('parses the first text at once and typing after 2000 quiet milliseconds', () => {
    const view = renderPreview({ documentValue: 'INT. A - DAY\n\nGo.' });
    expect(headings(view.result.current)).toEqual(['INT. A - DAY']);
    expect(view.result.current.isParsing).toBe(false);

    view.rerender({ documentValue: 'INT. AB - DAY\n\nGo.' });
    expect(view.result.current.isParsing).toBe(true);
    act(() => vi.advanceTimersByTime(1500));
    view.rerender({ documentValue: 'INT. ABC - DAY\n\nGo.' });
    act(() => vi.advanceTimersByTime(1999));
    expect(headings(view.result.current)).toEqual(['INT. A - DAY']);
    act(() => vi.advanceTimersByTime(1));
    expect(headings(view.result.current)).toEqual(['INT. ABC - DAY']);
    expect(view.result.current.isParsing).toBe(false);
  });

  it.each([
    [999, true],
    [1000, false],
  ])('a change of %d characters waits: %s', (size, waits) => {
    const view = renderPreview({ documentValue: 'INT. A - DAY' });
    view.rerender({ documentValue: `INT. A - DAY\n\n${'x'.repeat(size - 2)}` });
    expect(view.result.current.isParsing).toBe(waits);
    expect(tokenList(view.result.current.previewTokens).length).toBe(waits ? 1 : 2);
  });

  it('reparses at once when immediate', () => {
    const view = renderPreview({ documentValue: 'INT. A - DAY', immediate: true });
    view.rerender({ documentValue: 'INT. B - DAY', immediate: true });
    expect(headings(view.result.current)).toEqual(['INT. B - DAY']);
  });

  it('honours a given delay', () => {
    const view = renderPreview({ documentValue: 'INT. A - DAY', reparseDelayMs: 50 });
    view.rerender({ documentValue: 'INT. B - DAY', reparseDelayMs: 50 });
    act(() => vi.advanceTimersByTime(50));
    expect(headings(view.result.current)).toEqual(['INT. B - DAY']);
  });

  it('leaves no timer behind when unmounted', () => {
    const view = renderPreview({ documentValue: 'INT. A - DAY' });
    view.rerender({ documentValue: 'INT. B - DAY' });
    expect(vi.getTimerCount()).toBe(1);
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('reports tokeniser failures and keeps working on the classifier view', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const onParseError = vi.fn();
    const view = renderPreview({ documentValue: 'INT. A - DAY', onParseError });
    expect(onParseError).not.toHaveBeenCalled();
    view.rerender({ documentValue: FAILING_TEXT, onParseError, immediate: true });
    expect(onParseError).toHaveBeenCalledWith('Tokeniser gave up.');
    expect(view.result.current.parseError).toBe('Tokeniser gave up.');
    expect(tokenList(view.result.current.previewTokens).map((token) => token.type)).toEqual(['action']);
  });
});

describe('usePreviewModel figures', () => {
  it('gives the empty figures for an empty text', () => {
    const { result } = renderPreview({ documentValue: '' });
    expect(result.current.writerStats).toMatchObject({ pageCount: 0, currentPage: 1, currentScene: 0, totalScenes: 0 });
    expect(result.current).toMatchObject({
      previewTokens: [],
      scenes: [],
      parseError: null,
      cursorSceneNo: null,
      activeSceneNo: null,
      selectedAnchor: null,
      currentElementKind: 'empty',
      currentElementType: 'empty line',
      currentLinePreview: '',
    });
    expect(result.current.breakdown).toEqual({
      title: 'Unknown Title',
      characters: [],
      stats: { sceneCount: 0, pageCount: 0, totalLines: 0, totalWords: 0 },
    });
  });

  it('shows the initial tokens and scenes only until the first parse', () => {
    const initialScenes = [{ sceneNo: 1, heading: 'OLD', anchor: 'scene-1', lineNumber: 1 }];
    const seen: string[][] = [];
    renderHook(() => {
      const model = usePreviewModel({ documentValue: 'INT. NEW - DAY', cursorPosition: 0, initialScenes });
      seen.push(headings(model));
      return model;
    });
    expect(seen[0]).toEqual(['OLD']);
    expect(seen[seen.length - 1]).toEqual(['INT. NEW - DAY']);
  });

  const text = ['INT. HALL - DAY', '', 'MARA', 'Hello there.', '', 'EXT. YARD - NIGHT', '', `She runs ${'far '.repeat(30)}`, ''].join('\n');
  // Hands each token's source line to a page: the first scene on page 1, the rest on page 2.
  const layout: PreviewLayoutFunction = (blocks, options) => {
    expect(options).toEqual({ includeTitlePage: false });
    const lines = blocks.blocks.flatMap((block) =>
      block.kind === 'element' ? [block.token.source_line] : block.kind === 'dialogue' ? block.unit.tokens.map((token) => token.source_line) : [],
    );
    return {
      pageCount: 2,
      scenePages: { 1: 1, 2: 2 },
      pages: [
        { kind: 'body', number: 1, items: lines.filter((line) => (line ?? 0) < 5).map((line) => ({ line })) },
        { kind: 'body', number: 2, items: lines.filter((line) => (line ?? 0) >= 5).map((line) => ({ line })) },
      ],
    };
  };

  it.each([
    ['the heading', 3, { currentLine: 1, currentScene: 1, currentPage: 1 }, 'scene-heading', 'scene heading', 'INT. HALL - DAY'],
    ['the end of the cue line', text.indexOf('MARA') + 4, { currentLine: 3, currentScene: 1, currentPage: 1 }, 'character', 'character', 'MARA'],
    ['the dialogue', text.indexOf('Hello'), { currentLine: 4, currentScene: 1, currentPage: 1 }, 'dialogue', 'dialogue', 'Hello there.'],
    ['the long action line', text.indexOf('She'), { currentLine: 8, currentScene: 2, currentPage: 2 }, 'action', 'action', `She runs ${'far '.repeat(30)}`.slice(0, 100) + '…'],
    ['the empty last line', text.length, { currentLine: 9, currentScene: 2, currentPage: 2 }, 'empty', 'empty line', ''],
    ['nowhere', text.length + 5, { currentLine: 1, currentScene: 1, currentPage: 1 }, 'action', 'action', ''],
  ])('follows the cursor on %s', (_, cursorPosition, stats, kind, label, preview) => {
    const { result } = renderPreview({ documentValue: text, cursorPosition, layout });
    expect(result.current.writerStats).toMatchObject({ ...stats, pageCount: 2, totalScenes: 2, totalLines: 9 });
    expect(result.current.currentElementKind).toBe(kind);
    expect(result.current.currentElementType).toBe(label);
    expect(result.current.currentLinePreview).toBe(preview);
    expect(result.current.cursorSceneNo).toBe(stats.currentScene);
    expect(result.current.breakdown.stats.pageCount).toBe(2);
  });

  it('lays the script out as pages by default', () => {
    const script = longScript(12);
    const { result } = renderPreview({ documentValue: script, cursorPosition: script.length });
    const { pageCount, currentPage } = result.current.writerStats;
    expect(pageCount).toBeGreaterThan(3);
    expect(currentPage).toBe(pageCount);
    expect(result.current.breakdown.stats.pageCount).toBe(pageCount);
  });

  it('selects the first scene, then the one asked for', () => {
    const { result } = renderPreview({ documentValue: text, cursorPosition: text.length + 5 });
    expect(result.current.selectedAnchor).toEqual({ scene_no: 1, line_no: 1 });
    act(() => result.current.onSceneSelect(2));
    expect(result.current.selectedAnchor).toEqual({ scene_no: 2, line_no: 1 });
    act(() => result.current.onSceneSelect(7));
    expect(result.current.selectedAnchor).toEqual({ scene_no: 2, line_no: 1 });
  });

  it.each([
    ['a long script', `Title: B\n\n${longScript(3)}`],
    ['a short script', 'Title: B\n\nINT. B ONE - DAY\n\nGo.\n\nINT. B TWO - DAY\n\nStop.\n'],
    ['the same text again', `Notes first.\n\n${text}`],
  ])('starts at the first scene of %s loaded after another, parsed after its first frame', (_, loaded) => {
    const preface = `Notes first.\n\n${text}`;
    const { result, rerender } = renderPreview({ documentValue: preface, cursorPosition: 0, loadRevision: 1 });
    act(() => result.current.onSceneSelect(2));
    expect(result.current.activeSceneNo).toBe(2);
    rerender({ documentValue: loaded, cursorPosition: 0, loadRevision: 2 });
    // The old script's scenes are not the new one's: a new text's parse waits for the frame, and
    // the parse of the same text holds for it at once.
    expect(result.current.isParsing).toBe(loaded !== preface);
    expect(result.current.selectedAnchor).toEqual(loaded === preface ? { scene_no: 1, line_no: 1 } : null);
    act(() => vi.advanceTimersToNextFrame());
    act(() => vi.advanceTimersToNextTimer());
    expect(result.current.activeSceneNo).toBe(1);
    expect(result.current.isParsing).toBe(false);
    expect(result.current.scenes[0].lineNumber).toBe(loaded.split('\n').findIndex((line) => /^(INT|EXT)\./.test(line)) + 1);
  });

  it.each([
    ['before', true],
    ['after', false],
  ])('is not parsing once a short opened script is parsed, its text told %s the load', (_, textFirst) => {
    const source = new TextStore('Notes first.');
    const { result, rerender } = renderHook((props: { loadRevision: number }) => useParsedScript({ source, ...props }), {
      initialProps: { loadRevision: 1 },
    });
    expect(result.current.isParsing).toBe(false);
    const opened = 'INT. SMALL - DAY\n\nShort.';
    const tell = () => {
      source.set(opened, 0);
      source.notify();
    };
    act(() => {
      if (textFirst) tell();
      rerender({ loadRevision: 2 });
      if (!textFirst) tell();
    });
    act(() => vi.advanceTimersToNextFrame());
    act(() => vi.runOnlyPendingTimers());
    expect(headings(result.current)).toEqual(['INT. SMALL - DAY']);
    expect(result.current.isParsing).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('parses a loaded script once when its text reaches the parser before the load itself', () => {
    const source = new TextStore('Notes first.');
    const { result, rerender } = renderHook((props: { loadRevision: number }) => useParsedScript({ source, ...props }), {
      initialProps: { loadRevision: 1 },
    });
    tokenizer.calls = 0;
    const loaded = longScript(20);
    // The editor tells of the new text first; the load's own render comes first all the same.
    act(() => {
      source.set(loaded, 0);
      source.notify();
      flushSync(() => rerender({ loadRevision: 2 }));
    });
    act(() => vi.advanceTimersToNextFrame());
    act(() => vi.advanceTimersToNextTimer());
    expect(tokenizer.calls).toBe(1);
    expect(result.current.isParsing).toBe(false);
    expect(result.current.selectedAnchor).toEqual({ scene_no: 1, line_no: 1 });
  });

  it('falls back to the selected scene when the cursor is before any scene', () => {
    const preface = `Notes first.\n\n${text}`;
    const { result } = renderPreview({ documentValue: preface, cursorPosition: 0 });
    expect(result.current.cursorSceneNo).toBeNull();
    act(() => result.current.setSelectedAnchor({ scene_no: 2, line_no: 1 }));
    expect(result.current.activeSceneNo).toBe(2);
  });
});

describe('following a text source', () => {
  const figures = (text: string, editSize: number) => ({
    chars: text.length,
    words: 99,
    lines: 1,
    line: 0,
    lineText: text,
    kind: 'scene-heading' as const,
    editSize,
  });

  it('parses after the quiet spell or at once for a large edit, and shows the editor’s figures', () => {
    const source = new TextStore('INT. A - DAY');
    const { result } = renderHook(() => {
      const script = useParsedScript({ source });
      return { script, figures: useScriptFigures(script) };
    });
    const type = (text: string, editSize: number) =>
      act(() => {
        source.set(text, text.length, figures(text, editSize));
        source.notify();
      });

    type('INT. AB - DAY', 1);
    expect(result.current.script.isParsing).toBe(true);
    expect(result.current.figures.writerStats).toMatchObject({ wordCount: 99, charCount: 13, currentScene: 1 });
    expect(result.current.figures.currentLinePreview).toBe('INT. AB - DAY');
    act(() => vi.advanceTimersByTime(REPARSE_DELAY_MS));
    expect(headings(result.current.script)).toEqual(['INT. AB - DAY']);

    // Edits that add up past the limit but leave the text close to the parsed one still wait.
    type(`INT. AB - DAY${'x'.repeat(600)}`, 600);
    type('INT. AC - DAY', 601);
    expect(result.current.script.isParsing).toBe(true);
    type(`INT. AC - DAY\n\n${'y'.repeat(IMMEDIATE_REPARSE_CHARS)}`, IMMEDIATE_REPARSE_CHARS + 2);
    expect(result.current.script.isParsing).toBe(false);
    expect(tokenList(result.current.script.previewTokens).length).toBe(2);
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each([
    ['its last piece comes', true],
    ['it stops before its last piece', false],
  ])('parses a large edit made in pieces once, when %s', (_, lastComes) => {
    const source = new TextStore('INT. A - DAY');
    const { result } = renderHook(() => useParsedScript({ source }));
    const block = 'z'.repeat(IMMEDIATE_REPARSE_CHARS);
    const pieces = [`INT. A - DAY\n\n${block}`, `INT. A - DAY\n\n${block}\n\nEXT. B - NIGHT\n\n${block}`];
    const texts = lastComes ? [...pieces, `${pieces[1]}\n\nINT. C - DAY`] : pieces;
    const callsBefore = tokenizer.calls;
    texts.forEach((text, index) =>
      act(() => {
        const last = lastComes && index === texts.length - 1;
        source.set(text, text.length, { ...figures(text, 2 * IMMEDIATE_REPARSE_CHARS), piecesFollow: !last });
        source.notify();
      }),
    );
    if (!lastComes) {
      // Nothing is parsed while more pieces are awaited; the quiet spell's wait still comes.
      expect(result.current.isParsing).toBe(true);
      expect(tokenizer.calls).toBe(callsBefore);
      act(() => vi.advanceTimersByTime(REPARSE_DELAY_MS));
    }
    expect(result.current.isParsing).toBe(false);
    expect(tokenizer.calls).toBe(callsBefore + 1);
    expect(headings(result.current)).toEqual(lastComes ? ['INT. A - DAY', 'EXT. B - NIGHT', 'INT. C - DAY'] : ['INT. A - DAY', 'EXT. B - NIGHT']);
    expect(vi.getTimerCount()).toBe(0);
  });
});
