// The editor's own text of a script, built from its string, or from the parts a long file was read
// in without ever joining them. A long script is built a slice of lines at a time, each slice in its
// own task, and the slices joined, so that opening it never holds the page for long; its words are
// counted on the way. The editor then takes the text built ahead instead of building it again at once.

import { Text } from '@codemirror/state';
import { countWords, isSpace } from '../screenplay/textFigures';
import { rememberParts, rememberString } from '../screenplay/textSource';
import { nextTask } from '../shell/nextTask';

/** The editor's own line breaks. */
const LINE_BREAK = /\r\n?|\n/;
/** Characters a slice holds at least (then on to its next line break): a millisecond or two of work. */
const SLICE_CHARS = 1 << 16;
/** How long a task goes on taking slices before it gives way. */
const STEP_MS = 12;

/** Up to this many characters a text is built in the task that asks: no time worth a pause. */
const BUILT_AT_ONCE = 1 << 16;

/** The text built last, with its string, until the editor takes it. */
let built: { text: string; doc: Text } | null = null;
/** Word counts of texts counted while they were built. */
const wordCounts = new WeakMap<Text, number>();

/** Where the slice starting at `start` ends: just past the first line break at or after `start + size`. */
function sliceEnd(text: string, start: number, size: number): number {
  const at = start + size;
  if (at >= text.length) return text.length;
  // A slice never ends between the two characters of "\r\n".
  if (text.charCodeAt(at - 1) === 13 && text.charCodeAt(at) === 10) return at + 1;
  const breaks = new RegExp(LINE_BREAK.source, 'g');
  breaks.lastIndex = at;
  const found = breaks.exec(text);
  return found ? found.index + found[0].length : text.length;
}

export interface BuildOptions {
  sliceChars?: number;
  stepMs?: number;
  atOnce?: number;
  pause?: () => Promise<void>;
}

/** A long text as the parts it was read in: joined, they read as the text. */
export type TextParts = readonly string[];

const RETURN = 13;

/**
 * The editor's text of `text` (a string, or parts that joined read as it) and its word count, built
 * in slices of about `sliceChars`, taking slices for about `stepMs` and then calling `pause`, before
 * the first too unless the text is no longer than `atOnce`. Within a part each slice but the part's
 * last ends with a line break, which its own text keeps as an empty last line, so joining the
 * slices joins them at that break; a part's last slice may end inside a line, which the next slice
 * goes on with.
 */
export async function textInSlices(
  text: string | TextParts,
  { sliceChars = SLICE_CHARS, stepMs = STEP_MS, atOnce = BUILT_AT_ONCE, pause = nextTask }: BuildOptions = {},
): Promise<{ doc: Text; words: number }> {
  const parts = typeof text === 'string' ? [text] : text;
  const apart = parts.reduce((length, part) => length + part.length, 0) > atOnce;
  let doc: Text | null = null;
  let words = 0;
  let stepStart = -Infinity;
  /** Whether the last slice ended inside a word, which the next may go on with. */
  let inWord = false;
  /** A "\r" that ended the part before: with a "\n" starting this one, it is one line break. */
  let heldReturn = false;
  const add = (slice: string) => {
    if (slice === '') return;
    words += countWords(slice);
    // A word cut where two parts meet counts once.
    if (inWord && !isSpace(slice.charCodeAt(0))) words--;
    inWord = !isSpace(slice.charCodeAt(slice.length - 1));
    const lines = Text.of(slice.split(LINE_BREAK));
    doc = doc === null ? lines : doc.append(lines);
  };
  for (let p = 0; p < parts.length; p++) {
    const part = parts[p];
    const lastPart = p === parts.length - 1;
    // A part's closing "\r" waits for the next part's first character.
    const end = !lastPart && part.charCodeAt(part.length - 1) === RETURN ? part.length - 1 : part.length;
    let start = 0;
    while (start < end || (lastPart && heldReturn)) {
      // Slices for `stepMs` a task, the first apart from whatever came before it.
      if (apart && performance.now() - stepStart >= stepMs) {
        await pause();
        stepStart = performance.now();
      }
      const sliceTo = Math.min(end, sliceEnd(part, start, sliceChars));
      add((heldReturn ? '\r' : '') + part.slice(start, sliceTo));
      heldReturn = false;
      start = sliceTo;
    }
    if (end < part.length) heldReturn = true;
  }
  return { doc: doc ?? Text.empty, words };
}

/**
 * Builds the editor's text of `text` in slices (`textInSlices`), after the last one too pausing
 * unless the text is no longer than `atOnce`, and keeps it for the editor to take. Parts are kept
 * as they are for the text to read as given (its "\r\n" too), never joined here.
 */
export async function buildEditorText(text: string | TextParts, options: BuildOptions = {}): Promise<Text> {
  const { doc, words } = await textInSlices(text, options);
  const long = (typeof text === 'string' ? text.length : doc.length) > (options.atOnce ?? BUILT_AT_ONCE);
  if (typeof text === 'string') rememberString(doc, text);
  else rememberParts(doc, text);
  wordCounts.set(doc, words);
  built = typeof text === 'string' ? { text, doc } : null;
  // And whatever shows the text comes in a task of its own too.
  if (long) await (options.pause ?? nextTask)();
  return doc;
}

/** The editor's text of `text`: the one given, the one built ahead for this string if there is one, else built now. */
export function editorTextOf(text: string | Text): Text {
  if (typeof text !== 'string') return text;
  if (built !== null && built.text === text) {
    const { doc } = built;
    built = null;
    return doc;
  }
  const doc = Text.of(text.split(LINE_BREAK));
  rememberString(doc, text);
  return doc;
}

/** The word count of `doc` if it was counted while it was built. */
export function countedWords(doc: Text): number | undefined {
  return wordCounts.get(doc);
}
