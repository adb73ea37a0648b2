// Bold, italic and underline of a Word document written into its Fountain text as the script's own
// marks: "**bold**", "*italic*", "_underline_". The reading of the laid-out pages never sees them
// (a mark would hide a heading's or a cue's shape); they are laid onto the written text afterwards,
// word by word in the document's order, each line closing what it opened.

import { SCENE_HEADING_START, TRANSITION_END } from './pdfPatterns';
import { BOLD, ITALIC, UNDERLINE, type DocxParagraph } from './docxTypes';
import { startsWithTitleKey } from '../titleKeys';

/** How far ahead in the document a written word is looked for, past words the reading dropped. */
const LOOKAHEAD = 48;
/** Marks the writing puts before a word: forced elements and lyrics. */
const FORCE_MARKS = new Set(['!', '.', '@', '~', '>']);
/** Opened outermost first, so closing in reverse nests them. */
const MARK_ORDER = [UNDERLINE, BOLD, ITALIC] as const;
const MARK_TEXT: Readonly<Record<number, string>> = { [BOLD]: '**', [ITALIC]: '*', [UNDERLINE]: '_' };

/** The document's words in order, each with its characters' marks when any is marked. */
interface SourceWords {
  words: string[];
  marks: Array<Uint8Array | null>;
}

function hasEmphasis(paragraphs: readonly DocxParagraph[]): boolean {
  return paragraphs.some((paragraph) => paragraph.emphasis !== undefined);
}

function sourceWords(paragraphs: readonly DocxParagraph[]): SourceWords {
  const words: string[] = [];
  const marks: Array<Uint8Array | null> = [];
  for (const { text, emphasis = [] } of paragraphs) {
    // Spans and words both come in the text's order: one walk over each.
    let first = 0;
    for (const match of text.matchAll(/\S+/g)) {
      const from = match.index;
      const to = from + match[0].length;
      while (first < emphasis.length && emphasis[first].to <= from) first++;
      let own: Uint8Array | null = null;
      for (let i = first; i < emphasis.length && emphasis[i].from < to; i++) {
        own ??= new Uint8Array(to - from);
        own.fill(emphasis[i].marks, Math.max(0, emphasis[i].from - from), Math.min(to, emphasis[i].to) - from);
      }
      words.push(match[0]);
      marks.push(own);
    }
  }
  return { words, marks };
}

/** The written words: each one's line, where it starts, and its text without the backslashes that escape marks. */
interface Tokens {
  line: number[];
  start: number[];
  core: string[];
}

const unescaped = (word: string) => (word.includes('\\') ? word.replace(/\\([*_])/g, '$1') : word);

function tokensOf(lines: readonly string[]): Tokens {
  const tokens: Tokens = { line: [], start: [], core: [] };
  lines.forEach((text, index) => {
    for (const match of text.matchAll(/\S+/g)) {
      tokens.line.push(index);
      tokens.start.push(match.index);
      tokens.core.push(unescaped(match[0]));
    }
  });
  return tokens;
}

/** Where each character of a written word's core stands in its line. */
function corePositions(line: string, start: number): number[] {
  const at: number[] = [];
  for (let i = start; i < line.length && !/\s/.test(line[i]); i++) {
    if (line[i] === '\\' && (line[i + 1] === '*' || line[i + 1] === '_')) i++;
    at.push(i);
  }
  return at;
}

/** Where the document word's characters begin in the written one (after a forcing mark written before it), or null. */
function shift(core: string, word: string): number | null {
  if (core === word || (core.length === word.length && core.toLowerCase() === word.toLowerCase())) return 0;
  if (core.length === word.length + 1 && FORCE_MARKS.has(core[0]) && core.slice(1).toLowerCase() === word.toLowerCase()) return 1;
  // A mark the writer typed and the reading took away ("@mara" read as a cue).
  if (word.length === core.length + 1 && FORCE_MARKS.has(word[0]) && word.slice(1).toLowerCase() === core.toLowerCase()) return -1;
  return null;
}

/**
 * Which lines may carry marks: not a title page, heading, cue, transition or the outline's lines.
 * In plain text a paragraph's first line is a cue only when it could read as one: no lower case outside brackets.
 */
function markableLines(lines: readonly string[], plainText: boolean): boolean[] {
  const markable = lines.map(() => false);
  let start = 0;
  let first = true;
  for (let i = 0; i <= lines.length; i++) {
    if (i < lines.length && lines[i] !== '') continue;
    const block = lines.slice(start, i);
    const head = block[0] ?? '';
    const titlePage = first && startsWithTitleKey(head);
    if (block.length > 1 && !titlePage && !head.startsWith('[[')) {
      // A speech: its cue stays bare, its parentheticals and lines of dialogue may be marked.
      for (let line = start + 1; line < i; line++) markable[line] = true;
      if (plainText && /\p{Ll}/u.test(head.replace(/\([^)]*\)/g, '')) && isMarkableLine(head)) markable[start] = true;
    } else if (block.length === 1 && isMarkableLine(head)) markable[start] = true;
    if (block.length > 0) first = false;
    start = i + 1;
  }
  return markable;
}

