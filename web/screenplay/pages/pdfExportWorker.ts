// The PDF export's worker: lays out and draws the script, from the editor's parse of it or parsing
// its text. The faces come from the page, which fetched them; a fallback face is asked of the page
// when a letter first needs it.

import { parseOfSource, type ScriptSource } from '../convert/scriptSource';
import { serveWhenWorker, type WorkerWork } from '../convert/workerTask';
import type { PdfExportRequest } from './pdfExportInWorker';
import { parsePdfScript, renderParsedPdf, type RenderedPdf } from './pdfExport';
import type { FallbackFaceFile } from './screenplayFonts';

export const pdfExportWork: WorkerWork<PdfExportRequest, RenderedPdf, FallbackFaceFile, Uint8Array | null> = async (
  request,
  ask,
) => {
  const { fallbackTitle, fonts, options } = request;
  // Taken from the request once read, so neither the text nor the packed tokens outlive the layout.
  let source: ScriptSource | null = request.source;
  (request as { source?: ScriptSource }).source = undefined;
  const parse = () => {
    const taken = source!;
    source = null;
    return parseOfSource(taken, parsePdfScript);
  };
  const rendered = await renderParsedPdf(parse, fallbackTitle, { ...fonts, fallback: ask }, options);
  return { result: rendered, transfer: [rendered.bytes.buffer] };
};

serveWhenWorker(pdfExportWork);
