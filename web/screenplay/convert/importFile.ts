// A file the writer picked turned into Fountain text for a new script. The PDF, Word and Final
// Draft converters are fetched only when such a file is imported, and run in a worker of their own.

import { convertersInWorkers } from './convertInWorker';
import {
  convertDocxBytes,
  convertFdxFile,
  convertPdfBytes,
  ImportError,
  PDF_LOADER_MESSAGE,
  PDF_PARSE_MESSAGE,
  WORD_LOADER_MESSAGE,
  WORD_PARSE_MESSAGE,
  type DocxImportModule,
  type FileConverters,
  type PdfExtractModule,
  type PdfToFountainModule,
} from './fileConversion';
import { FDX_PARSE_ERROR } from './fdxMessages';
import type { PdfImportSummary } from './pdfTypes';

export {
  ImportError,
  PDF_LOADER_MESSAGE,
  PDF_PARSE_MESSAGE,
  PLAIN_TEXT_NOTICE,
  WORD_LOADER_MESSAGE,
  WORD_PARSE_MESSAGE,
  type ConvertedFile,
  type DocxImportModule,
  type FileConverters,
  type ImportErrorCode,
  type PdfExtractModule,
  type PdfToFountainModule,
} from './fileConversion';

export const IMPORT_ACCEPT = '.fountain,.fdx,.pdf,.docx,.txt';

export interface ImportResult {
  /** The text; a long one read from a file in the parts it was read in, which joined read as it. */
  content: string | readonly string[];
  suggestedTitle: string;
  summary: PdfImportSummary | null;
  notice: string | null;
}

/** What the dispatcher needs of a chosen file; the platform's `File` fits. */
export interface ImportFile {
  readonly name: string;
  readonly size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
  /** A part of the file, so a long one is read a piece at a time. */
  slice?(start: number, end: number): { arrayBuffer(): Promise<ArrayBuffer> };
}

export interface ImportLoaders {
  pdf(): Promise<[PdfExtractModule, PdfToFountainModule]>;
  docx(): Promise<[DocxImportModule, PdfToFountainModule]>;
}

export interface ImportOptions {
  maxBytes: number;
  /** Converts on the page itself with these modules; without them the converting runs in a worker. */
  loaders?: ImportLoaders;
}

export const UNSUPPORTED_TYPE_MESSAGE =
  'That file type is not supported. Upload a .fountain, .fdx (Final Draft), .pdf, .docx (Word) or .txt file, or paste the script text instead.';
export const EMPTY_FILE_MESSAGE =
  'That file arrived empty. If it lives in Google Drive, iCloud or another cloud folder, download it to this device first, then choose it again.';
export function fileTooLargeMessage(maxBytes: number): string {
  return `File size must be under ${Math.floor(maxBytes / (1024 * 1024))}MB.`;
}

type ImportKind = 'fountain' | 'fdx' | 'pdf' | 'docx' | 'txt';
const KINDS: readonly ImportKind[] = ['fountain', 'fdx', 'pdf', 'docx', 'txt'];

function kindOf(name: string): ImportKind | null {
  const lower = name.toLowerCase();
  return KINDS.find((kind) => lower.endsWith(`.${kind}`)) ?? null;
}

/** The file's name without its last extension. */
export function suggestedTitleOf(name: string): string {
  return name.replace(/\.[^.]*$/, '');
}

/** Bytes read and decoded in one task: a 16 MiB file's at once held the page for half a second. */
export const TEXT_PIECE_BYTES = 1 << 20;

/**
 * The file's text in the parts it was read and decoded in, a part a task when it is long and can be
 * sliced. They are never joined here: made one string, a 16 MiB file's text held the page for
 * 0.1–0.6 s under load, the most of it for fresh memory to copy into.
 */
async function readTextParts(file: ImportFile): Promise<string[]> {
  if (!file.slice || file.size <= TEXT_PIECE_BYTES) return [new TextDecoder('utf-8').decode(await file.arrayBuffer())];
  const decoder = new TextDecoder('utf-8');
  const parts: string[] = [];
  for (let at = 0; at < file.size; at += TEXT_PIECE_BYTES) {
    const bytes = await file.slice(at, at + TEXT_PIECE_BYTES).arrayBuffer();
    // A character cut between two pieces is kept back until the next one.
    parts.push(decoder.decode(bytes, { stream: at + TEXT_PIECE_BYTES < file.size }));
  }
  return parts;
}

/** An imported text made one string, for a reader that needs it whole at once. */
export function wholeText(content: string | readonly string[]): string {
  return typeof content === 'string' ? content : content.join('');
}

/** A text of one part (a short one) as its string. */
function oneIfOne(parts: readonly string[]): string | readonly string[] {
  if (parts.length === 0) return '';
  return parts.length === 1 ? parts[0] : parts;
}

async function loadConverters<T>(load: () => Promise<T>, kind: 'PDF' | 'Word', message: string): Promise<T> {
  try {
    return await load();
  } catch (error) {
    console.error(`Failed to load the ${kind} import bundle`, error);
    throw new ImportError('loader_failed', message);
  }
}

/** Converts on the page with the modules the loaders fetch. */
export function convertersOnPage(loaders: ImportLoaders): FileConverters {
  return {
    pdf: async (bytes) => convertPdfBytes(bytes, await loadConverters(loaders.pdf, 'PDF', PDF_LOADER_MESSAGE)),
    docx: async (bytes) => convertDocxBytes(bytes, await loadConverters(loaders.docx, 'Word', WORD_LOADER_MESSAGE)),
    fdx: async (file) => convertFdxFile(file, await import('./fdxImport')),
  };
}

/** The file's bytes; a file that cannot be read fails as one the converter could not read. */
async function readBytes(file: ImportFile, message: string): Promise<Uint8Array> {
  try {
    return new Uint8Array(await file.arrayBuffer());
  } catch {
    throw new ImportError('parse_failed', message);
  }
}

/** Fails with an `ImportError`; a Final Draft file's worded by its reader. */
export async function importScriptFile(file: ImportFile, options: ImportOptions): Promise<ImportResult> {
  const kind = kindOf(file.name);
  if (kind === null) throw new ImportError('invalid_file_type', UNSUPPORTED_TYPE_MESSAGE);
  if (file.size === 0) throw new ImportError('empty_file', EMPTY_FILE_MESSAGE);
  if (file.size > options.maxBytes) throw new ImportError('file_too_large', fileTooLargeMessage(options.maxBytes));
  const converters = options.loaders ? convertersOnPage(options.loaders) : convertersInWorkers;
  const base: ImportResult = { content: '', suggestedTitle: suggestedTitleOf(file.name), summary: null, notice: null };
  switch (kind) {
    case 'pdf':
      return { ...base, ...(await converters.pdf(await readBytes(file, PDF_PARSE_MESSAGE))) };
    case 'docx':
      return { ...base, ...(await converters.docx(await readBytes(file, WORD_PARSE_MESSAGE))) };
    case 'fdx':
      // The platform's file goes to the converter unread; a blob crosses to a worker without its bytes.
      const source = typeof Blob !== 'undefined' && file instanceof Blob ? file : await readBytes(file, FDX_PARSE_ERROR);
      return { ...base, content: oneIfOne((await converters.fdx(source)).content) };
    default:
      return { ...base, content: oneIfOne(await readTextParts(file)) };
  }
}
