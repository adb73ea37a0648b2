// The Final Draft export run in a worker of its own: parsing a long script takes longer than a
// frame. Each export gets a fresh worker that ends with it.

import { fdxFileOf, type FdxExportRequest, type FdxFile } from './fdxExportWorker';
import fdxExportWorkerUrl from './fdxExportWorker?worker&url';
import { startWorkerFrom } from './workerScript';
import { runWorkerTask, WorkerTaskError, type TaskWorker } from './workerTask';

export function startFdxExportWorker(): Promise<TaskWorker> {
  return startWorkerFrom(fdxExportWorkerUrl, 'fdx-export');
}

/**
 * The file `fountainToFdx` writes of the joined slices, as bytes, made in a fresh worker from `start`. The export never fails for the script's sake,
 * so a worker that cannot start or stops is not the writer's problem: the page then writes it itself.
 */
export async function fountainToFdxInWorker(
  slices: readonly string[],
  start: () => Promise<TaskWorker> = startFdxExportWorker,
): Promise<FdxFile> {
  try {
    return await runWorkerTask<FdxExportRequest, FdxFile>(await start(), { slices });
  } catch (error) {
    if (error instanceof WorkerTaskError) throw new Error(error.message);
    console.error('The Final Draft export worker stopped; writing the file on the page', error);
    return fdxFileOf(slices.join(''));
  }
}
