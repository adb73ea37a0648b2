// A PDF's compressed streams inflated with a bound before the reader sees the file: the reader
// inflates a page's stream whole, so one that inflates to gigabytes held the import for minutes.

import { Unzlib } from 'fflate';

/** Far more than any page's drawing, font or object stream needs. Images are left out: their text is never read. */
export const MAX_INFLATED_STREAM = 64 * 2 ** 20;

const STEP = 64 * 1024;
// How far before a stream its dictionary is looked for.
const DICTIONARY_REACH = 4096;
const STREAM_START = />>\s*stream(?:\r\n|\n|\r)/g;
const IMAGE = /\/Subtype\s*\/Image\b/;

function inflatesPast(data: Uint8Array, limit: number): boolean {
  let size = 0;
  const inflater = new Unzlib((chunk) => {
    size += chunk.length;
  });
  try {
    for (let at = 0; at < data.length && size <= limit; at += STEP) {
      inflater.push(data.subarray(at, at + STEP), false);
    }
  } catch {
    // Not plain zlib data (another filter first, or encrypted): the reader decides what it is.
    return false;
  }
  return size > limit;
}

/** Whether a compressed stream of the file, other than an image, inflates past `limit` bytes. */
export function hasOversizedStream(bytes: Uint8Array, limit = MAX_INFLATED_STREAM): boolean {
  // One character per byte, so positions in the text are positions in the file.
  const text = new TextDecoder('latin1').decode(bytes);
  for (const start of text.matchAll(STREAM_START)) {
    const dataStart = start.index + start[0].length;
    const objectStart = text.lastIndexOf(' obj', start.index);
    const dictionary = text.slice(Math.max(objectStart, start.index - DICTIONARY_REACH, 0), start.index);
    if (!dictionary.includes('/FlateDecode') || IMAGE.test(dictionary)) continue;
    const end = text.indexOf('endstream', dataStart);
    if (inflatesPast(bytes.subarray(dataStart, end < 0 ? bytes.length : end), limit)) return true;
  }
  return false;
}
