// What the spelling checker sees of a script: markup, cues, notes, boneyard and the title page are
// blanked out with spaces. Every hidden UTF-16 code unit becomes one space and line breaks stay, so
// an offset into the masked text is the same offset into the document (the checker's spans are
// UTF-16 offsets too).
//
// A part of the script can be masked on its own when it starts the script or starts after a blank
// line, given what runs into it from before: an open boneyard and the inline notes that reach it.

import { classifyLine, createLineState } from '../../screenplay/classifier';
import type { LineKind } from '../../screenplay/lineTypes';

const LINE_BREAK = /(\r\n|\r|\n)/;
const TITLE_KEY_LINE = /^\p{L}[\p{L}\p{N} ]*:/u;
const INLINE_NOTE = /\[\[[\s\S]*?\]\]/g;
const EMPHASIS_MARKS = /[*_\\]/g;
const LEADING_MARKER = /^(\s*)[!~.@>]/;
const TRAILING_CENTRE_MARK = /<(\s*)$/;
const HIDDEN_KINDS = new Set(['character', 'note', 'boneyard']);

/** A stretch of text, as offsets. */
export interface Span {
  from: number;
  to: number;
}

/** What runs into a part of the script from the text before it. */
export interface MaskContext {
  /** The part starts the script, so its first lines may be a title page. */
  atStart: boolean;
  /** A boneyard opened before the part is still open where it starts. */
  insideBoneyard: boolean;
  /** The inline notes that overlap the part, in the part's own offsets (they may run past either end). */
  notes: readonly Span[];
}

function blank(text: string): string {
  return text.replace(/[^\r\n]/g, ' ');
}

export function isBlankLine(line: string): boolean {
  return line.trim() === '';
}

/** Whether a script whose first line is this starts with a title page. */
export function isTitleKeyLine(line: string): boolean {
  return TITLE_KEY_LINE.test(line.trim());
}

/** Splits into lines and the separators after them, so the text can be put back exactly. */
function splitLines(text: string): { lines: string[]; breaks: string[] } {
  const parts = text.split(LINE_BREAK);
  const lines: string[] = [];
  const breaks: string[] = [];
  parts.forEach((part, index) => (index % 2 === 0 ? lines : breaks).push(part));
  return { lines, breaks };
}

function joinLines(lines: readonly string[], breaks: readonly string[]): string {
  let text = '';
  lines.forEach((line, index) => {
    text += line + (breaks[index] ?? '');
  });
  return text;
}

/** How many lines at the start form the title page: a key line first, then up to the first blank line. */
function titlePageLength(lines: readonly string[]): number {
  if (lines.length === 0 || !isTitleKeyLine(lines[0])) return 0;
  const firstBlank = lines.findIndex(isBlankLine);
  return firstBlank === -1 ? lines.length : firstBlank;
}

function maskMarkup(line: string): string {
  return line
    .replace(EMPHASIS_MARKS, ' ')
    .replace(LEADING_MARKER, (_match, space: string) => `${space} `)
    .replace(TRAILING_CENTRE_MARK, (_match, space: string) => ` ${space}`);
}

/** The inline notes of a text, as the whole-text mask finds them. */
export function findNotes(text: string): Span[] {
  return [...text.matchAll(INLINE_NOTE)].map((match) => ({
    from: match.index ?? 0,
    to: (match.index ?? 0) + match[0].length,
  }));
}

/** Blanks the given spans (clipped to the text), keeping line breaks. */
export function blankSpans(text: string, spans: readonly Span[]): string {
  let result = '';
  let at = 0;
  for (const span of spans) {
    const from = Math.max(at, span.from);
    const to = Math.min(text.length, span.to);
    if (to <= from) continue;
    result += text.slice(at, from) + blank(text.slice(from, to));
    at = to;
  }
  return result + text.slice(at);
}

function maskLines(
  lines: readonly string[],
  breaks: readonly string[],
  titleLines: number,
  notes: readonly Span[] | null,
  insideBoneyard: boolean,
): string {
  const withoutTitle = lines.map((line, index) => (index < titleLines ? blank(line) : line));
  const joined = joinLines(withoutTitle, breaks);
  const withoutNotes = blankSpans(joined, notes ?? findNotes(joined));

  const state = createLineState(insideBoneyard ? 'boneyard' : 'empty');
  state.insideBoneyard = insideBoneyard;
  const masked = splitLines(withoutNotes).lines.map((line, index) => {
    const kind: LineKind = classifyLine(line, state);
    if (index < titleLines) return line;
    return HIDDEN_KINDS.has(kind) ? blank(line) : maskMarkup(line);
  });
  return joinLines(masked, breaks);
}

export function maskForProofreading(text: string): string {
  const { lines, breaks } = splitLines(text);
  return maskLines(lines, breaks, titlePageLength(lines), null, false);
}

/**
 * Masks a part of the script that starts the script or starts after a blank line, exactly as the
 * whole script's mask would show that part.
 */
export function maskPart(text: string, context: MaskContext): string {
  const { lines, breaks } = splitLines(text);
  const titleLines = context.atStart ? titlePageLength(lines) : 0;
  return maskLines(lines, breaks, titleLines, context.notes, context.insideBoneyard);
}
