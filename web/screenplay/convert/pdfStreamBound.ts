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

/** Where an object stands: at an offset of the file, or packed in an object stream. */
type Location = { offset: number } | { stream: number; index: number };

/** The objects' places as the end of the file gives them, with its root and object count. */
interface CrossReference {
  root: number;
  size: number;
  locate(id: number): Location | null;
}

// Past this a compressed cross-reference table is not unpacked: a page takes a few bytes in it.
const TABLE_REACH = 16 * 2 ** 20;

/** Inflates `data` whole, or null when it is not plain zlib data or inflates past `limit`. */
function inflated(data: Uint8Array, limit: number): Uint8Array | null {
  const pieces: Uint8Array[] = [];
  let size = 0;
  const inflater = new Unzlib((chunk) => {
    size += chunk.length;
    if (size <= limit) pieces.push(chunk);
  });
  try {
    for (let at = 0; at < data.length && size <= limit; at += STEP) inflater.push(data.subarray(at, at + STEP), at + STEP >= data.length);
  } catch {
    return null;
  }
  if (size > limit) return null;
  const out = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}

/** A stream object's dictionary and its data, undone of a single deflate, or null. */
function streamAt(bytes: Uint8Array, offset: number, limit: number): { dictionary: string; data: Uint8Array } | null {
  const head = read(bytes, offset, offset + DICTIONARY_REACH);
  const start = /stream(?:\r\n|\n|\r)/.exec(head);
  if (!start) return null;
  const dictionary = head.slice(0, start.index);
  const from = offset + start.index + start[0].length;
  const length = /\/Length\s+(\d+)(?!\s+\d+\s+R)/.exec(dictionary);
  let to = length ? from + Number(length[1]) : -1;
  if (to < 0 || to > bytes.length) {
    const end = read(bytes, from, Math.min(bytes.length, from + limit + 64)).indexOf('endstream');
    if (end < 0) return null;
    to = from + end;
  }
  const raw = bytes.subarray(from, to);
  if (!/\/Filter\s*(?:\[\s*)?\/FlateDecode\s*\]?/.test(dictionary)) return /\/Filter/.test(dictionary) ? null : { dictionary, data: raw };
  const data = inflated(raw, limit);
  return data ? { dictionary, data } : null;
}

/** Rows of a table stored with the PNG "up" or "none" predictor, undone; null for other predictors. */
function unpredicted(data: Uint8Array, dictionary: string, columns: number): Uint8Array | null {
  const predictor = Number(/\/Predictor\s+(\d+)/.exec(dictionary)?.[1] ?? 1);
  if (predictor < 10) return predictor === 1 ? data : null;
  const rows = Math.floor(data.length / (columns + 1));
  const out = new Uint8Array(rows * columns);
  for (let row = 0; row < rows; row++) {
    const kind = data[row * (columns + 1)];
    for (let i = 0; i < columns; i++) {
      const value = data[row * (columns + 1) + 1 + i];
      const up = row > 0 ? out[(row - 1) * columns + i] : 0;
      const left = i > 0 ? out[row * columns + i - 1] : 0;
      if (kind === 0) out[row * columns + i] = value;
      else if (kind === 1) out[row * columns + i] = (value + left) & 0xff;
      else if (kind === 2) out[row * columns + i] = (value + up) & 0xff;
      else return null;
    }
  }
  return out;
}

/** A compressed cross-reference table (a stream of the file's objects' places), read at `at`. */
function compressedTable(bytes: Uint8Array, at: number): CrossReference | null {
  if (!/^\s*\d+\s+\d+\s+obj\b/.test(read(bytes, at, at + 64))) return null;
  const table = streamAt(bytes, at, TABLE_REACH);
  if (!table || !/\/Type\s*\/XRef\b/.test(table.dictionary)) return null;
  const { dictionary } = table;
  const widths = /\/W\s*\[\s*(\d+)\s+(\d+)\s+(\d+)\s*\]/.exec(dictionary)?.slice(1).map(Number);
  const root = /\/Root\s+(\d+)\s+\d+\s+R/.exec(dictionary);
  const size = Number(/\/Size\s+(\d+)/.exec(dictionary)?.[1] ?? 0);
  if (!widths || !root) return null;
  const columns = widths[0] + widths[1] + widths[2];
  const rows = unpredicted(table.data, dictionary, columns);
  if (!rows || columns === 0) return null;
  const index = (/\/Index\s*\[([\d\s]*)\]/.exec(dictionary)?.[1].trim().split(/\s+/).map(Number) ?? [0, size]).filter(Number.isFinite);
  const field = (row: number, from: number, width: number) => {
    let value = 0;
    for (let i = 0; i < width; i++) value = value * 256 + rows[row * columns + from + i];
    return value;
  };
  return {
    root: Number(root[1]),
    size,
    locate(id) {
      let row = 0;
      for (let i = 0; i + 1 < index.length; i += 2) {
        const [first, count] = [index[i], index[i + 1]];
        if (id >= first && id < first + count) {
          const at = row + id - first;
          if ((at + 1) * columns > rows.length) return null;
          const type = widths[0] === 0 ? 1 : field(at, 0, widths[0]);
          const second = field(at, widths[0], widths[1]);
          if (type === 1) return { offset: second };
          if (type === 2) return { stream: second, index: field(at, widths[0] + widths[1], widths[2]) };
          return null;
        }
        row += count;
      }
      return null;
    },
  };
}

