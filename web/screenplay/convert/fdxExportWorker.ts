// The Final Draft export's worker: parses the script and writes its XML.

import { fountainToFdx, type FdxExport } from './fdxExport';
import { serveWhenWorker, type WorkerWork } from './workerTask';

export interface FdxExportRequest {
  text: string;
}

export const fdxExportWork: WorkerWork<FdxExportRequest, FdxExport> = async ({ text }) => ({ result: fountainToFdx(text) });

serveWhenWorker(fdxExportWork);
