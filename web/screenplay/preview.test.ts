import { describe, expect, it } from 'vitest';
import { buildPageTable, computeWriterStats, cursorLineIndex, lineStarts, linePreview, sceneAtLine, textDifference, writerStatsAt } from './preview';
import type { PreviewLayout, SceneEntry } from './previewTypes';

describe('textDifference', () => {
  it.each([
    ['abc', 'abc', 0],
    ['abc', 'abXc', 1],
    ['aaaa', 'aa', 2],
    ['', 'x'.repeat(1000), 1000],
    ['start middle end', 'start end', 7],
    ['abab', 'ab', 2],
  ])('%j against %j is %d', (a, b, difference) => {
    expect(textDifference(a, b)).toBe(difference);
    expect(textDifference(b, a)).toBe(difference);
  });
});

describe('cursorLineIndex', () => {
  const text = 'ab\n\ncd\n';
  const starts = lineStarts(text);
  it.each([
    [0, 0],
    [2, 0],
    [3, 1],
    [4, 2],
    [6, 2],
    [7, 3],
    [8, -1],
    [-1, -1],
  ])('cursor %d is on line %d', (cursor, line) => {
    expect(cursorLineIndex(starts, text.length, cursor)).toBe(line);
  });
});

describe('buildPageTable', () => {
  const layout = (pages: Array<Array<number | undefined>>, title = false): PreviewLayout => ({
    pages: [
      ...(title ? [{ kind: 'title' as const, items: [{ line: 99 }] }] : []),
      ...pages.map((lines, index) => ({ kind: 'body' as const, number: index + 1, items: lines.map((line) => ({ line })) })),
    ],
    pageCount: pages.length,
    scenePages: {},
  });

  it.each([
    ['no listed lines', layout([[undefined]]), []],
    ['gaps take the page of the line before; leading lines the first page listed', layout([[2, 4], [6]]), [1, 1, 1, 1, 1, 1, 2]],
    ['a line split over two pages takes the later', layout([[0, 3], [3, 5]]), [1, 1, 1, 2, 2, 2]],
    ['title pages are not counted', layout([[1], [2]], true), [1, 1, 2]],
  ])('%s', (_, pages, table) => {
    expect(buildPageTable(pages)).toEqual(table);
  });
});

describe('computeWriterStats', () => {
  const scenes: SceneEntry[] = [
    { sceneNo: 1, heading: 'A', anchor: 'scene-1', lineNumber: 1 },
    { sceneNo: 2, heading: 'B', anchor: 'scene-2', lineNumber: 4 },
  ];
  const text = 'INT. A\n\nx\nINT. B\ny y';
  const stats = (cursor: number, extra: { pageCount?: number; pageTable?: number[]; scenePages?: Record<number, number> } = {}) =>
    computeWriterStats({
      text,
      starts: lineStarts(text),
      cursor,
      scenes,
      pageCount: extra.pageCount ?? 0,
      scenePages: extra.scenePages ?? {},
      pageTable: extra.pageTable ?? [],
    });

  it('counts lines, words and characters and finds the scene', () => {
    expect(stats(text.length)).toEqual({
      totalLines: 5,
      currentLine: 5,
      totalScenes: 2,
      currentScene: 2,
      charCount: text.length,
      wordCount: 7,
      pageCount: 0,
      currentPage: 1,
    });
    expect(stats(8).currentScene).toBe(1);
    expect(stats(999).currentLine).toBe(1);
  });

  it.each([
    ['from the line table, clamped into it', { pageCount: 3, pageTable: [1, 2] }, 2],
    ['from the current scene without a table', { pageCount: 3, scenePages: { 2: 3 } }, 3],
    ['never beyond the page count', { pageCount: 2, scenePages: { 2: 3 } }, 2],
  ])('takes the page %s', (_, extra, page) => {
    expect(stats(text.length, extra).currentPage).toBe(page);
  });
});

describe('sceneAtLine', () => {
  const scene = (sceneNo: number, lineNumber: number): SceneEntry => ({ sceneNo, heading: `S${sceneNo}`, anchor: `scene-${sceneNo}`, lineNumber });
  /** The rule itself: of the scenes at or above the line, the one with the highest line; the later on a tie. */
  const byRule = (scenes: readonly SceneEntry[], line: number) => {
    let found: SceneEntry | undefined;
    for (const entry of scenes) if (entry.lineNumber <= line && entry.lineNumber >= (found?.lineNumber ?? -1)) found = entry;
    return found;
  };
  const lists: [string, SceneEntry[]][] = [
    ['none', []],
    ['in line order', [scene(1, 3), scene(2, 10), scene(3, 40)]],
    ['two on one line', [scene(1, 3), scene(2, 10), scene(3, 10), scene(4, 12)]],
    ['lines not known (0, -1) and far below', [scene(1, -5), scene(2, -1), scene(3, 0), scene(4, 7)]],
    ['out of order', [scene(1, 30), scene(2, 5), scene(3, 18), scene(4, 5)]],
  ];
  it.each(lists)('finds the scene the rule finds at every line (%s)', (_, scenes) => {
    for (let line = -6; line <= 45; line++) expect(sceneAtLine(scenes, line)).toBe(byRule(scenes, line));
  });

  it('looks at a few scenes per keystroke in a script of 24,000 scenes, not at every one', () => {
    let reads = 0;
    const scenes = Array.from({ length: 24_000 }, (_, at) => {
      const entry = scene(at + 1, 10 + at * 30);
      return { ...entry, get lineNumber() { reads++; return entry.lineNumber; } };
    });
    const sceneOfStatusBar = (line: number) =>
      writerStatsAt({ totalLines: 900_000, currentLine: line, charCount: 0, wordCount: 0 }, { scenes, pageCount: 0, scenePages: {}, pageTable: [] }).currentScene;
    expect(sceneOfStatusBar(1)).toBe(0);
    for (const line of [10, 12_345, 719_999, 900_000]) {
      reads = 0;
      expect(sceneOfStatusBar(line)).toBe(Math.min(24_000, Math.floor((line - 10) / 30) + 1));
      expect(reads).toBeLessThanOrEqual(2 * Math.ceil(Math.log2(24_000)) + 2);
    }
  });
});

describe('linePreview', () => {
  it('cuts long lines', () => {
    expect(linePreview('x'.repeat(100))).toBe('x'.repeat(100));
    expect(linePreview('x'.repeat(101))).toBe(`${'x'.repeat(100)}…`);
    expect(linePreview(undefined)).toBe('');
  });
});
