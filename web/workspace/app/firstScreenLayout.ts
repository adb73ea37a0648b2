// What the page's first screen shows of the last script before the writing screen has loaded: the
// header's words and the script's first lines, each with the kind, title-page mark and scene number
// the editor gives it when it opens the script (cursor at the top). Pure, and small enough for the
// page's entry: nothing here may bring in the editor library or React.
import { classifyLine, classifyLines, createLineState } from '../../screenplay/classifier';
import type { LineKind } from '../../screenplay/lineTypes';
import { sceneStarts, startsScene } from '../../screenplay/sceneLines';
import { titlePageLineCount } from '../../editor/titlePage';
import { FIT_WIDTH_PREF, PAGE_COLUMNS, SCREENPLAY_LAYOUT_PREF, layoutStyle } from '../../editor/layoutColumns';
import { DEFAULT_EDITOR_THEME, EDITOR_THEME_KEY, themeFromStoredValue } from '../../editor/themes';
import { scriptDisplayName } from '../../document/scriptDisplayName';
import type { OpenedFile } from '../../document/records';
import { readBooleanPreference, type PreferenceStore } from '../../shell/preferences';
import type { FirstScreenFrame, FirstScreenLine } from '../../shell/firstScreen';
import { autosaveText } from '../header/autosave';

/** Lines drawn at most, whatever the window's height. */
export const FIRST_SCREEN_LINES = 120;
/** The editor's smallest line, in rem: its type (.95rem, larger only with fit width) at its line height (1.6). */
const SMALLEST_LINE_REM = 0.95 * 1.6;

/** How many lines fill a window `height` pixels high at least, at `rem` pixels to the rem. */
export function linesToFill(height: number, rem: number): number {
  return Math.min(FIRST_SCREEN_LINES, Math.ceil(height / (rem * SMALLEST_LINE_REM)) + 1);
}
/** Characters read at most for them, so a script of one enormous line costs no more. */
const FIRST_SCREEN_CHARS = 64 * 1024;

/** The first `count` lines of `text` (the editor's line breaks), without splitting the rest of it. */
export function leadingLines(text: string, count: number, maxChars = FIRST_SCREEN_CHARS): string[] {
  const lines: string[] = [];
  const head = text.length > maxChars ? text.slice(0, maxChars) : text;
  const breaks = /\r\n?|\n/g;
  let start = 0;
  while (lines.length < count) {
    const found = breaks.exec(head);
    if (!found) {
      lines.push(head.slice(start));
      break;
    }
    lines.push(head.slice(start, found.index));
    start = found.index + found[0].length;
  }
  return lines;
}

/**
 * The first `count` lines of a script as the editor opens it. A line's kind hangs only on the lines
 * above it and the one after it, so one line more than is shown is classified.
 */
export function firstScreenLines(text: string, count: number, screenplayLayout: boolean): FirstScreenLine[] {
  const lines = leadingLines(text, count + 1);
  const kinds = classifyLines(lines, 0);
  const shown = Math.min(count, lines.length);
  const titleLines = screenplayLayout ? titlePageLineCount((index) => lines[index], lines.length) : 0;
  const sceneNumbers = new Map<number, number>();
  if (screenplayLayout) for (const { index, sceneNo } of sceneStarts(kinds.slice(0, shown))) sceneNumbers.set(index, sceneNo);
  return lines.slice(0, shown).map((line, index) => ({
    text: line,
    classes: lineClasses(kinds[index], index < titleLines),
    sceneNumber: sceneNumbers.has(index) ? String(sceneNumbers.get(index)) : null,
  }));
}

/** Lines the editor classifies when it opens a script, at least; their kinds tell it whether the script has scenes. */
export const OPENING_CLASSIFIED_LINES = 300;

/**
 * Whether the script has a scene heading, as the editor tells when it opens it: true for a heading
 * among its first lines, false when they are all of it and hold none, null when the rest must wait.
 */
export function openingSceneHeadings(text: string): boolean | null {
  const lines = leadingLines(text, OPENING_CLASSIFIED_LINES + 1);
  // Read up to the first heading only: the cue rule after a line never makes or unmakes one.
  const state = createLineState();
  if (lines.some((line) => startsScene(classifyLine(line, state)))) return true;
  const whole = lines.length <= OPENING_CLASSIFIED_LINES && text.length <= FIRST_SCREEN_CHARS;
  return whole ? false : null;
}

function lineClasses(kind: LineKind, titlePage: boolean): string {
  return `cm-line cm-${kind}${titlePage ? ' cm-title-page' : ''}`;
}

function storedTheme(store: PreferenceStore): string {
  try {
    return themeFromStoredValue(store.read(EDITOR_THEME_KEY)) ?? DEFAULT_EDITOR_THEME;
  } catch {
    return DEFAULT_EDITOR_THEME;
  }
}

/** The header's save state of the script just opened, as the writing screen words it. */
export function openedAutosave(opened: OpenedFile): string {
  return autosaveText({ status: 'saved', lastSavedAt: opened.modifiedMs, resourceLabel: 'Script' });
}

/** The first screen of `opened`, `lineCount` lines of it, with the writer's stored view settings. */
export function firstScreenOf(opened: OpenedFile, store: PreferenceStore, lineCount = FIRST_SCREEN_LINES): FirstScreenFrame {
  const screenplayLayout = readBooleanPreference(SCREENPLAY_LAYOUT_PREF, store);
  const fitWidth = readBooleanPreference(FIT_WIDTH_PREF, store);
  return {
    title: scriptDisplayName(opened.name),
    stageLabel: 'On this computer',
    theme: storedTheme(store),
    layoutStyle: screenplayLayout ? layoutStyle() : null,
    fitColumns: fitWidth ? PAGE_COLUMNS : null,
    lines: firstScreenLines(opened.contents, lineCount, screenplayLayout),
    sceneHeadings: openingSceneHeadings(opened.contents),
  };
}
