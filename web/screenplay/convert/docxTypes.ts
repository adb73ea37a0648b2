// Shapes of the Word import.

export type DocxAlign = 'left' | 'center' | 'right' | 'both';

/** Bits of a stretch's emphasis. */
export const BOLD = 1;
export const ITALIC = 2;
export const UNDERLINE = 4;

/** A stretch of a paragraph's text in bold, italic or underline: `marks` holds their bits. */
export interface EmphasisSpan {
  from: number;
  to: number;
  marks: number;
}

/** One paragraph of the document, or one piece of a paragraph split at a page break. */
export interface DocxParagraph {
  /** Line feeds for line breaks, tabs for tab stops. */
  text: string;
  align: DocxAlign | null;
  /** Points. */
  indentLeft: number;
  /** Points; negative for a hanging indent. */
  firstLine: number;
  styleId: string | null;
  pageBreakBefore: boolean;
  pageBreakAfter: boolean;
  /** Its stretches in bold, italic or underline, in order; absent when it has none. */
  emphasis?: EmphasisSpan[];
  /** Marks standing for the footnotes and endnotes it refers to, in order; absent when it refers to none. */
  notes?: string;
  /** Its own tab stops, in points from the margin, ascending; absent when it sets none. */
  tabStops?: number[];
  /** The table row it stands in (an id, the same for every paragraph of the row); absent outside tables. */
  row?: number;
  /** The list it is an item of and its level there; absent when it is in none. */
  list?: { id: string; level: number };
}

export type DocxImportErrorCode = 'not_a_docx' | 'document_too_large' | 'empty_document';

export const DOCX_MESSAGES: Readonly<Record<DocxImportErrorCode, string>> = {
  not_a_docx: 'That file is not a Word document. Save it as .docx and try again.',
  document_too_large: 'That Word document is too large to convert here. Export it to PDF, or paste the text instead.',
  empty_document: 'That Word document has no text in it.',
};

export class DocxImportError extends Error {
  readonly code: DocxImportErrorCode;

  constructor(code: DocxImportErrorCode) {
    super(DOCX_MESSAGES[code]);
    this.name = 'DocxImportError';
    this.code = code;
  }
}
