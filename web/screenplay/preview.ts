// The pure half of the preview model: how far the text has moved from the
// last parse, where the cursor stands, and the figures the status bar shows.

import { classifyLine, createLineState, marksBelowIn } from './classifier';
import { countWords } from './textFigures';
import { lastAtOrBefore } from './lastAtOrBefore';
import type { LineKind } from './lineTypes';
import type { ElementTypeLabel, PreviewLayout, PreviewLayoutPage, SceneEntry, WriterStats } from './previewTypes';

/** How many characters two texts differ in: the longer length less their common prefix and suffix. */
export function textDifference(a: string, b: string): number {
  const shorter = Math.min(a.length, b.length);
  let prefix = 0;
  while (prefix < shorter && a.charCodeAt(prefix) === b.charCodeAt(prefix)) prefix++;
  let suffix = 0;
  while (suffix < shorter - prefix && a.charCodeAt(a.length - 1 - suffix) === b.charCodeAt(b.length - 1 - suffix)) suffix++;
  return Math.max(a.length, b.length) - prefix - suffix;
}

/** Where each line of a text starts; lines are split at line feeds. */
export function lineStarts(text: string): number[] {
  const starts = [0];
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) starts.push(at + 1);
  return starts;
}

/** The 0-based line whose span, from its first character to just after its last, holds the cursor; -1 when none does. */
export function cursorLineIndex(starts: readonly number[], textLength: number, cursor: number): number {
  if (!Number.isFinite(cursor) || cursor < 0 || cursor > textLength) return -1;
  // Spans never overlap: a line ends just before the next one starts.
  return lastAtOrBefore(starts, cursor);
}

/**
 * The body page of each source line, gathered a page at a time in the layout's order, so the pages
 * need not be kept: a line on several pages belongs to the last; a line with no text of its own to
 * the nearest line above it that has.
 */
export class PageTableBuilder {
  private readonly pageOfLine: number[] = [];
  private bodyPage = 0;
  private highest = -1;

  addPage(page: PreviewLayoutPage): void {
    if (page.kind !== 'body') return;
    this.bodyPage++;
    for (const item of page.items) {
      const line = item.line;
      if (line === undefined || !Number.isInteger(line) || line < 0) continue;
      if (!(this.pageOfLine[line] >= this.bodyPage)) this.pageOfLine[line] = this.bodyPage;
      if (line > this.highest) this.highest = line;
    }
  }

  table(): Int32Array {
    const { pageOfLine, highest } = this;
    const table = new Int32Array(highest + 1);
    if (highest < 0) return table;
    let first = 0;
    while (pageOfLine[first] === undefined) first++;
    let current = pageOfLine[first];
    for (let line = 0; line <= highest; line++) {
      if (pageOfLine[line] !== undefined) current = pageOfLine[line];
      table[line] = current;
    }
    return table;
  }
}

/** For each source line, the body page it ends up on. */
export function buildPageTable(layout: PreviewLayout): number[] {
  const builder = new PageTableBuilder();
  for (const page of layout.pages) builder.addPage(page);
  return Array.from(builder.table());
}

export interface StatsInput {
  text: string;
  starts: readonly number[];
  cursor: number;
  scenes: readonly SceneEntry[];
  pageCount: number;
  scenePages: Readonly<Record<number, number>>;
  pageTable: Readonly<ArrayLike<number>>;
  /** The text's word count when already known (kept up to date by the edit). */
  wordCount?: number;
}

export function computeWriterStats(input: StatsInput): WriterStats {
  const { text, starts, cursor } = input;
  const cursorLine = cursorLineIndex(starts, text.length, cursor);
  return writerStatsAt(
    {
      totalLines: starts.length,
      currentLine: cursorLine < 0 ? 1 : cursorLine + 1,
      charCount: text.length,
      wordCount: input.wordCount ?? countWords(text),
    },
    input,
  );
}

/** Where the cursor is and how big the text is, as counted wherever the text is kept. */
export interface TextPosition {
  totalLines: number;
  /** 1-based. */
  currentLine: number;
  charCount: number;
  wordCount: number;
}

/** Whether each scene's line is at or below the one before it; asked once per list. */
const inLineOrder = new WeakMap<readonly SceneEntry[], boolean>();

function scenesInLineOrder(scenes: readonly SceneEntry[]): boolean {
  let ordered = inLineOrder.get(scenes);
  if (ordered === undefined) {
    ordered = scenes.every((scene, at) => at === 0 || scenes[at - 1].lineNumber <= scene.lineNumber);
    inLineOrder.set(scenes, ordered);
  }
  return ordered;
}

/**
 * The scene `line` (1-based) is in: the last one with the highest heading line at or above it.
 * The parse lists scenes in line order, so each keystroke looks at a few of them, not at all of
 * the 24,000 scenes of the largest script.
 */
export function sceneAtLine(scenes: readonly SceneEntry[], line: number): SceneEntry | undefined {
  let found: SceneEntry | undefined;
  if (!scenesInLineOrder(scenes)) {
    for (const scene of scenes) {
      if (scene.lineNumber <= line && scene.lineNumber >= (found?.lineNumber ?? -1)) found = scene;
    }
    return found;
  }
  let low = 0;
  let high = scenes.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (scenes[middle].lineNumber <= line) low = middle + 1;
    else high = middle;
  }
  found = scenes[low - 1];
  return found && found.lineNumber >= -1 ? found : undefined;
}

/** The figures at `position`, with its scene and page from the last parse. */
export function writerStatsAt(
  position: TextPosition,
  parsed: Pick<StatsInput, 'scenes' | 'pageCount' | 'scenePages' | 'pageTable'>,
): WriterStats {
  const { scenes, pageCount, scenePages, pageTable } = parsed;
  const { currentLine } = position;

  const currentScene = sceneAtLine(scenes, currentLine)?.sceneNo ?? 0;

  let currentPage: number;
  if (pageTable.length > 0) {
    currentPage = pageTable[Math.min(Math.max(currentLine - 1, 0), pageTable.length - 1)];
  } else {
    currentPage = (currentScene > 0 ? scenePages[currentScene] : undefined) ?? 1;
  }
  currentPage = Math.min(currentPage, pageCount > 0 ? pageCount : 1);

  return {
    totalLines: position.totalLines,
    currentLine,
    totalScenes: scenes.length,
    currentScene,
    charCount: position.charCount,
    wordCount: position.wordCount,
    pageCount,
    currentPage,
  };
}

/** Every line's kind, one running state over the whole text and no cursor rule. */
export function classifyTextLines(text: string): LineKind[] {
  const state = createLineState();
  const lines = text.split('\n');
  const below = marksBelowIn(lines);
  return lines.map((line, index) => {
    below.index = index;
    return classifyLine(line, state, below);
  });
}

export function elementLabel(kind: LineKind): ElementTypeLabel {
  if (kind === 'scene-heading') return 'scene heading';
  if (kind === 'empty') return 'empty line';
  return kind;
}

const PREVIEW_LENGTH = 100;

export function linePreview(line: string | undefined): string {
  if (line === undefined) return '';
  return line.length > PREVIEW_LENGTH ? `${line.slice(0, PREVIEW_LENGTH)}…` : line;
}
