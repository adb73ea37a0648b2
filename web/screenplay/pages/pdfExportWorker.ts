// The PDF export's worker: parses, lays out and draws the script. The faces come from the page,
// which fetched them; a fallback face is asked of the page when a letter first needs it.

import { joinSlices } from '../convert/textSlices';
import { serveWhenWorker, type WorkerWork } from '../convert/workerTask';
import type { PdfExportRequest } from './pdfExportInWorker';
import { renderScriptPdf, type RenderedPdf } from './pdfExport';
import type { FallbackFaceFile } from './screenplayFonts';

export const pdfExportWork: WorkerWork<PdfExportRequest, RenderedPdf, FallbackFaceFile, Uint8Array | null> = async (
  { slices, fallbackTitle, fonts, options },
  ask,
) => {
  const rendered = await renderScriptPdf(joinSlices(slices), fallbackTitle, { ...fonts, fallback: ask }, options);
  return { result: rendered, transfer: [rendered.bytes.buffer] };
};

serveWhenWorker(pdfExportWork);
