// The parse of one piece of a script cut at a scene heading, and where such cuts may fall. A piece
// parsed alone gives the very tokens the whole script's parse gives for its lines, once numbered on
// from the pieces before it, provided the cut carries no state: the line before the heading empty,
// the last line above it that is not empty ending in a visible character, the heading its own paragraph that both the
// line classifier and the tokeniser read as one, and no boneyard or note left open across it. What
// a piece's parse cannot tell alone (a speech pairing across the cut, a token tied to a line in
// another piece) it reports, so the caller checks it against its neighbours.

import { SCENE_HEADING_PATTERN } from './classifier';
import { findSceneLines, lineKeys, numberTokens, tieTokensToLines, type SceneLine } from './parse';
import { normalizeFountainSource, splitSourceLines } from './scriptModel';
import { tokenizeFountainBefore, tokenizerReadsHeading } from './tokenize';
import type { ScriptToken } from './tokenTypes';

/** A piece's parse, numbered as if it were the whole script: scenes from 1, lines from 0. */
export interface PieceParse {
  tokens: ScriptToken[];
  /** The classifier's scene headings, lines 1-based within the piece. */
  sceneLines: SceneLine[];
  /** How many scenes the piece's tokens number. */
  scenes: number;
  lineCount: number;
  /** The pairing flag the piece was parsed with, and the one it hands to the piece before. */
  dualAfter: boolean;
  dualBefore: boolean;
  /** The comparison key of the piece's first line. */
  firstKey: string;
  /** The keys of the lines after its last tied token: a token of the next piece must not find one. */
  tailKeys: ReadonlySet<string>;
}

const BONEYARD = /\/\*[\s\S]*?\*\//g;
const INLINE_NOTE = /\[\[[\s\S]*?\]\]/g;
const HEADING_TYPES = new Set(['scene_heading', 'scene']);
const ENDS_VISIBLE = /\S$/;
const STARTS_VISIBLE = /^\S/;
const MOST_EMPTY_LINES_ABOVE = 64;

/**
 * A copy of `text` that keeps none of the longer text it may have been cut from: a piece is kept
 * over many edits, and a cut string would keep every old whole script alive.
 */
function detached(text: string): string {
  return text.length === 0 ? text : `${text} `.slice(0, -1);
}

/** Whether line `index` of `lines` starts a piece. */
export function isCutLine(lines: readonly string[], index: number): boolean {
  if (index < 2 || lines[index - 1] !== '') return false;
  // Empty lines before it, then one ending in a visible character: a white-space line at the end
  // of a piece would be read differently from the same line in the middle of the whole.
  let above = index - 2;
  while (above > 0 && lines[above] === '' && index - above < MOST_EMPTY_LINES_ABOVE) above--;
  if (!ENDS_VISIBLE.test(lines[above])) return false;
  const line = lines[index];
  if (!STARTS_VISIBLE.test(line)) return false;
  if (index + 1 < lines.length && lines[index + 1] !== '') return false;
  return SCENE_HEADING_PATTERN.test(line.trim()) && tokenizerReadsHeading(line);
}

/** Whether the line classifier is inside a boneyard after `text`, started outside one. */
function classifierInBoneyard(text: string): boolean {
  let inside = false;
  for (const raw of text.split('\n')) {
    if (!inside && !raw.includes('/*')) continue;
    const line = raw.replace(/\t/g, ' ').trim();
    if (inside) inside = !line.includes('*/');
    else if (line.startsWith('/*')) inside = line.indexOf('*/', 2) < 0;
  }
  return inside;
}

/** Whether `text` leaves no boneyard or note open at its end, for every pass that strips them. */
export function closesAtEnd(text: string): boolean {
  let plain = text;
  if (plain.includes('/*')) {
    plain = plain.replace(BONEYARD, '');
    if (plain.includes('/*') || classifierInBoneyard(text)) return false;
  }
  return !plain.includes('[[') || !plain.replace(INLINE_NOTE, '').includes('[[');
}

/**
 * The parse of one piece; null when it cannot stand for its lines in the whole: the tokeniser
 * failed, a token found no line of the piece or may run on past it (unless `last`, nothing
 * follows), or a piece that is not `first` does not open with its heading tied to its first line.
 */
export function parsePiece(text: string, dualAfter: boolean, first: boolean, last: boolean): PieceParse | null {
  const sceneLines = findSceneLines(splitSourceLines(text)).map(({ line, heading }) => ({ line, heading: detached(heading) }));
  let tokenized: { tokens: ScriptToken[]; dualBefore: boolean };
  try {
    tokenized = tokenizeFountainBefore(normalizeFountainSource(text), dualAfter);
  } catch {
    return null;
  }
  const tokens = numberTokens(tokenized.tokens);
  const keys = lineKeys(text);
  const report = tieTokensToLines(tokens, keys);
  if (!last && (report.unfound || report.overran)) return null;
  if (!first && !(tokens.length > 0 && HEADING_TYPES.has(tokens[0].type) && tokens[0].source_line === 0)) return null;
  const tailKeys = new Set<string>();
  for (let index = report.cursor; index < keys.length; index++) if (keys[index]) tailKeys.add(detached(keys[index]));
  return {
    tokens,
    sceneLines,
    scenes: tokens.length > 0 ? (tokens[tokens.length - 1].scene_no ?? 0) : 0,
    lineCount: keys.length,
    dualAfter,
    dualBefore: tokenized.dualBefore,
    firstKey: detached(keys[0] ?? ''),
    tailKeys,
  };
}

/** Moves a piece's numbers on: its lines by `lines`, its scenes by `scenes`. */
export function shiftPiece(piece: PieceParse, lines: number, scenes: number): void {
  if (lines === 0 && scenes === 0) return;
  for (const token of piece.tokens) {
    if (token.source_line !== undefined) token.source_line += lines;
    if (token.scene_no !== undefined) token.scene_no += scenes;
  }
  for (const sceneLine of piece.sceneLines) sceneLine.line += lines;
}
