// A PDF looked over before the reader sees the file. The reader inflates a page's stream whole, so
// one that inflated to gigabytes held the import for minutes; and it opens the whole document
// before it says how many pages it has, so a hundred thousand pages took seconds and hundreds of
// megabytes before their refusal.

import { Unzlib } from 'fflate';

/** Far more than any page's drawing, font or object stream needs. Images are left out: their text is never read. */
export const MAX_INFLATED_STREAM = 64 * 2 ** 20;

const STEP = 64 * 1024;
// How far before a stream its dictionary is looked for.
const DICTIONARY_REACH = 4096;
const STREAM_START = />>\s*stream(?:\r\n|\n|\r)/g;
const IMAGE = /\/Subtype\s*\/Image\b/;
const OBJECT_STREAM = /\/Type\s*\/ObjStm\b/;
// A page's own dictionary ("/Pages" is a node of the tree above the pages).
const PAGE = /\/Type\s*\/Page(?![A-Za-z0-9#])/g;
// Longer than any page mark, so one split between two pieces is still seen whole.
const PAGE_MARK_REACH = 64;

const latin1 = new TextDecoder('latin1');

const countPages = (text: string) => {
  let count = 0;
  for (const _ of text.matchAll(PAGE)) count++;
  return count;
};

/** Counts the page marks in inflated text given in pieces. */
class PageMarks {
  count = 0;
  private tail = '';
  push(piece: Uint8Array): void {
    const text = this.tail + latin1.decode(piece);
    // A mark is counted in the piece where it ends; the tail carries a mark cut in two.
    const cut = Math.max(0, text.length - PAGE_MARK_REACH);
    this.count += countPages(text) - countPages(this.tail);
    this.tail = text.slice(cut);
  }
}

/** Inflates `data`, handing each piece on; whether it inflated past `limit` before it ended. */
function inflatesPast(data: Uint8Array, limit: number, onPiece?: (piece: Uint8Array) => void): boolean {
  let size = 0;
  const inflater = new Unzlib((chunk) => {
    size += chunk.length;
    if (size <= limit) onPiece?.(chunk);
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

export interface PdfScan {
  /** A compressed stream, other than an image, inflates past the bound. */
  oversizedStream: boolean;
  /** The page dictionaries the file holds, in the open or in compressed object streams. */
  pageObjects: number;
}

/** One pass over the file: every compressed stream but an image's is inflated with `limit`. */
export function scanPdf(bytes: Uint8Array, limit = MAX_INFLATED_STREAM): PdfScan {
  // One character per byte, so positions in the text are positions in the file.
  const text = latin1.decode(bytes);
  let pageObjects = countPages(text);
  for (const start of text.matchAll(STREAM_START)) {
    const dataStart = start.index + start[0].length;
    const objectStart = text.lastIndexOf(' obj', start.index);
    const dictionary = text.slice(Math.max(objectStart, start.index - DICTIONARY_REACH, 0), start.index);
    if (!dictionary.includes('/FlateDecode') || IMAGE.test(dictionary)) continue;
    const end = text.indexOf('endstream', dataStart);
    const marks = OBJECT_STREAM.test(dictionary) ? new PageMarks() : null;
    const data = bytes.subarray(dataStart, end < 0 ? bytes.length : end);
    if (inflatesPast(data, limit, marks ? (piece) => marks.push(piece) : undefined)) {
      return { oversizedStream: true, pageObjects };
    }
    pageObjects += marks?.count ?? 0;
  }
  return { oversizedStream: false, pageObjects };
}

/** Whether a compressed stream of the file, other than an image, inflates past `limit` bytes. */
export function hasOversizedStream(bytes: Uint8Array, limit = MAX_INFLATED_STREAM): boolean {
  return scanPdf(bytes, limit).oversizedStream;
}
