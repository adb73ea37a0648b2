// The one road from text to elements: tokens numbered by scene, tied to the
// writer's own lines, and the scene list. A tokeniser failure never escapes:
// the classifier's view of the lines stands in, with the error alongside.

import { classifyLine, createLineState } from './classifier';
import { sceneStarts, runningKinds } from './sceneLines';
import { FountainDocument, splitSourceLines } from './scriptModel';
import { cleanTokenizerMessage, type FountainTokenizer } from './tokenize';
import type { LineKind } from './lineTypes';
import type { ParsedDocument, SceneEntry } from './previewTypes';
import type { ScriptToken } from './tokenTypes';

export interface ParseOptions {
  /** The tokeniser to run; the Fountain library's by default. */
  tokenize?: FountainTokenizer;
}

/** A scene-heading line of the writer's text. */
export interface SceneLine {
  /** 1-based. */
  line: number;
  heading: string;
}

const SCENE_NUMBER_MARK = /\s*#[\p{L}\p{N}_.-]+#\s*$/u;
const FORCING_DOT = /^\.(?!\.)/;

/** A heading as the writer sees it: without its scene-number mark or forcing full stop. */
export function sceneLineHeading(line: string): string {
  return line.trim().replace(SCENE_NUMBER_MARK, '').replace(FORCING_DOT, '').trim();
}

/** The scene-heading lines, where the scenes start as the editor numbers them. */
export function findSceneLines(lines: readonly string[]): SceneLine[] {
  return Array.from(sceneStarts(runningKinds(lines)), ({ index }) => ({ line: index + 1, heading: sceneLineHeading(lines[index]) }));
}

// ---------------------------------------------------------------------------
// Numbering

const HEADING_TYPES = new Set(['scene_heading', 'scene']);
const COUNTED_TYPES = new Set(['action', 'transition', 'shot', 'note', 'character', 'dialogue', 'lyrics']);

/** A fresh copy of a token with every field but those this pipeline derives. */
function copyToken({ scene_no: _sceneNo, line_no: _lineNo, source_line: _sourceLine, ...fields }: ScriptToken): ScriptToken {
  return fields;
}

/** Copies of the tokens with their scene and line numbers. */
export function numberTokens(tokens: readonly ScriptToken[]): ScriptToken[] {
  let scene = 0;
  let line = 0;
  return tokens.map((token) => {
    if (HEADING_TYPES.has(token.type)) {
      scene++;
      line = 1;
    } else if (scene > 0 && COUNTED_TYPES.has(token.type)) {
      line++;
    }
    const numbered = copyToken(token);
    if (scene > 0) numbered.scene_no = scene;
    if (line > 0) numbered.line_no = line;
    return numbered;
  });
}

// ---------------------------------------------------------------------------
// Tying tokens to the writer's lines

const BONEYARD = /\/\*[\s\S]*?\*\//g;
/** A note within one paragraph: a blank line ends a note as it ends the element it stands in. */
const INLINE_NOTE = /\[\[(?:(?!\n[^\S\n]*\n)[\s\S])*?\]\]/g;
const STRAY_BONEYARD_END = /\*\//g;
const EMPHASIS = /\\([*_])|[*_]+/g;
const MAY_HOLD_EMPHASIS = /[*_]/;
const LEADING_MARKER = /^[.!@~>]\s*/;
const TRAILING_MARKER = /\s*[<^]$/;

function keepLineBreaks(removed: string): string {
  return removed.replace(/[^\n]/g, '');
}

const LEADING_MARKS = new Set(['.', '!', '@', '~', '>']);
const SPACING_TO_EVEN = /\s{2,}|[^\S ]/;

// Called for every line of the script and of every token: each pattern runs only where its
// first character says it may match.
function lineKey(line: string): string {
  let key = line.trim();
  if (key === '') return '';
  if (LEADING_MARKS.has(key[0])) key = key.replace(LEADING_MARKER, '');
  const last = key[key.length - 1];
  if (last === '<' || last === '^') key = key.replace(TRAILING_MARKER, '');
  if (key.includes('#')) key = key.replace(SCENE_NUMBER_MARK, '');
  if (SPACING_TO_EVEN.test(key)) key = key.replace(/\s+/g, ' ');
  return key.trim().toUpperCase();
}

