// The Final Draft export run in a worker of its own: parsing a long script takes longer than a
// frame. Each export gets a fresh worker that ends with it.

import { fdxFileOf, type FdxExportRequest, type FdxFile } from './fdxExportWorker';
import fdxExportWorkerUrl from './fdxExportWorker?worker&url';
import { joinSlices, sliceBuffers, slicesUnmoved, type TextSlice } from './textSlices';
import { startWorkerFrom } from './workerScript';
import { runWorkerTask, WorkerTaskError, type TaskWorker } from './workerTask';

export const FDX_WRITER_STOPPED_MESSAGE = 'The Final Draft file could not be made: its writer stopped before it finished. Try again.';

export function startFdxExportWorker(): Promise<TaskWorker> {
  return startWorkerFrom(fdxExportWorkerUrl, 'fdx-export');
}

/**
 * The file `fountainToFdx` writes of the joined slices, as bytes, made in a fresh worker from `start`. The export never fails for the script's sake,
 * so a worker that cannot start or stops is not the writer's problem: the page then writes it itself.
 */
export async function fountainToFdxInWorker(
  slices: readonly TextSlice[],
  start: () => Promise<TaskWorker> = startFdxExportWorker,
): Promise<FdxFile> {
  try {
    return await runWorkerTask<FdxExportRequest, FdxFile>(await start(), { slices }, { transfer: sliceBuffers(slices) });
  } catch (error) {
    if (error instanceof WorkerTaskError) throw new Error(error.message);
    // Slices already moved to the worker cannot be read here again.
    if (!slicesUnmoved(slices)) throw new Error(FDX_WRITER_STOPPED_MESSAGE);
    console.error('The Final Draft export worker stopped; writing the file on the page', error);
    return fdxFileOf(joinSlices(slices));
  }
}
