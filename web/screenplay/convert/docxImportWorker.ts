// The Word import's worker: unpacks the document and reads it as a printed script.

import type { ConvertRequest } from './convertInWorker';
import * as docx from './docx_import';
import { convertDocxBytes, type ConvertedFile } from './fileConversion';
import * as convert from './pdf_to_fountain';
import { serveWhenWorker, type WorkerWork } from './workerTask';

export const docxImportWork: WorkerWork<ConvertRequest, ConvertedFile> = async ({ bytes }) => ({
  result: await convertDocxBytes(bytes, [docx, convert]),
});

serveWhenWorker(docxImportWork);
