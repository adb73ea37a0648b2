// Cleaning and wrapping of element text for the page layout. Widths are counted in the cells of
// the monospaced page typeface: a Chinese, Japanese or Korean letter takes two, a mark that sits on
// the letter before it none. A paragraph whose first strong letter reads right to left is marked so,
// for the page to set its lines against the column's right edge; every line of a paragraph reads
// the paragraph's way, whatever letter opens it.

import { MISSING_MARK } from '../../fonts/missingMarks';
import { startsRightToLeft } from './lineOrder';

/** One output line of wrapped text; `offset` is its source line within the element's text. */
export interface WrappedLine {
  text: string;
  offset: number;
  /** Set when the line's paragraph (its source line) reads right to left. */
  rightToLeft?: true;
}

/** One line of cleaned text and the source line within the original text where it starts. */
interface CleanLine {
  text: string;
  offset: number;
}

const NOTE = /\[\[[\s\S]*?\]\]/g;
const EMPHASIS = /\\([*_])|[*_]+/g;
const SURROGATE = /[\uD800-\uDFFF]/;
const MARKS = /[*_]/;
/** Marks only where a word may break; the page never breaks inside a word, so it shows nothing. */
const SOFT_HYPHEN = '\u00ad';
/** White space that a plain line would not hold: doubled blanks or anything but a blank. */
const UNUSUAL_SPACE = /\s\s|[^\S ]/;

function dropEmphasis(text: string): string {
  return text.replace(EMPHASIS, (_run: string, escaped: string | undefined) => escaped ?? '');
}

/** Removes notes and emphasis marks; notes that spanned lines no longer break the line. */
export function stripMarkup(text: string): string {
  return cleanLines(text)
    .map((line) => line.text)
    .join('\n');
}

/**
 * Splits text into its cleaned source lines. A note spanning several lines is removed
 * and the text around it joins into one line, but the newlines inside it still count,
 * so the line after it keeps its own source line number.
 */
function cleanLines(text: string): CleanLine[] {
  if (text.includes(SOFT_HYPHEN)) text = text.replaceAll(SOFT_HYPHEN, '');
  if (!text.includes('[[')) {
    return text.split('\n').map((line, offset) => ({ text: MARKS.test(line) ? dropEmphasis(line) : line, offset }));
  }
  const lines: CleanLine[] = [];
  let current = '';
  let currentOffset = 0;
  let offset = 0;
  let last = 0;
  const takePlain = (plain: string) => {
    const pieces = plain.split('\n');
    current += pieces[0];
    for (let i = 1; i < pieces.length; i += 1) {
      lines.push({ text: current, offset: currentOffset });
      offset += 1;
      current = pieces[i];
      currentOffset = offset;
    }
  };
  NOTE.lastIndex = 0;
  for (let match = NOTE.exec(text); match; match = NOTE.exec(text)) {
    takePlain(text.slice(last, match.index));
    for (let i = 0; i < match[0].length; i += 1) if (match[0].charCodeAt(i) === 10) offset += 1;
    last = match.index + match[0].length;
  }
  takePlain(text.slice(last));
  lines.push({ text: current, offset: currentOffset });
  for (const line of lines) if (MARKS.test(line.text)) line.text = dropEmphasis(line.text);
  return lines;
}

/** Number of characters (a surrogate pair is one character). */
export function charCount(text: string): number {
  return SURROGATE.test(text) ? Array.from(text).length : text.length;
}

