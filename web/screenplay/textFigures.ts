// Figures of the whole text where the editor gives none: the word count, kept up to date by the edit
// alone, and the kind of one line.

import { classifyLine, createLineState, marksBelowIn } from './classifier';
import type { LineKind } from './lineTypes';

/** Whether a character code is white space, as `\s` matches it. */
export function isSpace(code: number): boolean {
  if (code <= 32) return code === 32 || (code >= 9 && code <= 13);
  if (code < 160) return false;
  return (
    code === 160 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

/** How many runs of non-space characters `text` holds between `from` and `to`. */
export function countWords(text: string, from = 0, to = text.length): number {
  let words = 0;
  let inWord = false;
  for (let at = from; at < to; at++) {
    const space = isSpace(text.charCodeAt(at));
    if (!space && !inWord) words++;
    inWord = !space;
  }
  return words;
}

export interface WordCount {
  text: string;
  words: number;
}

/** The word count of `next`, recounting only the changed stretch since `previous`. */
export function updateWordCount(previous: WordCount | null, next: string): WordCount {
  if (previous === null) return { text: next, words: countWords(next) };
  const before = previous.text;
  if (before === next) return previous;
  const shorter = Math.min(before.length, next.length);
  let prefix = 0;
  while (prefix < shorter && before.charCodeAt(prefix) === next.charCodeAt(prefix)) prefix++;
  let suffix = 0;
  while (suffix < shorter - prefix && before.charCodeAt(before.length - 1 - suffix) === next.charCodeAt(next.length - 1 - suffix)) {
    suffix++;
  }
  // Widen the stretch to white space on both sides in both texts, so no word is cut.
  while (prefix > 0 && !isSpace(before.charCodeAt(prefix - 1))) prefix--;
  while (suffix > 0 && !isSpace(before.charCodeAt(before.length - suffix))) suffix--;
  const removed = countWords(before, prefix, before.length - suffix);
  const added = countWords(next, prefix, next.length - suffix);
  return { text: next, words: previous.words - removed + added };
}

/**
 * The kind of the 0-based line `line` of `text`, classifying the lines above it in turn (one running
 * state from the top, no cursor rule): the cost is the text, and nothing is kept.
 */
export function lineKindAt(text: string, line: number): LineKind {
  const state = createLineState();
  // A "/*" or "[[" is a mark only when the text closes it below.
  const below = marksBelowIn(text.split('\n'));
  let kind: LineKind = 'empty';
  let start = 0;
  for (let at = 0; at <= line && start <= text.length; at++) {
    const end = text.indexOf('\n', start);
    const stop = end < 0 ? text.length : end;
    below.index = at;
    kind = classifyLine(text.slice(start, stop), state, below);
    start = stop + 1;
  }
  return kind;
}