/** One comparison key per line: markup, boneyard and element marks gone, spacing and case evened out. */
export function lineKeys(text: string): string[] {
  let plain = text;
  if (plain.includes('/*')) plain = plain.replace(BONEYARD, keepLineBreaks);
  // As the print does: a closing mark left over closes nothing and is no text.
  if (plain.includes('*/')) plain = plain.replace(STRAY_BONEYARD_END, '');
  if (plain.includes('[[')) plain = plain.replace(INLINE_NOTE, keepLineBreaks);
  if (MAY_HOLD_EMPHASIS.test(plain)) plain = plain.replace(EMPHASIS, (_, escaped: string | undefined) => escaped ?? '');
  // Most elements are one line: no list of pieces to split out.
  return plain.includes('\n') ? plain.split('\n').map(lineKey) : [lineKey(plain)];
}

const UNTIED_TYPES = new Set([
  'dialogue_begin',
  'dialogue_end',
  'dual_dialogue_begin',
  'dual_dialogue_end',
  'spaces',
  'boneyard',
  'page_break',
  'note',
  'synopsis',
  'section',
]);

/** Lines by key, each list read forward only, so a whole pass stays linear. */
class LineFinder {
  private readonly lines = new Map<string, number[]>();
  private readonly read = new Map<string, number>();

  constructor(keys: readonly string[]) {
    keys.forEach((key, index) => {
      if (!key) return;
      const list = this.lines.get(key);
      if (list) list.push(index);
      else this.lines.set(key, [index]);
    });
  }

  /** The first line at or after `from` with this key, or -1. */
  find(key: string, from: number): number {
    const list = this.lines.get(key);
    if (!list) return -1;
    let at = this.read.get(key) ?? 0;
    while (at < list.length && list[at] < from) at++;
    this.read.set(key, at);
    return at < list.length ? list[at] : -1;
  }
}

/** How a tying pass went, for telling whether a piece of script was tied as the whole would be. */
export interface TieReport {
  /** The line after the last tied token's lines. */
  cursor: number;
  /** Whether some token with a key found no line, so in a longer text it could have found one further on. */
  unfound: boolean;
  /** Whether some token's lines could have run on past the last line. */
  overran: boolean;
}

/** Sets `source_line` on the pipeline's own token copies. */
export function tieTokensToLines(tokens: ScriptToken[], keys: readonly string[]): TieReport {
  const finder = new LineFinder(keys);
  const report: TieReport = { cursor: 0, unfound: false, overran: false };
  for (const token of tokens) {
    if (token.is_title === true || UNTIED_TYPES.has(token.type)) continue;
    const pieces = lineKeys(token.text ?? token.transition ?? '');
    if (!pieces[0]) continue;
    const found = finder.find(pieces[0], report.cursor);
    if (found < 0) {
      report.unfound = true;
      continue;
    }
    let matched = 1;
    while (matched < pieces.length && found + matched < keys.length && keys[found + matched] === pieces[matched]) matched++;
    if (matched < pieces.length && found + matched === keys.length) report.overran = true;
    token.source_line = found;
    report.cursor = found + matched;
  }
  return report;
}

// ---------------------------------------------------------------------------
// Scene list

function sceneEntry(sceneNo: number, heading: string, lineNumber: number): SceneEntry {
  return { sceneNo, heading: heading || `Scene ${sceneNo}`, anchor: `scene-${sceneNo}`, lineNumber };
}

export function scenesFromLines(sceneLines: readonly SceneLine[]): SceneEntry[] {
  return sceneLines.map((sceneLine, index) => sceneEntry(index + 1, sceneLine.heading, sceneLine.line));
}

