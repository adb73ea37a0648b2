// The Final Draft import's worker: reads the document's XML and writes its Fountain text.

import type { ConvertRequest } from './convertInWorker';
import * as fdx from './fdxImport';
import { convertFdxBytes, type ConvertedFdx } from './fileConversion';
import { serveWhenWorker, type WorkerWork } from './workerTask';

export const fdxImportWork: WorkerWork<ConvertRequest, ConvertedFdx> = async ({ bytes }) => ({
  result: await convertFdxBytes(bytes, fdx),
});

serveWhenWorker(fdxImportWork);
