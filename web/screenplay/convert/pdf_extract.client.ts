// Text runs read out of a PDF's pages. Loaded on first use: it brings the PDF reader with it.

import { getDocumentProxy } from 'unpdf';
import { declaresMorePages, scanPdf } from './pdfStreamBound';
import type { PdfPage, PdfPages, TextRun } from './pdfTypes';

type DocumentOptions = NonNullable<Parameters<typeof getDocumentProxy>[1]>;

// The page's security policy forbids eval; keep the reader from trying it.
const DOCUMENT_OPTIONS = { isEvalSupported: false } as DocumentOptions;

interface TextItemLike {
  str?: unknown;
  transform?: unknown;
  width?: unknown;
}

/** A run as the page stores it: its text matrix read, not yet turned upright. */
interface StoredRun {
  matrix: readonly number[];
  width: number;
  text: string;
}

function toStoredRun(item: TextItemLike): StoredRun | null {
  if (typeof item.str !== 'string' || item.str.trim() === '') return null;
  const transform = item.transform;
  if (!Array.isArray(transform) || transform.length < 6) return null;
  const matrix = transform.slice(0, 6).map(Number);
  if (!matrix.every(Number.isFinite)) return null;
  const width = typeof item.width === 'number' && Number.isFinite(item.width) ? item.width : 0;
  return { matrix, width, text: item.str };
}

/** Quarter turns (0–3, counter-clockwise) of a run's writing direction on the stored page. */
function quarterTurns([a, b]: readonly number[]): number {
  return (Math.round(Math.atan2(b, a) / (Math.PI / 2)) + 4) % 4;
}

// A script's lines are written along the page or across it; one written further off a quarter
// turn than this runs slantwise over the page, as a watermark does.
const SLANT = (8 * Math.PI) / 180;

function isSlanted([a, b]: readonly number[]): boolean {
  const angle = Math.atan2(b, a);
  return Math.abs(angle - Math.round(angle / (Math.PI / 2)) * (Math.PI / 2)) > SLANT;
}

/** A comment's text and the point on the stored page it was left at, when its annotation says. */
interface StoredComment {
  text: string;
  at: number[] | null;
}

interface AnnotationLike {
  subtype?: unknown;
  rect?: unknown;
  contentsObj?: { str?: unknown };
  fieldType?: unknown;
  fieldValue?: unknown;
  hidden?: unknown;
  noView?: unknown;
}

// Annotations that are comments on the page: their text is the commenter's, kept as a note.
const COMMENTS = new Set(['Text', 'FreeText', 'Highlight', 'Underline', 'Squiggly', 'StrikeOut', 'Caret', 'Ink', 'Square', 'Circle', 'Line', 'Polygon', 'PolyLine', 'Stamp', 'FileAttachment']);

/** What a form field shows: the text typed in it, or the choices made. */
function fieldText(annotation: AnnotationLike): string {
  const value = annotation.fieldValue;
  if (annotation.fieldType === 'Tx' && typeof value === 'string') return value;
  if (annotation.fieldType === 'Ch') return (Array.isArray(value) ? value : [value]).filter((item) => typeof item === 'string').join(', ');
  return '';
}

/**
 * The page's annotations read: the text filled into its form fields as runs where the fields stand
 * (the page shows it there, though the reader keeps it apart from the page's own text), and the
 * comments left on it.
 */
function annotationText(annotations: readonly AnnotationLike[]): { runs: StoredRun[]; comments: StoredComment[] } {
  const runs: StoredRun[] = [];
  const comments: StoredComment[] = [];
  for (const annotation of annotations) {
    if (annotation.hidden === true || annotation.noView === true) continue;
    const rect = Array.isArray(annotation.rect) ? annotation.rect.map(Number) : [];
    if (annotation.subtype === 'Widget') {
      const lines = fieldText(annotation).split(/\r\n?|\n/).filter((line) => line.trim() !== '');
      if (lines.length === 0 || rect.length < 4 || !rect.every(Number.isFinite)) continue;
      const [left, bottom, , top] = rect;
      // One line sits on the field's middle; more fill it from its top, a line of 12 points each.
      const first = lines.length === 1 ? (bottom + top) / 2 - 4 : top - 12;
      lines.forEach((text, i) => runs.push({ matrix: [1, 0, 0, 1, left + 2, first - 12 * i], width: 7.2 * text.length, text }));
    } else if (typeof annotation.subtype === 'string' && COMMENTS.has(annotation.subtype)) {
      const text = typeof annotation.contentsObj?.str === 'string' ? annotation.contentsObj.str.replace(/\s+/g, ' ').trim() : '';
      if (text === '') continue;
      const placed = rect.length >= 4 && rect.every(Number.isFinite);
      // A note's icon hangs from where the commenter clicked; a mark over text covers its line.
      const at = placed ? [rect[0], annotation.subtype === 'Text' ? Math.max(rect[1], rect[3]) : (rect[1] + rect[3]) / 2] : null;
      comments.push({ text, at });
    }
  }
  return { runs, comments };
}

