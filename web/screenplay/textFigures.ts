// Figures of the whole text kept up to date by the edit alone: the word count and every line's
// kind. A keystroke in a long script then costs about the size of the edit, not of the script.

import { classifyLine, createLineState } from './classifier';
import type { LineKind, LineState } from './lineTypes';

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

export interface LineKinds {
  lines: readonly string[];
  kinds: readonly LineKind[];
  /** The classifier's state before each line. */
  states: readonly LineState[];
}

function sameState(a: LineState, b: LineState): boolean {
  return a.previousKind === b.previousKind && a.insideBoneyard === b.insideBoneyard;
}

/**
 * Every line's kind (one running state over the whole text, no cursor rule), reclassifying only
 * from the first changed line until the classifier's state meets the old one again.
 */
export function updateLineKinds(previous: LineKinds | null, text: string): LineKinds {
  const lines = text.split('\n');
  let first = 0;
  let sameTail = 0;
  if (previous !== null) {
    const old = previous.lines;
    const shorter = Math.min(old.length, lines.length);
    while (first < shorter && old[first] === lines[first]) first++;
    if (first === lines.length && old.length === lines.length) return previous;
    while (sameTail < shorter - first && old[old.length - 1 - sameTail] === lines[lines.length - 1 - sameTail]) sameTail++;
    // The state before a line is kept only for the old lines.
    first = Math.min(first, old.length - 1);
  }
  const kinds: LineKind[] = previous ? previous.kinds.slice(0, first) : [];
  const states: LineState[] = previous ? previous.states.slice(0, first) : [];
  const state = previous && first > 0 ? { ...previous.states[first] } : createLineState();
  const shift = previous ? previous.lines.length - lines.length : 0;
  for (let at = first; at < lines.length; at++) {
    const oldAt = at + shift;
    // Past the edit, once the state is the old one again, the old kinds hold.
    if (previous && at >= lines.length - sameTail && sameState(state, previous.states[oldAt])) {
      for (let rest = at; rest < lines.length; rest++) {
        kinds.push(previous.kinds[rest + shift]);
        states.push(previous.states[rest + shift]);
      }
      break;
    }
    states.push({ ...state });
    kinds.push(classifyLine(lines[at], state));
  }
  return { lines, kinds, states };
}
