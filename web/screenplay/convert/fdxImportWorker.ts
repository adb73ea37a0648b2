// The Final Draft import's worker: reads the document's XML and writes its Fountain text.

import type { FdxConvertRequest } from './convertInWorker';
import * as fdx from './fdxImport';
import { convertFdxFile, type ConvertedFdx } from './fileConversion';
import { serveWhenWorker, type WorkerWork } from './workerTask';

export const fdxImportWork: WorkerWork<FdxConvertRequest, ConvertedFdx> = async ({ file }) => ({
  result: await convertFdxFile(file, fdx),
});

serveWhenWorker(fdxImportWork);
