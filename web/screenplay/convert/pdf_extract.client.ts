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
      for (const item of content.items as TextItemLike[]) {
        const run = toStoredRun(item);
        if (run) stored.push(run);
      }
      const turns = pageTurns(stored);
      const runs = stored.map((run) => upright(run, turns, viewport.width, viewport.height));
      const sideways = turns % 2 === 1;
      pages.push({ number, width: sideways ? viewport.height : viewport.width, height: sideways ? viewport.width : viewport.height, runs });
      page.cleanup();
    }
    return { pages };
  } finally {
    await document.loadingTask.destroy();
  }
}
