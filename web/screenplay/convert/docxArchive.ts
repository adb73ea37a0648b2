// The document part of a Word file, unpacked with a bound on its real size.

import { Unzip, UnzipInflate, unzipSync, type UnzipFile } from 'fflate';
import { DocxImportError } from './docxTypes';
import { NestingWatch } from './nestingBound';
import { docxParts, type DocxParts } from './docxPackage';

export const MAX_DOCUMENT_XML_BYTES = 64 * 1024 * 1024;
const DOCUMENT_PART = 'word/document.xml';

// Compressed bytes handed to the inflater at a time. Deflate expands at most about
// 1032 to 1, so one piece never inflates to more than about 4 MiB past the bound, nor past the
// point where the part nests too deep.
const PIECE = 4 * 1024;

export interface ReadDocumentOptions {
  maxXmlBytes?: number;
}

interface PartListing {
  found: boolean;
  claimedSize: number;
}

/** Reads only the archive's directory: whether the part is there and the size it claims. */
function listPart(bytes: Uint8Array, part: string): PartListing {
  const listing: PartListing = { found: false, claimedSize: 0 };
  try {
    unzipSync(bytes, {
      filter: (file) => {
        if (file.name === part && !listing.found) {
          listing.found = true;
          listing.claimedSize = file.originalSize;
        }
        return false;
      },
    });
  } catch {
    throw new DocxImportError('not_a_docx');
  }
  return listing;
}

/**
 * Inflates the part piece by piece and stops as soon as the output passes the limit, whatever size
 * the archive's headers claim, or nests deeper than its reader reads.
 */
function inflatePart(bytes: Uint8Array, part: string, limit: number, markup = true): Uint8Array {
  const chunks: Uint8Array[] = [];
  let total = 0;
  let seen = false;
  let finished = false;
  let tooLarge = false;
  let tooDeep = false;
  const nesting = new NestingWatch();
  let failure: unknown = null;
  const unzip = new Unzip((file: UnzipFile) => {
    if (file.name !== part || seen) return;
    seen = true;
    file.ondata = (error, chunk, final) => {
      if (error) {
        failure = error;
        return;
      }
      if (tooLarge || tooDeep) return;
      total += chunk.length;
      if (total > limit) {
        tooLarge = true;
        chunks.length = 0;
        return;
      }
      if (markup && !nesting.push(chunk)) {
        tooDeep = true;
        chunks.length = 0;
        return;
      }
      chunks.push(chunk);
      if (final) finished = true;
    };
    file.start();
  });
  unzip.register(UnzipInflate);
  for (let at = 0; at < bytes.length && !tooLarge && !tooDeep && !finished && failure === null; at += PIECE) {
    unzip.push(bytes.subarray(at, at + PIECE), at + PIECE >= bytes.length);
  }
  if (tooLarge) throw new DocxImportError('document_too_large');
  if (tooDeep) throw new Error('The document is nested too deep.');
  if (failure !== null) throw failure;
  if (!seen) throw new DocxImportError('not_a_docx');
  if (!finished) throw new Error('The document part ends early.');
  const out = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    out.set(chunk, offset);
    offset += chunk.length;
  }
  return out;
}

/** Where the file keeps the parts the import reads; fails with `not_a_docx` for a file that is no archive. */
export function readDocxParts(bytes: Uint8Array): DocxParts {
  return docxParts((part) => readPartXml(bytes, part));
}

/** The main document part's text, where the file's relationships say it is (else under its usual name). */
export function readDocumentXml(bytes: Uint8Array, options: ReadDocumentOptions = {}, parts: DocxParts = readDocxParts(bytes)): string {
  const limit = options.maxXmlBytes ?? MAX_DOCUMENT_XML_BYTES;
  let part = parts.document;
  let listing = listPart(bytes, part);
  // A relationship naming a part the archive lacks: the usual name is still tried.
  if (!listing.found && part !== DOCUMENT_PART) {
    part = DOCUMENT_PART;
    listing = listPart(bytes, part);
  }
  if (!listing.found) throw new DocxImportError('not_a_docx');
  if (listing.claimedSize > limit) throw new DocxImportError('document_too_large');
  return new TextDecoder('utf-8').decode(inflatePart(bytes, part, limit));
}

/**
 * The text of a part beside the document (its styles, footnotes or endnotes), or null when the file
 * has none. A part over the limit is refused like an oversized document part.
 */
export function readPartXml(bytes: Uint8Array, part: string, options: ReadDocumentOptions = {}): string | null {
  const limit = options.maxXmlBytes ?? MAX_DOCUMENT_XML_BYTES;
  const listing = listPart(bytes, part);
  if (!listing.found) return null;
  if (listing.claimedSize > limit) throw new DocxImportError('document_too_large');
  return new TextDecoder('utf-8').decode(inflatePart(bytes, part, limit));
}

/**
 * The bytes of a part that need not be markup (an embedded file), or null when the file has none; a
 * part over the limit is refused like an oversized document part.
 */
export function readPartBytes(bytes: Uint8Array, part: string, options: ReadDocumentOptions = {}): Uint8Array | null {
  const limit = options.maxXmlBytes ?? MAX_DOCUMENT_XML_BYTES;
  const listing = listPart(bytes, part);
  if (!listing.found) return null;
  if (listing.claimedSize > limit) throw new DocxImportError('document_too_large');
  return inflatePart(bytes, part, limit, false);
}

export function readStylesXml(bytes: Uint8Array, options: ReadDocumentOptions = {}, parts: DocxParts = readDocxParts(bytes)): string | null {
  return readPartXml(bytes, parts.styles, options);
}
