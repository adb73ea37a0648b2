// PDF, Word and Final Draft files converted in a worker of their own, so a long import leaves the page free
// to paint. Each kind has its own worker file, fetched on its first import, and each import
// gets a fresh worker that ends with it.

import {
  FDX_LOADER_MESSAGE,
  ImportError,
  PDF_LOADER_MESSAGE,
  PDF_PARSE_MESSAGE,
  WORD_LOADER_MESSAGE,
  WORD_PARSE_MESSAGE,
  type ConvertedFdx,
  type ConvertedFile,
  type FdxSource,
  type FileConverters,
  type ImportErrorCode,
} from './fileConversion';
import { FDX_PARSE_ERROR } from './fdxMessages';
import docxImportWorkerUrl from './docxImportWorker?worker&url';
import fdxImportWorkerUrl from './fdxImportWorker?worker&url';
import pdfImportWorkerUrl from './pdfImportWorker?worker&url';
import { startWorkerFrom } from './workerScript';
import { runWorkerTask, WorkerStoppedError, WorkerTaskError, type TaskWorker } from './workerTask';

export interface ConvertRequest {
  bytes: Uint8Array;
}

export interface FdxConvertRequest {
  file: FdxSource;
}

export interface ConverterWorkers {
  pdf(): Promise<TaskWorker>;
  docx(): Promise<TaskWorker>;
  fdx(): Promise<TaskWorker>;
}

export const importWorkers: ConverterWorkers = {
  pdf: () => startWorkerFrom(pdfImportWorkerUrl, 'pdf-import'),
  docx: () => startWorkerFrom(docxImportWorkerUrl, 'word-import'),
  fdx: () => startWorkerFrom(fdxImportWorkerUrl, 'final-draft-import'),
};

interface KindWords {
  bundle: 'PDF' | 'Word' | 'Final Draft';
  loaderMessage: string;
  parseMessage: string;
}

const WORDS: Readonly<Record<keyof ConverterWorkers, KindWords>> = {
  pdf: { bundle: 'PDF', loaderMessage: PDF_LOADER_MESSAGE, parseMessage: PDF_PARSE_MESSAGE },
  docx: { bundle: 'Word', loaderMessage: WORD_LOADER_MESSAGE, parseMessage: WORD_PARSE_MESSAGE },
  fdx: { bundle: 'Final Draft', loaderMessage: FDX_LOADER_MESSAGE, parseMessage: FDX_PARSE_ERROR },
};

/** Hands the bytes over rather than copying them, when they fill their own buffer. */
function handOver(bytes: Uint8Array): Transferable[] {
  const { buffer } = bytes;
  return buffer instanceof ArrayBuffer && bytes.byteOffset === 0 && bytes.byteLength === buffer.byteLength ? [buffer] : [];
}

/**
 * Longer than any import takes on a busy machine (a script's file converts in seconds), and a minute
 * more for each MiB of the file so a large one is never cut short. A conversion that has not answered
 * by then is ended: the script's saves wait behind an import, so one that never ended held every
 * save after it.
 */
export const IMPORT_TIME_LIMIT_MS = 120_000;
const IMPORT_TIME_PER_MIB_MS = 60_000;

function timeLimitFor(baseMs: number, file: FdxSource): number {
  const size = file instanceof Uint8Array ? file.byteLength : file.size;
  return baseMs + Math.floor(size / (1024 * 1024)) * IMPORT_TIME_PER_MIB_MS;
}

class ImportTooLongError extends Error {
  constructor() {
    super('The conversion did not end in time.');
    this.name = 'ImportTooLongError';
  }
}

/** The task's result, or the worker ended and a failure once `limitMs` have passed without one. */
function withinTime<Result>(worker: TaskWorker, task: Promise<Result>, limitMs: number): Promise<Result> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      worker.terminate();
      reject(new ImportTooLongError());
    }, limitMs);
  });
  return Promise.race([task, late]).finally(() => clearTimeout(timer));
}

async function convertIn<Request, Converted>(
  start: () => Promise<TaskWorker>,
  words: KindWords,
  request: Request,
  transfer: Transferable[],
  limitMs: number,
): Promise<Converted> {
  const loaderFailed = (error: unknown) => {
    console.error(`Failed to load the ${words.bundle} import bundle`, error);
    return new ImportError('loader_failed', words.loaderMessage);
  };
  let worker: TaskWorker;
  try {
    worker = await start();
  } catch (error) {
    throw loaderFailed(error);
  }
  try {
    return await withinTime(worker, runWorkerTask<Request, Converted>(worker, request, { transfer }), limitMs);
  } catch (error) {
    if (error instanceof WorkerTaskError && error.fault.name === 'ImportError' && error.fault.code !== undefined) {
      throw new ImportError(error.fault.code as ImportErrorCode, error.fault.message, error.fault.plainText);
    }
    if (error instanceof WorkerStoppedError && !error.started) throw loaderFailed(error);
    console.error(`The ${words.bundle} import stopped`, error);
    throw new ImportError('parse_failed', words.parseMessage);
  }
}

/**
 * Converts each kind in a fresh worker from `workers`, ended after `limitMs` and a minute for each MiB
 * of the file; every failure is an
 * `ImportError` worded as on the page.
 */
export function workerConverters(workers: ConverterWorkers = importWorkers, limitMs = IMPORT_TIME_LIMIT_MS): FileConverters {
  return {
    pdf: (bytes) =>
      convertIn<ConvertRequest, ConvertedFile>(workers.pdf, WORDS.pdf, { bytes }, handOver(bytes), timeLimitFor(limitMs, bytes)),
    docx: (bytes) =>
      convertIn<ConvertRequest, ConvertedFile>(workers.docx, WORDS.docx, { bytes }, handOver(bytes), timeLimitFor(limitMs, bytes)),
    fdx: (file) =>
      convertIn<FdxConvertRequest, ConvertedFdx>(
        workers.fdx,
        WORDS.fdx,
        { file },
        file instanceof Uint8Array ? handOver(file) : [],
        timeLimitFor(limitMs, file),
      ),
  };
}

export const convertersInWorkers: FileConverters = workerConverters();
