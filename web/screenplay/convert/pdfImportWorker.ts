// The PDF import's worker: reads the file's text runs and rebuilds the script from them.

import type { ConvertRequest } from './convertInWorker';
import { convertPdfBytes, type ConvertedFile } from './fileConversion';
import * as extract from './pdf_extract.client';
import * as convert from './pdf_to_fountain';
import { serveWhenWorker, type WorkerWork } from './workerTask';

export const pdfImportWork: WorkerWork<ConvertRequest, ConvertedFile> = async ({ bytes }) => ({
  result: await convertPdfBytes(bytes, [extract, convert]),
});

serveWhenWorker(pdfImportWork);
