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

// ---- What the file declares, read without reading the whole file.

// Where the end of the file says its cross-reference table starts.
const TAIL = 2048;
// Past this an object is not looked into: a page tree's root lists its pages, a few bytes each.
const OBJECT_REACH = 8 * 2 ** 20;

const read = (bytes: Uint8Array, from: number, to: number) => latin1.decode(bytes.subarray(Math.max(0, from), Math.min(bytes.length, to)));

/** Where an object starts, by its number, from a classic cross-reference table at `at`; null when the table says nothing of it. */
function objectOffset(bytes: Uint8Array, at: number, id: number): number | null {
  let cursor = at + 'xref'.length;
  for (;;) {
    const head = /^\s*(\d+)\s+(\d+)[ \t]*\r?\n?/.exec(read(bytes, cursor, cursor + 64));
    if (!head) return null;
    const first = Number(head[1]);
    const count = Number(head[2]);
    const entries = cursor + head[0].length;
    if (id >= first && id < first + count) {
      // Entries are twenty bytes each: offset, generation, and "n" for an object in use.
      const entry = /^(\d{10}) \d{5} n/.exec(read(bytes, entries + (id - first) * 20, entries + (id - first) * 20 + 18));
      return entry ? Number(entry[1]) : null;
    }
    cursor = entries + count * 20;
    if (cursor >= bytes.length) return null;
  }
}

/** The dictionary text of object `id` (up to its end), or null. */
function objectText(bytes: Uint8Array, xrefAt: number, id: number): string | null {
  const offset = objectOffset(bytes, xrefAt, id);
  if (offset === null || offset >= bytes.length) return null;
  const text = read(bytes, offset, offset + 256);
  if (!new RegExp(`^\\s*${id}\\s+\\d+\\s+obj\\b`).test(text)) return null;
  let end = offset;
  // Found by bytes, so that only the object itself is ever made text.
  for (let step = 64 * 1024; end < bytes.length && end - offset < OBJECT_REACH; end += step) {
    const at = read(bytes, end, end + step + 6).indexOf('endobj');
    if (at >= 0) return read(bytes, offset, end + at);
  }
  return null;
}

/**
 * The number of pages the file's page tree says it has (its root's /Count), read through the
 * cross-reference table its end points to; null for a file that keeps these where they cannot be
 * read without reading more of it (a compressed table, or none).
 */
export function declaredPageCount(bytes: Uint8Array): number | null {
  const tail = read(bytes, bytes.length - TAIL, bytes.length);
  const start = /startxref\s+(\d+)\s*(?:%%EOF\s*)?$/.exec(tail);
  const root = /\/Root\s+(\d+)\s+\d+\s+R/.exec(tail);
  if (!start || !root) return null;
  const xrefAt = Number(start[1]);
  if (!read(bytes, xrefAt, xrefAt + 4).startsWith('xref')) return null;
  const catalog = objectText(bytes, xrefAt, Number(root[1]));
  const pagesId = catalog && /\/Pages\s+(\d+)\s+\d+\s+R/.exec(catalog);
  const pages = pagesId ? objectText(bytes, xrefAt, Number(pagesId[1])) : null;
  const count = pages && /\/Count\s+(\d+)/.exec(pages);
  return count ? Number(count[1]) : null;
}

const OBJECT_STREAM_NAME = Array.from('/ObjStm', (c) => c.charCodeAt(0));
const J = 0x6a;

/** Objects packed in the file's compressed object streams, as each stream's dictionary says (its /N). */
function packedObjects(bytes: Uint8Array): number {
  let total = 0;
  // Found by the name's rarest letter over the bytes themselves: the file is never made text whole.
  for (let at = bytes.indexOf(J, 3); at >= 0; at = bytes.indexOf(J, at + 1)) {
    const from = at - 3;
    let name = true;
    for (let i = 0; i < OBJECT_STREAM_NAME.length && name; i++) name = bytes[from + i] === OBJECT_STREAM_NAME[i];
    if (!name) continue;
    const dictionary = read(bytes, from - 256, from + 256);
    const near = dictionary.slice(0, dictionary.indexOf('stream', 256) >= 0 ? dictionary.indexOf('stream', 256) : undefined);
    const count = /\/N\s+(\d+)/.exec(near.slice(near.lastIndexOf('<<')));
    if (count) total += Number(count[1]);
  }
  return total;
}

/**
 * Whether the file declares more than `limit` pages and as many objects as could hold them: the
 * page tree's count, with the cross-reference table's size and the object streams' own counts. A
 * count the file's objects could not hold is no declaration (a damaged tree): its pages are counted.
 */
export function declaresMorePages(bytes: Uint8Array, limit: number): number | null {
  const pages = declaredPageCount(bytes);
  if (pages === null || pages <= limit) return null;
  const size = /\/Size\s+(\d+)/.exec(read(bytes, bytes.length - TAIL, bytes.length));
  const objects = size ? Number(size[1]) : 0;
  return objects >= pages || objects + packedObjects(bytes) >= pages ? pages : null;
}
