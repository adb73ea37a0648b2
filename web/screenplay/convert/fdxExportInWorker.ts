// The Final Draft export run in a worker of its own: parsing a long script takes longer than a
// frame. Each export gets a fresh worker that ends with it.

import { fdxFileOf, type FdxExportRequest, type FdxFile } from './fdxExportWorker';
import fdxExportWorkerUrl from './fdxExportWorker?worker&url';
import { sourceTransfer, sourceUnmoved, type ScriptSource } from './scriptSource';
import { startWorkerFrom } from './workerScript';
import { runWorkerTask, WorkerTaskError, type TaskWorker } from './workerTask';

export const FDX_WRITER_STOPPED_MESSAGE = 'The Final Draft file could not be made: its writer stopped before it finished. Try again.';

export function startFdxExportWorker(): Promise<TaskWorker> {
  return startWorkerFrom(fdxExportWorkerUrl, 'fdx-export');
}

/**
 * The file `fountainToFdx` writes of the source's script, as bytes, made in a fresh worker from `start`. The export never fails for the script's sake,
 * so a worker that cannot start or stops is not the writer's problem: the page then writes it itself.
 */
export async function fountainToFdxInWorker(
  source: ScriptSource,
  start: () => Promise<TaskWorker> = startFdxExportWorker,
): Promise<FdxFile> {
  try {
    return await runWorkerTask<FdxExportRequest, FdxFile>(await start(), { source }, { transfer: sourceTransfer(source) });
  } catch (error) {
    if (error instanceof WorkerTaskError) throw new Error(error.message);
    // A source already moved to the worker cannot be read here again.
    if (!sourceUnmoved(source)) throw new Error(FDX_WRITER_STOPPED_MESSAGE);
    console.error('The Final Draft export worker stopped; writing the file on the page', error);
    return fdxFileOf(source);
  }
}
