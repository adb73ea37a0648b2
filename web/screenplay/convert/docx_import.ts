// A Word document turned into Fountain: its paragraphs are placed on synthetic screenplay
// pages and read like a printed script. Loaded on first use.

import { readDocumentXml, readStylesXml } from './docxArchive';
import { assignPositions, layoutDocxPages, normalizeParagraph } from './docxLayout';
import type { DocxParagraph } from './docxTypes';
import { DocxImportError } from './docxTypes';
import { parseStyles } from './docxStyles';
import { parseDocumentXml } from './docxXml';
import { PdfImportError, pdfPagesToFountain, type PdfImportSummary } from './pdf_to_fountain';

export { MAX_DOCUMENT_XML_BYTES, readDocumentXml, readStylesXml } from './docxArchive';
export { parseStyles } from './docxStyles';
export { styleKind } from './docxLayout';
export { DocxImportError, type DocxImportErrorCode, type DocxParagraph } from './docxTypes';
export { parseDocumentXml } from './docxXml';

export interface DocxFountain {
  fountain: string;
  summary: PdfImportSummary | null;
  mode: 'layout' | 'plain';
}

export function docxParagraphsToPlainText(paragraphs: readonly DocxParagraph[]): string {
  const out: string[] = [];
  let gapPending = false;
  for (const paragraph of paragraphs) {
    const { lines } = normalizeParagraph(paragraph);
    if (lines.length === 0) {
      if (out.length > 0) gapPending = true;
      continue;
    }
    if (gapPending) out.push('');
    gapPending = false;
    out.push(...lines);
  }
  return `${out.join('\n')}\n`;
}

export function docxParagraphsToFountain(paragraphs: readonly DocxParagraph[]): DocxFountain {
  const normalized = paragraphs.map(normalizeParagraph);
  if (!normalized.some((paragraph) => paragraph.lines.length > 0)) throw new DocxImportError('empty_document');
  const pages = layoutDocxPages(normalized, assignPositions(normalized));
  try {
    const { fountain, summary } = pdfPagesToFountain(pages);
    return { fountain, summary, mode: 'layout' };
  } catch (error) {
    if (error instanceof PdfImportError && error.code === 'no_screenplay_structure') {
      return { fountain: docxParagraphsToPlainText(paragraphs), summary: null, mode: 'plain' };
    }
    throw error;
  }
}

/** Fails with a `DocxImportError` for a file that is not a Word document, too large or empty. */
export function docxToFountain(bytes: Uint8Array): DocxFountain {
  const xml = readDocumentXml(bytes);
  return docxParagraphsToFountain(parseDocumentXml(xml, parseStyles(readStylesXml(bytes))));
}
