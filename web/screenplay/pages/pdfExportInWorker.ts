// The PDF export run in a worker of its own, so drawing a long script leaves the page free to
// paint. Each export gets a fresh worker that ends with it; the writer's file is fetched for the
// first export.

import { sourceTransfer, type ScriptSource } from '../convert/scriptSource';
import type { PackedTokens } from '../packedTokens';
import type { TokenLoan } from '../scriptDeriver';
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
  /** The source's tokens are lent: the worker copies them and hands them straight back. */
  lent: boolean;
  fallbackTitle: string;
  fonts: Omit<ScreenplayFonts, 'fallback'>;
  options: RenderPdfOptions;
}

/** What the worker asks of the page: a fallback face's file, or to take back lent tokens. */
export type PdfExportQuestion = FallbackFaceFile | { tokensBack: PackedTokens };

export const PDF_WRITER_STOPPED_MESSAGE = 'The PDF could not be made: the PDF writer stopped before it finished. Try again.';

export function startPdfExportWorker(): Promise<TaskWorker> {
  return startWorkerFrom(pdfExportWorkerUrl, 'pdf-export');
}

function isLoan(source: ScriptSource | TokenLoan): source is TokenLoan {
  return 'giveBack' in source;
}

/**
 * As `renderScriptPdf` of the source's script, in a fresh worker from `start`: the same bytes, and
 * the same errors. Lent tokens are handed back once the worker has its copy, or when it fails.
 */
export async function renderScriptPdfInWorker(
  source: ScriptSource | TokenLoan,
  fallbackTitle: string,
  fonts: ScreenplayFonts,
  options: RenderPdfOptions = {},
  start: () => Promise<TaskWorker> = startPdfExportWorker,
): Promise<RenderedPdf> {
  const { fallback, ...faces } = fonts;
  const loan = isLoan(source) ? source : null;
  const request: PdfExportRequest = {
    source: loan ? { tokens: loan.tokens, error: loan.error } : source,
    lent: loan !== null,
    fallbackTitle,
    fonts: faces,
    options: options.highlightParts ? { highlightParts: [...options.highlightParts] } : {},
  };
  try {
    const worker = await start();
    return await runWorkerTask<PdfExportRequest, RenderedPdf, PdfExportQuestion, Uint8Array | null>(worker, request, {
      transfer: sourceTransfer(request.source),
      answer: async (question) => {
        if (typeof question === 'string') return { answer: fallback ? await fallback(question) : null };
        loan?.giveBack(question.tokensBack);
        return { answer: null };
      },
    });
  } catch (error) {
    // The writer's own failures read as they would on the page.
    if (error instanceof WorkerTaskError) throw new Error(error.message);
    console.error('The PDF export stopped', error);
    throw new Error(PDF_WRITER_STOPPED_MESSAGE);
  } finally {
    // Not back by now: still here if the worker never took them, else gone with it.
    loan?.end();
  }
}