function isMarkableLine(line: string): boolean {
  if (/^\.(?!\.)/.test(line) || SCENE_HEADING_START.test(line) || TRANSITION_END.test(line)) return false;
  if (line.startsWith('>')) return line.endsWith('<');
  return !/^(?:#|=|\[\[)/.test(line);
}

/** A written word matched to a document word, and where that word's characters begin in it. */
interface Match {
  token: number;
  word: number;
  shift: number;
}

/** The marks each character of the line carries; blanks inside a marked stretch carry it on. */
function lineMarks(line: string, matches: readonly Match[], tokens: Tokens, source: SourceWords): Uint8Array {
  const state = new Uint8Array(line.length);
  for (const { token, word, shift: offset } of matches) {
    const own = source.marks[word]!;
    const at = corePositions(line, tokens.start[token]);
    at.forEach((position, i) => {
      const from = i - offset;
      if (from >= 0 && from < own.length) state[position] = own[from];
      // An escaping backslash goes with the mark it escapes.
      if (position > 0 && line[position - 1] === '\\' && (i === 0 || at[i - 1] !== position - 1)) state[position - 1] = state[position];
    });
  }
  // A parenthetical's brackets stay outside its marks, so it still reads as one; so does a forcing mark.
  if (/^\(.*\)$/.test(line)) {
    state[0] = 0;
    state[line.length - 1] = 0;
  } else if (FORCE_MARKS.has(line[0])) state[0] = 0;
  let before = 0;
  for (let i = 0; i < line.length; i++) {
    if (!/\s/.test(line[i])) {
      before = state[i];
      continue;
    }
    let j = i;
    while (j < line.length && /\s/.test(line[j])) j++;
    state.fill(before & (j < line.length ? state[j] : 0), i, j);
    i = j - 1;
  }
  return state;
}

/**
 * A `*` or `_` of the text itself, left bare where the writing keeps text as it is (a parenthetical):
 * beside the marks written in it would pair up with them. Hidden text's slash-star marks stay.
 */
function isBareMark(line: string, i: number): boolean {
  const ch = line[i];
  if ((ch !== '*' && ch !== '_') || line[i - 1] === '\\') return false;
  return ch === '_' || (line[i - 1] !== '/' && line[i + 1] !== '/');
}

/** The line with its marks written in, each closed by the line's end. */
function markedLine(line: string, state: Uint8Array): string {
  let out = '';
  const open: number[] = [];
  const moveTo = (next: number) => {
    let keep = open.findIndex((mark) => (next & mark) === 0);
    if (keep === -1) keep = open.length;
    while (open.length > keep) out += MARK_TEXT[open.pop()!];
    for (const mark of MARK_ORDER) {
      if ((next & mark) !== 0 && !open.includes(mark)) {
        open.push(mark);
        out += MARK_TEXT[mark];
      }
    }
  };
  for (let i = 0; i < line.length; i++) {
    moveTo(state[i]);
    out += isBareMark(line, i) ? `\\${line[i]}` : line[i];
  }
  moveTo(0);
  return out;
}

/**
 * The Fountain text with the document's bold, italic and underline written in. Words are matched
 * in order; one the reading dropped or added is passed over, and an unmatched word stays bare.
 * `plainText`: the document's own paragraphs as they stand, no screenplay read in them.
 */
export function writeEmphasis(fountain: string, paragraphs: readonly DocxParagraph[], plainText = false): string {
  if (!hasEmphasis(paragraphs)) return fountain;
  const source = sourceWords(paragraphs);
  const lines = fountain.split('\n');
  const tokens = tokensOf(lines);
  const markable = markableLines(lines, plainText);
  const byLine = new Map<number, Match[]>();
  const count = tokens.core.length;
  let next = 0;
  for (let t = 0; t < count; t++) {
    const last = Math.min(source.words.length, next + LOOKAHEAD);
    for (let k = next; k < last; k++) {
      const offset = shift(tokens.core[t], source.words[k]);
      if (offset === null) continue;
      // A skip past words is taken only when the next word agrees, so a common word cannot pull ahead.
      if (k > next && t + 1 < count && k + 1 < source.words.length && shift(tokens.core[t + 1], source.words[k + 1]) === null) continue;
      next = k + 1;
      const line = tokens.line[t];
      if (markable[line] && source.marks[k] !== null) {
        const list = byLine.get(line);
        const match = { token: t, word: k, shift: offset };
        if (list) list.push(match);
        else byLine.set(line, [match]);
      }
      break;
    }
  }
  for (const [index, matches] of byLine) lines[index] = markedLine(lines[index], lineMarks(lines[index], matches, tokens, source));
  return lines.join('\n');
}
