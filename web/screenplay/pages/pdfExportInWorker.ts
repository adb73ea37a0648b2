// The PDF export run in a worker of its own, so drawing a long script leaves the page free to
// paint. Each export gets a fresh worker that ends with it; the writer's file is fetched for the
// first export.

import { sourceTransfer, type ScriptSource } from '../convert/scriptSource';
import { startWorkerFrom } from '../convert/workerScript';
import { runWorkerTask, WorkerTaskError, type TaskWorker } from '../convert/workerTask';
import type { RenderedPdf, RenderPdfOptions } from './pdfExport';
import pdfExportWorkerUrl from './pdfExportWorker?worker&url';
import type { FallbackFaceFile, ScreenplayFonts } from './screenplayFonts';

export interface PdfExportRequest {
  /**
   * The editor's parse of the script, or its text as slices joined in the worker: the page never
   * makes or copies it whole.
   */
  source: ScriptSource;
  fallbackTitle: string;
  fonts: Omit<ScreenplayFonts, 'fallback'>;
  options: RenderPdfOptions;
}

export const PDF_WRITER_STOPPED_MESSAGE = 'The PDF could not be made: the PDF writer stopped before it finished. Try again.';

export function startPdfExportWorker(): Promise<TaskWorker> {
  return startWorkerFrom(pdfExportWorkerUrl, 'pdf-export');
}

/** As `renderScriptPdf` of the source's script, in a fresh worker from `start`: the same bytes, and the same errors. */
export async function renderScriptPdfInWorker(
  source: ScriptSource,
  fallbackTitle: string,
  fonts: ScreenplayFonts,
  options: RenderPdfOptions = {},
  start: () => Promise<TaskWorker> = startPdfExportWorker,
): Promise<RenderedPdf> {
  const { fallback, ...faces } = fonts;
  const request: PdfExportRequest = {
    source,
    fallbackTitle,
    fonts: faces,
    options: options.highlightParts ? { highlightParts: [...options.highlightParts] } : {},
  };
  try {
    const worker = await start();
    return await runWorkerTask<PdfExportRequest, RenderedPdf, FallbackFaceFile, Uint8Array | null>(worker, request, {
      transfer: sourceTransfer(source),
      answer: async (file) => ({ answer: fallback ? await fallback(file) : null }),
    });
  } catch (error) {
    // The writer's own failures read as they would on the page.
    if (error instanceof WorkerTaskError) throw new Error(error.message);
    console.error('The PDF export stopped', error);
    throw new Error(PDF_WRITER_STOPPED_MESSAGE);
  }
}
