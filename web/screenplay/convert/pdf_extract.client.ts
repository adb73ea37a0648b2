// Text runs read out of a PDF's pages. Loaded on first use: it brings the PDF reader with it.

import { getDocumentProxy } from 'unpdf';
import type { PdfPage, PdfPages, TextRun } from './pdfTypes';

type DocumentOptions = NonNullable<Parameters<typeof getDocumentProxy>[1]>;

// The page's security policy forbids eval; keep the reader from trying it.
const DOCUMENT_OPTIONS = { isEvalSupported: false } as DocumentOptions;

interface TextItemLike {
  str?: unknown;
  transform?: unknown;
  width?: unknown;
}

function toRun(item: TextItemLike): TextRun | null {
  if (typeof item.str !== 'string' || item.str.trim() === '') return null;
  const transform = item.transform;
  if (!Array.isArray(transform) || transform.length < 6) return null;
  const width = typeof item.width === 'number' && Number.isFinite(item.width) ? item.width : 0;
  const run: TextRun = { x: Number(transform[4]), y: Number(transform[5]), width, text: item.str };
  // The text matrix's vertical scale is the type's size.
  const size = Math.hypot(Number(transform[2]), Number(transform[3]));
  if (Number.isFinite(size) && size > 0) run.size = size;
  return run;
}

/** Fails with the reader's own error for a file it cannot open. */
export async function extractPdfPages(bytes: Uint8Array): Promise<PdfPages> {
  // The reader takes over the buffer it is given; keep the caller's bytes intact.
  const document = await getDocumentProxy(bytes.slice(), DOCUMENT_OPTIONS);
  try {
    const pages: PdfPage[] = [];
    for (let number = 1; number <= document.numPages; number++) {
      const page = await document.getPage(number);
      const viewport = page.getViewport({ scale: 1 });
      const content = await page.getTextContent();
      const runs: TextRun[] = [];
      for (const item of content.items as TextItemLike[]) {
        const run = toRun(item);
        if (run) runs.push(run);
      }
      pages.push({ number, width: viewport.width, height: viewport.height, runs });
      page.cleanup();
    }
    return { pages };
  } finally {
    await document.loadingTask.destroy();
  }
}
