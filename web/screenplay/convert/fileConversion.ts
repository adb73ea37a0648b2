// The bytes of a PDF, Word or Final Draft file turned into Fountain text, every failure worded for the writer.
// The same steps run in the import's workers and, given the converter modules, on the page itself.

import { FDX_CONTENT_ERROR, FDX_PARSE_ERROR, FDX_ROOT_ERROR } from './fdxMessages';
import type { PdfImportSummary } from './pdfTypes';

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

export const PDF_LOADER_MESSAGE = 'PDF support could not be loaded. Check your connection and try again.';
export const WORD_LOADER_MESSAGE = 'Word support could not be loaded. Check your connection and try again.';
export const FDX_LOADER_MESSAGE = 'Final Draft support could not be loaded. Check your connection and try again.';
export const PDF_PARSE_MESSAGE =
  'That PDF could not be read. Save it again from the program that made it, upload a .docx or .fountain instead, or paste the text.';
export const WORD_PARSE_MESSAGE =
  'That Word document could not be read. Save it again as .docx, export a PDF, or paste the text instead.';
export const PLAIN_TEXT_NOTICE =
  'No screenplay layout was found, so the text was imported as written. Check that scene headings start with INT. or EXT. and that character names are in capitals on their own line.';

export type PdfExtractModule = typeof import('./pdf_extract.client');
export type PdfToFountainModule = typeof import('./pdf_to_fountain');
export type DocxImportModule = typeof import('./docx_import');
export type FdxImportModule = typeof import('./fdxImport');

/** A PDF or Word file as text for a new script, with what the import found. */
export interface ConvertedFile {
  content: string;
  summary: PdfImportSummary | null;
  notice: string | null;
}

/** A Final Draft file: its bytes, or the file itself for the converter to read. */
export type FdxSource = Uint8Array | Blob;

/** A Final Draft file's Fountain text, in parts that joined read as it. */
export interface ConvertedFdx {
  content: string[];
}

/** Where PDF, Word and Final Draft files are converted; each fails with an `ImportError` only. */
export interface FileConverters {
  pdf(bytes: Uint8Array): Promise<ConvertedFile>;
  docx(bytes: Uint8Array): Promise<ConvertedFile>;
  /** A file the page holds is handed over unread: its bytes never enter the page's memory. */
  fdx(file: FdxSource): Promise<ConvertedFdx>;
}

/** Fails with an `ImportError` only. */
export async function convertPdfBytes(
  bytes: Uint8Array,
  [extract, convert]: readonly [PdfExtractModule, PdfToFountainModule],
): Promise<ConvertedFile> {
  let pages: Awaited<ReturnType<PdfExtractModule['extractPdfPages']>>['pages'] | null = null;
  try {
    pages = (await extract.extractPdfPages(bytes)).pages;
    const { fountain, summary } = convert.pdfPagesToFountain(pages);
    return { content: fountain, summary, notice: convert.formatPdfImportSummary(summary) };
  } catch (error) {
    if (error instanceof convert.PdfImportError) {
      const plainText = error.code === 'no_screenplay_structure' && pages ? convert.pdfPagesToPlainText(pages) : null;
      throw new ImportError(error.code, error.message, plainText ?? undefined);
    }
    throw new ImportError('parse_failed', PDF_PARSE_MESSAGE);
  }
}

/** Fails with an `ImportError` only. */
export async function convertDocxBytes(
  bytes: Uint8Array,
  [docx, convert]: readonly [DocxImportModule, PdfToFountainModule],
): Promise<ConvertedFile> {
  try {
    const result = docx.docxToFountain(bytes);
    // What could not be read is said after what was found.
    const unread = result.unread ? ` ${result.unread}` : '';
    if (result.mode === 'plain' || result.summary === null) {
      return { content: result.fountain, summary: null, notice: PLAIN_TEXT_NOTICE + unread };
    }
    return { content: result.fountain, summary: result.summary, notice: convert.formatPdfImportSummary(result.summary) + unread };
  } catch (error) {
    if (error instanceof docx.DocxImportError) throw new ImportError(error.code, error.message);
    throw new ImportError('parse_failed', WORD_PARSE_MESSAGE);
  }
}

const FDX_READER_ERRORS: readonly string[] = [FDX_PARSE_ERROR, FDX_ROOT_ERROR, FDX_CONTENT_ERROR];

/**
 * The decoder for an XML document's bytes: by its byte order mark, else the encoding its declaration
 * names (older programs write their own code page, whose accented letters read as UTF-8 would be
 * lost), else UTF-8.
 */
export function xmlDecoder(bytes: Uint8Array): TextDecoder {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le');
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be');
  // Without a mark, the declaration's opening "<?" tells two-byte text by where its zero bytes fall.
  if (bytes[0] === 0x3c && bytes[1] === 0 && bytes[2] === 0x3f && bytes[3] === 0) return new TextDecoder('utf-16le');
  if (bytes[0] === 0 && bytes[1] === 0x3c && bytes[2] === 0 && bytes[3] === 0x3f) return new TextDecoder('utf-16be');
  const head = String.fromCharCode(...bytes.subarray(0, 200));
  const declared = /^(?:\uFEFF|\xEF\xBB\xBF)?\s*<\?xml\s[^>]*?\bencoding\s*=\s*["']([A-Za-z0-9._:-]+)["']/.exec(head)?.[1];
  if (declared && !/^utf-?16/i.test(declared)) {
    try {
      return new TextDecoder(declared);
    } catch {
      // A name the platform does not know: read as UTF-8, as most such files are.
    }
  }
  return new TextDecoder('utf-8');
}

/** Fails with an `ImportError` only, worded as the Final Draft reader words it. */
export async function convertFdxFile(file: FdxSource, fdx: FdxImportModule): Promise<ConvertedFdx> {
  try {
    const bytes = file instanceof Uint8Array ? file : new Uint8Array(await file.arrayBuffer());
    return { content: await fdx.fdxToFountainInParts(xmlDecoder(bytes).decode(bytes)) };
  } catch (error) {
    const message = error instanceof Error && FDX_READER_ERRORS.includes(error.message) ? error.message : null;
    if (message === null) console.error('The Final Draft import failed', error);
    throw new ImportError('parse_failed', message ?? FDX_PARSE_ERROR);
  }
}
