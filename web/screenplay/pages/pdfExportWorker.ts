// The PDF export's worker: lays out and draws the script, from the editor's packed parse of it or
// parsing its text. The faces come from the page, which fetched them; a fallback face is asked of the page
// when a letter first needs it.

import { parseOfSource, sourceTransfer, type ScriptSource } from '../convert/scriptSource';
import { serveWhenWorker, type WorkerWork } from '../convert/workerTask';
import type { PdfExportQuestion, PdfExportRequest } from './pdfExportInWorker';
import { parsePdfScript, renderParsedPdf, type PdfSource, type RenderedPdf } from './pdfExport';
import type { FallbackFaceFile } from './screenplayFonts';

export const pdfExportWork: WorkerWork<PdfExportRequest, RenderedPdf, PdfExportQuestion, Uint8Array | null> = async (
  request,
  ask,
) => {
  const { fallbackTitle, fonts, options } = request;
  // Taken from the request once read, so neither the text nor the packed tokens outlive the layout.
  let source: ScriptSource | null = request.source;
  (request as { source?: ScriptSource }).source = undefined;
  if (request.lent && !('slices' in source)) {
    // Lent by the page, which waits for them: copied here, on this thread, and handed straight back.
    const lent = source;
    source = { tokens: structuredClone(lent.tokens), error: lent.error };
    void ask({ tokensBack: lent.tokens }, sourceTransfer(lent));
  }
  const parse = (): PdfSource => {
    const taken = source!;
    source = null;
    // The editor's tokens stay packed: they are made into objects a stretch at a time as they are laid out.
    return 'slices' in taken ? parseOfSource(taken, parsePdfScript) : { packed: taken.tokens, error: taken.error };
  };
  const fallback = (file: FallbackFaceFile) => ask(file);
  const rendered = await renderParsedPdf(parse, fallbackTitle, { ...fonts, fallback }, options);
  return { result: rendered, transfer: [rendered.bytes.buffer] };
};

serveWhenWorker(pdfExportWork);