/**
 * The turn most of the page's text is written at. A page stored on its side, its text drawn turned
 * (a landscape sheet shown upright), is read as the page it shows: read as stored, each line stood
 * on end and its words fell among the other lines'.
 */
function pageTurns(runs: readonly StoredRun[]): number {
  const weights = [0, 0, 0, 0];
  for (const run of runs) weights[quarterTurns(run.matrix)] += run.text.length;
  return weights.indexOf(Math.max(...weights));
}

/** A stored run placed on the page turned by `turns` quarter turns clockwise, so its text reads left to right. */
function upright(run: StoredRun, turns: number, width: number, height: number): TextRun {
  const [, , c, d, x, y] = run.matrix;
  const [ux, uy] = turns === 1 ? [y, width - x] : turns === 2 ? [width - x, height - y] : turns === 3 ? [height - y, x] : [x, y];
  const out: TextRun = { x: ux, y: uy, width: run.width, text: run.text };
  // The text matrix's vertical scale is the type's size.
  const size = Math.hypot(c, d);
  if (Number.isFinite(size) && size > 0) out.size = size;
  return out;
}

// More pages than the largest script the program opens prints; a file past it is refused before it
// is opened (the page dictionaries it holds are counted), or it would hold the import for minutes.
const MAX_PDF_PAGES = 10_000;

/**
 * Fails with the reader's own error for a file it cannot open, or one of more than MAX_PDF_PAGES
 * pages or with a stream that inflates past its bound.
 */
export async function extractPdfPages(bytes: Uint8Array): Promise<PdfPages> {
  // What the file declares is read first, from its end: a file that says it has too many pages, and
  // holds objects enough for them, is refused before it is read whole (read whole, a hundred
  // thousand pages took seconds on a busy machine). A claim its objects cannot bear is left to the
  // count of the pages it holds below.
  const declared = declaresMorePages(bytes, MAX_PDF_PAGES);
  if (declared !== null) throw new Error(`The PDF declares ${declared} pages.`);
  const scan = scanPdf(bytes);
  if (scan.oversizedStream) throw new Error('A stream of the PDF inflates past its bound.');
  if (scan.pageObjects > MAX_PDF_PAGES) throw new Error(`The PDF holds ${scan.pageObjects} pages.`);
  // The reader takes over the buffer it is given; keep the caller's bytes intact.
  const document = await getDocumentProxy(bytes.slice(), DOCUMENT_OPTIONS);
  try {
    if (document.numPages > MAX_PDF_PAGES) throw new Error(`The PDF has ${document.numPages} pages.`);
    const pages: PdfPage[] = [];
    for (let number = 1; number <= document.numPages; number++) {
      const page = await document.getPage(number);
      // The stored sheet, before any turn the page asks its viewers for.
      const viewport = page.getViewport({ scale: 1, rotation: 0 });
      const content = await page.getTextContent();
      const stored: StoredRun[] = [];
      const slanted: string[] = [];
      for (const item of content.items as TextItemLike[]) {
        const run = toStoredRun(item);
        if (run && isSlanted(run.matrix)) slanted.push(run.text.trim());
        else if (run) stored.push(run);
      }
      const annotated = annotationText((await page.getAnnotations()) as AnnotationLike[]);
      stored.push(...annotated.runs);
      const turns = pageTurns(stored);
      const runs = stored.map((run) => upright(run, turns, viewport.width, viewport.height));
      const sideways = turns % 2 === 1;
      const read: PdfPage = { number, width: sideways ? viewport.height : viewport.width, height: sideways ? viewport.width : viewport.height, runs };
      if (slanted.length > 0) read.slanted = slanted;
      if (annotated.comments.length > 0) {
        read.comments = annotated.comments.map(({ text, at }) => {
          if (at === null) return { text };
          const { x, y } = upright({ matrix: [1, 0, 0, 1, at[0], at[1]], width: 0, text }, turns, viewport.width, viewport.height);
          return { text, x, y };
        });
      }
      pages.push(read);
      page.cleanup();
    }
    return { pages };
  } finally {
    await document.loadingTask.destroy();
  }
}
