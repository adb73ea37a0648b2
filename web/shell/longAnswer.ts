// A long JSON answer (a whole script travels as one string value) read without holding the page
// for the whole of it: its long string values are cut out of the answer's bytes, and each is
// decoded and unescaped a slice at a time, one slice a task, by the platform's own decoder and JSON
// parser; the rest is parsed as usual.

import { nextTask } from './nextTask';

/** String values longer than this many bytes are read in slices. */
export const LONG_STRING = 1 << 18;
/** Bytes of escaped text a slice holds, about: a millisecond or two of work. */
const SLICE = 1 << 16;
/** How long a task goes on reading slices before it gives way. */
const STEP_MS = 12;
/** Stands in the answer for a long value while the rest is parsed; no answer holds such a text. */
const HOLE = '\u0000long value ';

const QUOTE = 34;
const BACKSLASH = 92;
const LETTER_U = 117;

/** Decodes every piece as it stands: a piece of a script may well start with a byte order mark. */
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

/** How many backslashes stand right before `at`, back to `from`. */
function backslashesBefore(bytes: Uint8Array, from: number, at: number): number {
  let count = 0;
  while (at - 1 - count >= from && bytes[at - 1 - count] === BACKSLASH) count++;
  return count;
}

/** The index of the quote that closes the string literal opened at `open`, or -1. */
function closingQuote(bytes: Uint8Array, open: number): number {
  for (let at = bytes.indexOf(QUOTE, open + 1); at >= 0; at = bytes.indexOf(QUOTE, at + 1)) {
    if (backslashesBefore(bytes, open + 1, at) % 2 === 0) return at;
  }
  return -1;
}

/** Whether a slice of escaped text may end just before `at`: no escape sequence nor character runs across it. */
function mayCut(bytes: Uint8Array, from: number, at: number): boolean {
  // The middle of a character written in several bytes.
  if ((bytes[at] & 0xc0) === 0x80) return false;
  if (backslashesBefore(bytes, from, at) % 2 === 1) return false;
  // "\uXXXX": none of the four digits may stand right after the cut.
  for (let back = 1; back <= 4 && at - back - 1 >= from; back++) {
    if (bytes[at - back] === LETTER_U && bytes[at - back - 1] === BACKSLASH && backslashesBefore(bytes, from, at - back) % 2 === 1) {
      return false;
    }
  }
  return true;
}

interface ReadOptions {
  pause?: () => Promise<void>;
  stepMs?: number;
}

/** Reads the body of a string literal (between its quotes) in slices, pausing every `stepMs`. */
async function readInSlices(bytes: Uint8Array, from: number, to: number, { pause, stepMs }: Required<ReadOptions>): Promise<string> {
  const pieces: string[] = [];
  let stepStart = performance.now();
  for (let start = from; start < to; ) {
    if (performance.now() - stepStart >= stepMs) {
      await pause();
      stepStart = performance.now();
    }
    let end = Math.min(to, start + SLICE);
    while (end < to && !mayCut(bytes, start, end)) end++;
    pieces.push(JSON.parse(`"${decoder.decode(bytes.subarray(start, end))}"`) as string);
    start = end;
  }
  return pieces.join('');
}

/**
 * Parses the JSON text in `bytes` (UTF-8) as `JSON.parse` would, reading its long string values in
 * slices for about `stepMs` at a time, calling `pause` between. Throws as `JSON.parse` does on a
 * text that is not JSON.
 */
export async function parseLongAnswer(bytes: Uint8Array, { pause = nextTask, stepMs = STEP_MS }: ReadOptions = {}): Promise<unknown> {
  const values: string[] = [];
  let rest = '';
  let copied = 0;
  for (let open = bytes.indexOf(QUOTE); open >= 0; ) {
    const close = closingQuote(bytes, open);
    if (close < 0) break;
    if (close - open - 1 > LONG_STRING) {
      values.push(await readInSlices(bytes, open + 1, close, { pause, stepMs }));
      rest += decoder.decode(bytes.subarray(copied, open)) + JSON.stringify(HOLE + (values.length - 1));
      copied = close + 1;
    }
    open = bytes.indexOf(QUOTE, close + 1);
  }
  rest += decoder.decode(bytes.subarray(copied));
  if (values.length === 0) return JSON.parse(rest);
  return JSON.parse(rest, (_key, value: unknown) =>
    typeof value === 'string' && value.startsWith(HOLE) ? values[Number(value.slice(HOLE.length))] : value,
  );
}