export function scenesFromTokens(tokens: readonly ScriptToken[], sceneLines: readonly SceneLine[]): SceneEntry[] {
  const seen = new Set<number>();
  const headings: Array<{ sceneNo: number; heading: string }> = [];
  for (const token of tokens) {
    if (!HEADING_TYPES.has(token.type) || token.scene_no === undefined || seen.has(token.scene_no)) continue;
    seen.add(token.scene_no);
    headings.push({ sceneNo: token.scene_no, heading: (token.text ?? '').trim() });
  }

  if (headings.length === sceneLines.length) {
    return headings.map(({ sceneNo, heading }, k) => sceneEntry(sceneNo, heading, sceneLines[k].line));
  }

  const finder = new LineFinder(sceneLines.map((sceneLine) => sceneLine.heading.toLowerCase()));
  let nextUnused = 0;
  let previousLine = 0;
  return headings.map(({ sceneNo, heading }) => {
    let lineNumber: number;
    if (nextUnused < sceneLines.length) {
      const equal = heading ? finder.find(heading.toLowerCase(), nextUnused) : -1;
      const used = equal >= 0 ? equal : nextUnused;
      lineNumber = sceneLines[used].line;
      nextUnused = used + 1;
    } else {
      lineNumber = previousLine + 1;
    }
    previousLine = lineNumber;
    return sceneEntry(sceneNo, heading, lineNumber);
  });
}

// ---------------------------------------------------------------------------
// Fallback elements

const FALLBACK_TYPES: Partial<Record<LineKind, string>> = {
  'scene-heading': 'scene_heading',
  character: 'character',
  parenthetical: 'parenthetical',
  dialogue: 'dialogue',
  transition: 'transition',
  lyrics: 'lyrics',
  action: 'action',
};

/** Elements built from the line classifier, for when the tokeniser fails. */
function fallbackTokens(lines: readonly string[]): ScriptToken[] {
  const state = createLineState();
  const tokens: ScriptToken[] = [];
  for (const line of lines) {
    const kind = classifyLine(line, state);
    const type = FALLBACK_TYPES[kind];
    if (!type) continue;
    let text = line.trim();
    if (kind === 'lyrics') text = text.replace(/^~\s?/, '');
    if (!text) continue;
    tokens.push(kind === 'transition' ? { type, text, transition: text } : { type, text });
  }
  return tokens;
}

function errorMessage(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  return cleanTokenizerMessage(message);
}

/** Numbered elements from the tokeniser; from the line classifier, with the error, when it fails. */
function numberedElements(text: string, options: ParseOptions): { tokens: ScriptToken[]; error: string | null } {
  try {
    return { tokens: numberTokens(new FountainDocument(text, options.tokenize).getTokens()), error: null };
  } catch (error) {
    console.error('Failed to parse fountain document', error);
    return { tokens: numberTokens(fallbackTokens(splitSourceLines(text))), error: errorMessage(error) };
  }
}

export function parseFountainDocument(text: string, options: ParseOptions = {}): ParsedDocument {
  if (text.trim() === '') return { tokens: [], scenes: [], error: null };
  // Each pass's line list is made only for it and let go after, so a long script never holds two
  // lists of its lines at once, nor one beside the tokeniser's work.
  const sceneLines = findSceneLines(splitSourceLines(text));
  const { tokens, error } = numberedElements(text, options);
  tieTokensToLines(tokens, lineKeys(text));
  const scenes = error === null ? scenesFromTokens(tokens, sceneLines) : [];
  return { tokens, scenes: scenes.length > 0 ? scenes : scenesFromLines(sceneLines), error };
}

/**
 * The numbered elements alone, as printing needs them: not tied to the writer's lines and
 * without the scene list, which spares a pass over every line for each.
 */
export function parseScriptElements(text: string, options: ParseOptions = {}): Pick<ParsedDocument, 'tokens' | 'error'> {
  if (text.trim() === '') return { tokens: [], error: null };
  return numberedElements(text, options);
}