/** Letters of East Asian width "wide" or "full": ideographs, kana, Hangul, full-width forms, emoji. */
const WIDE: readonly (readonly [number, number])[] = [
  [0x1100, 0x115f], [0x231a, 0x231b], [0x2329, 0x232a], [0x23e9, 0x23ec], [0x23f0, 0x23f0], [0x23f3, 0x23f3],
  [0x25fd, 0x25fe], [0x2614, 0x2615], [0x2648, 0x2653], [0x267f, 0x267f], [0x2693, 0x2693], [0x26a1, 0x26a1],
  [0x26aa, 0x26ab], [0x26bd, 0x26be], [0x26c4, 0x26c5], [0x26ce, 0x26ce], [0x26d4, 0x26d4], [0x26ea, 0x26ea],
  [0x26f2, 0x26f3], [0x26f5, 0x26f5], [0x26fa, 0x26fa], [0x26fd, 0x26fd], [0x2705, 0x2705], [0x270a, 0x270b],
  [0x2728, 0x2728], [0x274c, 0x274c], [0x274e, 0x274e], [0x2753, 0x2755], [0x2757, 0x2757], [0x2795, 0x2797],
  [0x27b0, 0x27b0], [0x27bf, 0x27bf], [0x2b1b, 0x2b1c], [0x2b50, 0x2b50], [0x2b55, 0x2b55], [0x2e80, 0x303e],
  [0x3041, 0x33ff], [0x3400, 0x4dbf], [0x4e00, 0x9fff], [0xa000, 0xa4cf], [0xa960, 0xa97f], [0xac00, 0xd7a3],
  [0xf900, 0xfaff], [0xfe10, 0xfe19], [0xfe30, 0xfe6f], [0xff00, 0xff60], [0xffe0, 0xffe6], [0x16fe0, 0x16fe4],
  [0x17000, 0x18aff], [0x1b000, 0x1b2ff], [0x1f004, 0x1f004], [0x1f0cf, 0x1f0cf], [0x1f18e, 0x1f18e],
  [0x1f191, 0x1f19a], [0x1f200, 0x1f251], [0x1f300, 0x1f64f], [0x1f680, 0x1f6ff], [0x1f7e0, 0x1f7eb],
  [0x1f90c, 0x1f9ff], [0x1fa70, 0x1faff], [0x20000, 0x3fffd],
];

/** Text every screenplay face draws whole: printable ASCII. */
export const PLAIN = /^[\x20-\x7e]*$/;

/** Marks drawn on the letter before them, and characters that draw nothing. */
const NO_CELL = /^[\p{Mn}\p{Me}\p{Cf}]$/u;
/** Text whose every character takes one cell: Latin, up to the combining marks. */
const ONE_CELL_EACH = /^[\x20-\u02ff]*$/;

function isWide(codePoint: number): boolean {
  let low = 0;
  let high = WIDE.length - 1;
  while (low <= high) {
    const mid = (low + high) >> 1;
    if (codePoint < WIDE[mid][0]) high = mid - 1;
    else if (codePoint > WIDE[mid][1]) low = mid + 1;
    else return true;
  }
  return false;
}

/**
 * Cells one character takes on the page: 2, 1 or 0. A mark no face has is drawn as a box beside
 * its letter, and takes one cell like any box, though the mark itself is wide (a Hangul tone mark).
 */
export function charCells(char: string): number {
  const point = char.codePointAt(0)!;
  if (point < 0x300) return 1;
  if (MISSING_MARK.test(char)) return 1;
  if (isWide(point)) return 2;
  return NO_CELL.test(char) ? 0 : 1;
}

/** Width of a text in the page's character cells. */
export function cellCount(text: string): number {
  if (ONE_CELL_EACH.test(text)) return text.length;
  let cells = 0;
  for (const char of text) cells += charCells(char);
  return cells;
}

type Segmenter = { segment(text: string): Iterable<{ segment: string }> };
type SegmenterClass = new (locale?: string, options?: { granularity: 'word' | 'grapheme' }) => Segmenter;
const SegmenterOf = (Intl as { Segmenter?: SegmenterClass }).Segmenter;
let graphemeSegmenter: Segmenter | undefined;

/**
 * The letters as the reader sees them: a letter with its marks, a conjunct of the scripts of India,
 * an emoji with its skin tone or a joined family, a flag. Without the engine's breaker, a letter
 * with the marks typed after it and the characters a joiner binds.
 */
function graphemes(text: string): string[] {
  if (SegmenterOf) {
    graphemeSegmenter ??= new SegmenterOf(undefined, { granularity: 'grapheme' });
    return Array.from(graphemeSegmenter.segment(text), ({ segment }) => segment);
  }
  const out: string[] = [];
  let joined = false;
  for (const char of text) {
    if (out.length > 0 && (joined || charCells(char) === 0)) out[out.length - 1] += char;
    else out.push(char);
    joined = char === '\u200d';
  }
  return out;
}

/**
 * Cuts a word too wide for its column into pieces of at most `width` cells, between letters as the
 * reader sees them (never inside a letter with its marks, a conjunct or an emoji sequence), and
 * never before a closing mark or after an opening one, unless a piece has no other place to end.
 */
