// The editor's own text of a script, built from its string. A long script is built a slice of
// lines at a time, each slice in its own task, and the slices joined, so that opening it never
// holds the page for long; its words are counted on the way. The editor then takes the text built
// ahead instead of building it again at once.

import { Text } from '@codemirror/state';
import { countWords } from '../screenplay/textFigures';
import { rememberString } from '../screenplay/textSource';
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

/**
 * The editor's text of `text` and its word count, built in slices of about `sliceChars`, taking
 * slices for about `stepMs` and then calling `pause`, before the first too unless the text is no
 * longer than `atOnce`. Each slice but the last ends with a line break, which its own text keeps
 * as an empty last line, so joining the slices joins them at that break.
 */
export async function textInSlices(
  text: string,
  { sliceChars = SLICE_CHARS, stepMs = STEP_MS, atOnce = BUILT_AT_ONCE, pause = nextTask }: BuildOptions = {},
): Promise<{ doc: Text; words: number }> {
  const apart = text.length > atOnce;
  let doc: Text | null = null;
  let words = 0;
  let start = 0;
  let stepStart = -Infinity;
  do {
    // Slices for `stepMs` a task, the first apart from whatever came before it.
    if (apart && performance.now() - stepStart >= stepMs) {
      await pause();
      stepStart = performance.now();
    }
    const end = sliceEnd(text, start, sliceChars);
    const slice = Text.of(text.slice(start, end).split(LINE_BREAK));
    // Line breaks count as white space, so the words of slices cut at line breaks add up.
    words += countWords(text, start, end);
    doc = doc === null ? slice : doc.append(slice);
    start = end;
  } while (start < text.length);
  return { doc, words };
}

/**
 * Builds the editor's text of `text` in slices (`textInSlices`), after the last one too pausing
 * unless the text is no longer than `atOnce`, and keeps it for the editor to take.
 */
export async function buildEditorText(text: string, options: BuildOptions = {}): Promise<Text> {
  const { doc, words } = await textInSlices(text, options);
  rememberString(doc, text);
  wordCounts.set(doc, words);
  built = { text, doc };
  // And whatever shows the text comes in a task of its own too.
  if (text.length > (options.atOnce ?? BUILT_AT_ONCE)) await (options.pause ?? nextTask)();
  return doc;
}

/** The editor's text of `text`: the one built ahead for this string if there is one, else built now. */
export function editorTextOf(text: string): Text {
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
