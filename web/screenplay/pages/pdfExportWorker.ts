// The PDF export's worker: lays out and draws the script, from the editor's packed parse of it or
// parsing its text. The faces come from the page, which fetched them; a fallback face is asked of the page
// when a letter first needs it.

import { parseOfSource, type ScriptSource } from '../convert/scriptSource';
import { serveWhenWorker, type WorkerWork } from '../convert/workerTask';
import type { PdfExportRequest } from './pdfExportInWorker';
import { parsePdfScript, renderParsedPdf, type PdfSource, type RenderedPdf } from './pdfExport';
import type { FallbackFaceFile } from './screenplayFonts';

export const pdfExportWork: WorkerWork<PdfExportRequest, RenderedPdf, FallbackFaceFile, Uint8Array | null> = async (
  request,
  ask,
) => {
  const { fallbackTitle, fonts, options } = request;
  // Taken from the request once read, so neither the text nor the packed tokens outlive the layout.
  let source: ScriptSource | null = request.source;
  (request as { source?: ScriptSource }).source = undefined;
  const parse = (): PdfSource => {
    const taken = source!;
    source = null;
    // The editor's tokens stay packed: they are made into objects a stretch at a time as they are laid out.
    return 'slices' in taken ? parseOfSource(taken, parsePdfScript) : { packed: taken.tokens, error: taken.error };
  };
  const rendered = await renderParsedPdf(parse, fallbackTitle, { ...fonts, fallback: ask }, options);
  return { result: rendered, transfer: [rendered.bytes.buffer] };
};

serveWhenWorker(pdfExportWork);