function cutWord(word: string, width: number): string[] {
  const mayEndBefore = (before: string, letter: string) => !NO_LINE_START.test(letter) && !NO_LINE_END.test(before);
  const pieces: string[] = [];
  let piece: string[] = [];
  let cells = 0;
  for (const letter of graphemes(word)) {
    const size = cellCount(letter);
    while (cells + size > width && piece.length > 0) {
      // The last place in the piece where it may end, else its end.
      let at = piece.length;
      if (!mayEndBefore(piece[piece.length - 1], letter)) {
        at = piece.length - 1;
        while (at > 0 && !mayEndBefore(piece[at - 1], piece[at])) at -= 1;
        if (at === 0) at = piece.length;
      }
      pieces.push(piece.slice(0, at).join(''));
      piece = piece.slice(at);
      cells = cellCount(piece.join(''));
    }
    piece.push(letter);
    cells += size;
  }
  pieces.push(piece.join(''));
  return pieces;
}

/**
 * Letters between which a line may break without a space: Chinese, Japanese, Thai and its neighbours.
 * Korean words are spaced, and a Korean line breaks at its spaces.
 */
const BREAKS_INSIDE = /[\u0e00-\u0eff\u1000-\u109f\u1780-\u17ff\u2e80-\u303e\u3041-\u33ff\u3400-\u4dbf\u4e00-\u9fff\ua000-\ua4cf\uf900-\ufaff\ufe10-\ufe19\ufe30-\ufe6f\uff00-\uff60\u{20000}-\u{3fffd}]/u;
/** Scripts written without spaces between words, whose words only a dictionary finds. */
const DICTIONARY_SCRIPT = /[\u0e00-\u0eff\u1000-\u109f\u1780-\u17ff]/;
/**
 * Marks that close a phrase: a line never starts with one, it stays with the letter before it. So
 * do the Thai vowels written after their consonant.
 */
const NO_LINE_START = /^[)\]}!?,.:;%、。，．・：；？！）］｝」』】〕〉》〙〗〟’”｠»ヽヾゝゞ々〻…‥゛゜℃％\u0e30\u0e32\u0e33\u0e45]/;
/**
 * Marks that open a phrase: a line never ends with one, it goes with the letter after it. So do the
 * Thai vowels written before their consonant.
 */