/** A classic cross-reference table at `at`, its root and size from the trailer after it. */
function classicTable(bytes: Uint8Array, at: number, tail: string): CrossReference | null {
  if (!read(bytes, at, at + 4).startsWith('xref')) return null;
  const root = /\/Root\s+(\d+)\s+\d+\s+R/.exec(tail);
  if (!root) return null;
  const size = Number(/\/Size\s+(\d+)/.exec(tail)?.[1] ?? 0);
  return { root: Number(root[1]), size, locate: (id) => ((offset) => (offset === null ? null : { offset }))(objectOffset(bytes, at, id)) };
}

/** The text of object `id` as it stands at `offset` (up to its end), or null. */
function objectTextAt(bytes: Uint8Array, offset: number, id: number): string | null {
  if (offset >= bytes.length) return null;
  const text = read(bytes, offset, offset + 256);
  if (!new RegExp(`^\\s*${id}\\s+\\d+\\s+obj\\b`).test(text)) return null;
  // Found by bytes, so that only the object itself is ever made text.
  for (let end = offset, step = 64 * 1024; end < bytes.length && end - offset < OBJECT_REACH; end += step) {
    const at = read(bytes, end, end + step + 6).indexOf('endobj');
    if (at >= 0) return read(bytes, offset, end + at);
  }
  return null;
}

/** The text of object `id`, wherever the table places it, or null. */
function objectText(bytes: Uint8Array, table: CrossReference, id: number): string | null {
  const place = table.locate(id);
  if (place === null) return null;
  if ('offset' in place) return objectTextAt(bytes, place.offset, id);
  // Packed in an object stream: its header pairs each object's number with its place after /First.
  const holder = table.locate(place.stream);
  if (holder === null || !('offset' in holder)) return null;
  const packed = streamAt(bytes, holder.offset, OBJECT_REACH);
  if (!packed || !/\/Type\s*\/ObjStm\b/.test(packed.dictionary)) return null;
  const first = Number(/\/First\s+(\d+)/.exec(packed.dictionary)?.[1] ?? NaN);
  if (!Number.isFinite(first)) return null;
  const text = latin1.decode(packed.data);
  const numbers = text.slice(0, first).trim().split(/\s+/).map(Number);
  const at = numbers.findIndex((number, i) => i % 2 === 0 && number === id);
  if (at < 0) return null;
  const next = numbers[at + 3];
  return text.slice(first + numbers[at + 1], next === undefined ? undefined : first + next);
}

/** The page tree's count and the objects the file says it has, read through the table its end points to. */
function declaration(bytes: Uint8Array): { pages: number; size: number } | null {
  const tail = read(bytes, bytes.length - TAIL, bytes.length);
  const start = /startxref\s+(\d+)\s*(?:%%EOF\s*)?$/.exec(tail);
  if (!start) return null;
  const at = Number(start[1]);
  const table = classicTable(bytes, at, tail) ?? compressedTable(bytes, at);
  if (!table) return null;
  const catalog = objectText(bytes, table, table.root);
  const pagesId = catalog && /\/Pages\s+(\d+)\s+\d+\s+R/.exec(catalog);
  const pages = pagesId ? objectText(bytes, table, Number(pagesId[1])) : null;
  const count = pages && /\/Count\s+(\d+)/.exec(pages);
  return count ? { pages: Number(count[1]), size: table.size } : null;
}

/**
 * The number of pages the file's page tree says it has (its root's /Count), read through the
 * cross-reference table its end points to, plain or compressed; null for a file that keeps these
 * where they cannot be read without reading more of it (no table at its end).
 */
export function declaredPageCount(bytes: Uint8Array): number | null {
  return declaration(bytes)?.pages ?? null;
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
  const declared = declaration(bytes);
  if (declared === null || declared.pages <= limit) return null;
  const { pages, size } = declared;
  return size >= pages || size + packedObjects(bytes) >= pages ? pages : null;
}
