// What the spelling checker sees of a script: markup, cues, notes, boneyard and the title page are
// blanked out with spaces. Every hidden UTF-16 code unit becomes one space and line breaks stay, so
// an offset into the masked text is the same offset into the document (the checker's spans are
// UTF-16 offsets too).

import { classifyLine, createLineState } from '../../screenplay/classifier';

const LINE_BREAK = /(\r\n|\r|\n)/;
const TITLE_KEY_LINE = /^\p{L}[\p{L}\p{N} ]*:/u;
const INLINE_NOTE = /\[\[[\s\S]*?\]\]/g;
const EMPHASIS_MARKS = /[*_\\]/g;
const LEADING_MARKER = /^(\s*)[!~.@>]/;
const TRAILING_CENTRE_MARK = /<(\s*)$/;
const HIDDEN_KINDS = new Set(['character', 'note', 'boneyard']);

function blank(text: string): string {
  return text.replace(/[^\r\n]/g, ' ');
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
  if (lines.length === 0 || !TITLE_KEY_LINE.test(lines[0].trim())) return 0;
  const firstBlank = lines.findIndex((line) => line.trim() === '');
  return firstBlank === -1 ? lines.length : firstBlank;
}

function maskMarkup(line: string): string {
  return line
    .replace(EMPHASIS_MARKS, ' ')
    .replace(LEADING_MARKER, (_match, space: string) => `${space} `)
    .replace(TRAILING_CENTRE_MARK, (_match, space: string) => ` ${space}`);
}

export function maskForProofreading(text: string): string {
  const { lines, breaks } = splitLines(text);
  const titleLines = titlePageLength(lines);
  const withoutTitle = lines.map((line, index) => (index < titleLines ? blank(line) : line));
  const withoutNotes = joinLines(withoutTitle, breaks).replace(INLINE_NOTE, blank);

  const state = createLineState();
  const masked = splitLines(withoutNotes).lines.map((line, index) => {
    const kind = classifyLine(line, state);
    if (index < titleLines) return line;
    return HIDDEN_KINDS.has(kind) ? blank(line) : maskMarkup(line);
  });
  return joinLines(masked, breaks);
}