const NO_LINE_END = /[(\[{（［｛「『【〔〈《〘〖〝‘“｟«\u0e40-\u0e44]$/;

let wordSegmenter: Segmenter | null | undefined;

/** The engine's word breaker, where it has one (it knows Thai words); null where it does not. */
function segmenter(): Segmenter | null {
  if (wordSegmenter === undefined) wordSegmenter = SegmenterOf ? new SegmenterOf(undefined, { granularity: 'word' }) : null;
  return wordSegmenter;
}

/**
 * Splits a word of letters that break without spaces into the pieces a line may end between:
 * each Chinese, Japanese or Korean letter, each Thai word, each run of other letters (a Latin name
 * stays whole). A closing mark joins the piece before it and an opening mark the piece after it.
 */
function breakPieces(word: string): string[] {
  const units: string[] = [];
  let run = '';
  let runKind: 'dictionary' | 'other' | null = null;
  const flush = () => {
    if (run === '') return;
    if (runKind === 'dictionary' && segmenter()) for (const { segment } of segmenter()!.segment(run)) units.push(segment);
    else units.push(run);
    run = '';
    runKind = null;
  };
  for (const char of word) {
    if (charCells(char) === 0 && run === '' && units.length > 0) {
      units[units.length - 1] += char;
      continue;
    }
    const kind = DICTIONARY_SCRIPT.test(char) ? 'dictionary' : BREAKS_INSIDE.test(char) ? null : 'other';
    if (kind === null && charCells(char) !== 0) {
      flush();
      units.push(char);
    } else if (kind === null || kind === runKind || run === '') {
      if (run === '') runKind = kind ?? 'other';
      run += char;
    } else {
      flush();
      run = char;
      runKind = kind;
    }
  }
  flush();
  const pieces: string[] = [];
  for (const unit of units) {
    const last = pieces.length - 1;
    if (last >= 0 && (NO_LINE_START.test(unit) || NO_LINE_END.test(pieces[last]))) pieces[last] += unit;
    else pieces.push(unit);
  }
  return pieces;
}

function wrapLine(line: string, width: number, offset: number, out: WrappedLine[], rightToLeft: boolean): void {
  const push = (text: string) => out.push(rightToLeft ? { text, offset, rightToLeft } : { text, offset });
  const trimmed = line.trim();
  if (cellCount(trimmed) <= width && !UNUSUAL_SPACE.test(trimmed)) {
    push(trimmed);
    return;
  }
  const words = trimmed.split(/\s+/);
  if (words.length === 1 && words[0] === '') {
    push('');
    return;
  }
  let current = '';
  let currentLength = 0;
  /** Adds a piece to the line, after a blank unless it is `joined` to the piece before it. */
  const place = (piece: string, joined: boolean) => {
    const size = cellCount(piece);
    const gap = currentLength === 0 || joined ? 0 : 1;
    if (currentLength + gap + size <= width) {
      current += gap === 1 ? ` ${piece}` : piece;
      currentLength += gap + size;
      return;
    }
    if (currentLength > 0) push(current);
    current = piece;
    currentLength = size;
    if (size > width) {
      const cut = cutWord(piece, width);
      current = cut.pop() ?? '';
      currentLength = cellCount(current);
      for (const part of cut) push(part);
    }
  };
  for (const word of words) {
    if (!BREAKS_INSIDE.test(word)) {
      place(word, false);
      continue;
    }
    breakPieces(word).forEach((piece, index) => place(piece, index > 0));
  }
  push(current);
}

/**
 * Cleans `text` and wraps each of its source lines at `width` characters. Every source
 * line yields at least one output line (an empty one when it holds no words).
 */
export function wrapText(text: string, width: number): WrappedLine[] {
  const out: WrappedLine[] = [];
  for (const line of cleanLines(text)) wrapLine(line.text, width, line.offset, out, startsRightToLeft(line.text));
  return out;
}

/**
 * Wraps one line that is already clean (no markup, one line) at `width` characters: one paragraph,
 * every line of it reading the way its first strong letter does.
 */
export function wrapCleanLine(line: string, width: number): WrappedLine[] {
  const out: WrappedLine[] = [];
  wrapLine(line, width, 0, out, startsRightToLeft(line));
  return out;
}

export { pageUpperCase } from '../letterCase';

const REGIONAL_LETTER = /[\u{1f1e6}-\u{1f1ff}]/u;
const CONJOINING_HANGUL = /[\u1100-\u11ff\ua960-\ua97f\ud7b0-\ud7ff]/;
/** A conjoining letter followed by another, or a syllable by an old vowel or final (never an initial, which starts a syllable). */
const CONJOINING_PAIR = /([\u1100-\u11ff\ua960-\ua97f\ud7b0-\ud7ff])(?=[\u1100-\u11ff\ua960-\ua97f\ud7b0-\ud7ff])|([\uac00-\ud7a3])(?=[\u1160-\u11ff\ud7b0-\ud7ff])/g;
const NEEDS_CHANGE = /[\u{1f1e6}-\u{1f1ff}\u{e0000}-\u{e007f}]|[\u1100-\u11ff\ua960-\ua97f\ud7b0-\ud7ff]/u;
const HANGUL_STRETCH = /[\u1100-\u11ff\ua960-\ua97f\ud7b0-\ud7ff\uac00-\ud7a3]+/g;
const FLAG_PARTS = /[\u{1f1e6}-\u{1f1ff}\u{e0000}-\u{e007f}]/gu;
const MISSING_MARKS = new RegExp(`(?:${MISSING_MARK.source})+`, 'gu');

/**
 * The text as printed: a flag's pair of regional letters as the two capitals they stand for, and a
 * flag named by tags as its black flag alone, since no face the page has draws flags (the symbols
 * face draws each letter in a box). Old Hangul's letters stand apart, one after another, and apart
 * from a syllable they follow: no face here joins them, and letters from two faces drawn as one
 * cluster would show as boxes wherever the engine asks one face for all of them. For that reason
 * too, marks no face has stand apart from the letter they follow, as the box they print as, and the
 * letter shows whole.
 */
export function printedLetters(text: string): string {
  if (MISSING_MARK.test(text)) text = text.replace(MISSING_MARKS, (marks, at: number) => (at > 0 && text[at - 1] !== '\u200b' ? `\u200b${marks}` : marks));
  if (!NEEDS_CHANGE.test(text)) return text;
  const flags = text.replace(FLAG_PARTS, (letter) => (REGIONAL_LETTER.test(letter) ? String.fromCharCode(letter.codePointAt(0)! - 0x1f1e6 + 65) : ''));
  return flags.replace(HANGUL_STRETCH, (stretch) => {
    if (!CONJOINING_HANGUL.test(stretch)) return stretch;
    return stretch.normalize('NFC').replace(CONJOINING_PAIR, '$1$2\u200b');
  });
}

/** Cleans `text` into one line: markup removed, all white space collapsed to single blanks. */
export function cleanSingleLine(text: string): string {
  return stripMarkup(text).trim().replace(/\s+/g, ' ');
}
