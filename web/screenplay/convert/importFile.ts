// A file the writer picked turned into Fountain text for a new script. The PDF and Word
// converters are fetched only when such a file is imported.

import { fdxToFountain } from './fdxImport';
import type { PdfImportSummary } from './pdfTypes';

export const IMPORT_ACCEPT = '.fountain,.fdx,.pdf,.docx,.txt';

export type ImportErrorCode =
  | 'invalid_file_type'
  | 'empty_file'
  | 'file_too_large'
  | 'loader_failed'
  | 'parse_failed'
  | 'image_only'
  | 'no_screenplay_structure'
  | 'not_a_docx'
  | 'document_too_large'
  | 'empty_document';

export class ImportError extends Error {
  readonly code: ImportErrorCode;
  /** The file as plain text, offered when it holds text but no screenplay. */
  readonly plainText?: string;

  constructor(code: ImportErrorCode, message: string, plainText?: string) {
    super(message);
    this.name = 'ImportError';
    this.code = code;
    if (plainText !== undefined) this.plainText = plainText;
  }
}

export interface ImportResult {
  content: string;
  suggestedTitle: string;
  summary: PdfImportSummary | null;
  notice: string | null;
}

/** What the dispatcher needs of a chosen file; the platform's `File` fits. */
export interface ImportFile {
  readonly name: string;
  readonly size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export type PdfExtractModule = typeof import('./pdf_extract.client');
export type PdfToFountainModule = typeof import('./pdf_to_fountain');
export type DocxImportModule = typeof import('./docx_import');

export interface ImportLoaders {
  pdf(): Promise<[PdfExtractModule, PdfToFountainModule]>;
  docx(): Promise<[DocxImportModule, PdfToFountainModule]>;
}

export const defaultImportLoaders: ImportLoaders = {
  pdf: () => Promise.all([import('./pdf_extract.client'), import('./pdf_to_fountain')]),
  docx: () => Promise.all([import('./docx_import'), import('./pdf_to_fountain')]),
};

export interface ImportOptions {
  maxBytes: number;
  loaders?: ImportLoaders;
}

export const UNSUPPORTED_TYPE_MESSAGE =
  'That file type is not supported. Upload a .fountain, .fdx (Final Draft), .pdf, .docx (Word) or .txt file, or paste the script text instead.';
export const EMPTY_FILE_MESSAGE =
  'That file arrived empty. If it lives in Google Drive, iCloud or another cloud folder, download it to this device first, then choose it again.';
export const PDF_LOADER_MESSAGE = 'PDF support could not be loaded. Check your connection and try again.';
export const WORD_LOADER_MESSAGE = 'Word support could not be loaded. Check your connection and try again.';
export const PDF_PARSE_MESSAGE =
  'That PDF could not be read. Save it again from the program that made it, upload a .docx or .fountain instead, or paste the text.';
export const WORD_PARSE_MESSAGE =
  'That Word document could not be read. Save it again as .docx, export a PDF, or paste the text instead.';
export const PLAIN_TEXT_NOTICE =
  'No screenplay layout was found, so the text was imported as written. Check that scene headings start with INT. or EXT. and that character names are in capitals on their own line.';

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

function decodeText(buffer: ArrayBuffer): string {
  return new TextDecoder('utf-8').decode(buffer);
}

async function loadConverters<T>(load: () => Promise<T>, kind: 'PDF' | 'Word', message: string): Promise<T> {
  try {
    return await load();
  } catch (error) {
    console.error(`Failed to load the ${kind} import bundle`, error);
    throw new ImportError('loader_failed', message);
  }
}

async function importPdf(file: ImportFile, loaders: ImportLoaders, base: ImportResult): Promise<ImportResult> {
  const [extract, convert] = await loadConverters(loaders.pdf, 'PDF', PDF_LOADER_MESSAGE);
  let pages: Awaited<ReturnType<PdfExtractModule['extractPdfPages']>>['pages'] | null = null;
  try {
    pages = (await extract.extractPdfPages(new Uint8Array(await file.arrayBuffer()))).pages;
    const { fountain, summary } = convert.pdfPagesToFountain(pages);
    return { ...base, content: fountain, summary, notice: convert.formatPdfImportSummary(summary) };
  } catch (error) {
    if (error instanceof convert.PdfImportError) {
      const plainText = error.code === 'no_screenplay_structure' && pages ? convert.pdfPagesToPlainText(pages) : null;
      throw new ImportError(error.code, error.message, plainText ?? undefined);
    }
    throw new ImportError('parse_failed', PDF_PARSE_MESSAGE);
  }
}

async function importDocx(file: ImportFile, loaders: ImportLoaders, base: ImportResult): Promise<ImportResult> {
  const [docx, convert] = await loadConverters(loaders.docx, 'Word', WORD_LOADER_MESSAGE);
  try {
    const result = docx.docxToFountain(new Uint8Array(await file.arrayBuffer()));
    if (result.mode === 'plain' || result.summary === null) {
      return { ...base, content: result.fountain, notice: PLAIN_TEXT_NOTICE };
    }
    return { ...base, content: result.fountain, summary: result.summary, notice: convert.formatPdfImportSummary(result.summary) };
  } catch (error) {
    if (error instanceof docx.DocxImportError) throw new ImportError(error.code, error.message);
    throw new ImportError('parse_failed', WORD_PARSE_MESSAGE);
  }
}

/** Fails with an `ImportError`, or for a Final Draft file with the Final Draft reader's error. */
export async function importScriptFile(file: ImportFile, options: ImportOptions): Promise<ImportResult> {
  const kind = kindOf(file.name);
  if (kind === null) throw new ImportError('invalid_file_type', UNSUPPORTED_TYPE_MESSAGE);
  if (file.size === 0) throw new ImportError('empty_file', EMPTY_FILE_MESSAGE);
  if (file.size > options.maxBytes) throw new ImportError('file_too_large', fileTooLargeMessage(options.maxBytes));
  const loaders = options.loaders ?? defaultImportLoaders;
  const base: ImportResult = { content: '', suggestedTitle: suggestedTitleOf(file.name), summary: null, notice: null };
  switch (kind) {
    case 'pdf':
      return importPdf(file, loaders, base);
    case 'docx':
      return importDocx(file, loaders, base);
    case 'fdx':
      return { ...base, content: await fdxToFountain(decodeText(await file.arrayBuffer())) };
    default:
      return { ...base, content: decodeText(await file.arrayBuffer()) };
  }
}
