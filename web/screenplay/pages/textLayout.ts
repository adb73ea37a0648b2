// Cleaning and wrapping of element text for the page layout. Widths are character
// counts: the page typeface is monospaced.

/** One output line of wrapped text; `offset` is its source line within the element's text. */
export interface WrappedLine {
  text: string;
  offset: number;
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

/** Number of characters as the page counts them (a surrogate pair is one character). */
export function charCount(text: string): number {
  return SURROGATE.test(text) ? Array.from(text).length : text.length;
}

function cutWord(word: string, width: number): string[] {
  const chars = Array.from(word);
  const pieces: string[] = [];
  for (let i = 0; i < chars.length; i += width) pieces.push(chars.slice(i, i + width).join(''));
  return pieces;
}

function wrapLine(line: string, width: number, offset: number, out: WrappedLine[]): void {
  const trimmed = line.trim();
  if (trimmed.length <= width && !UNUSUAL_SPACE.test(trimmed)) {
    out.push({ text: trimmed, offset });
    return;
  }
  const words = trimmed.split(/\s+/);
  if (words.length === 1 && words[0] === '') {
    out.push({ text: '', offset });
    return;
  }
  let current = '';
  let currentLength = 0;
  for (const word of words) {
    let rest = word;
    let restLength = charCount(word);
    if (restLength > width) {
      if (currentLength > 0) out.push({ text: current, offset });
      const pieces = cutWord(word, width);
      rest = pieces.pop() ?? '';
      restLength = charCount(rest);
      for (const piece of pieces) out.push({ text: piece, offset });
      current = '';
      currentLength = 0;
    }
    if (currentLength === 0) {
      current = rest;
      currentLength = restLength;
    } else if (currentLength + 1 + restLength <= width) {
      current += ` ${rest}`;
      currentLength += 1 + restLength;
    } else {
      out.push({ text: current, offset });
      current = rest;
      currentLength = restLength;
    }
  }
  out.push({ text: current, offset });
}

/**
 * Cleans `text` and wraps each of its source lines at `width` characters. Every source
 * line yields at least one output line (an empty one when it holds no words).
 */
export function wrapText(text: string, width: number): WrappedLine[] {
  const out: WrappedLine[] = [];
  for (const line of cleanLines(text)) wrapLine(line.text, width, line.offset, out);
  return out;
}

/** Wraps one line that is already clean (no markup, one line) at `width` characters. */
export function wrapCleanLine(line: string, width: number): string[] {
  const out: WrappedLine[] = [];
  wrapLine(line, width, 0, out);
  return out.map((wrapped) => wrapped.text);
}

/** Cleans `text` into one line: markup removed, all white space collapsed to single blanks. */
export function cleanSingleLine(text: string): string {
  return stripMarkup(text).trim().replace(/\s+/g, ' ');
}
