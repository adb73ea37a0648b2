// The Final Draft export's worker: parses the script, writes its XML and encodes it, so the page
// is handed the file's bytes (moved, not copied) and never encodes 45 MB itself.

import { fountainToFdx } from './fdxExport';
import { joinSlices, type TextSlice } from './textSlices';
import { serveWhenWorker, type WorkerWork } from './workerTask';

export interface FdxExportRequest {
  /** The script as slices, joined here: the page never makes or copies it whole. */
  slices: readonly TextSlice[];
}

/** The file as written: its UTF-8 bytes. */
export interface FdxFile {
  bytes: Uint8Array;
  warning: string | null;
}

/** The XML as the file's bytes, as the platform's encoder writes them. */
export function fdxFileOf(text: string): FdxFile {
  const { xml, warning } = fountainToFdx(text);
  return { bytes: new TextEncoder().encode(xml), warning };
}

export const fdxExportWork: WorkerWork<FdxExportRequest, FdxFile> = async ({ slices }) => {
  const file = fdxFileOf(joinSlices(slices));
  return { result: file, transfer: [file.bytes.buffer] };
};

serveWhenWorker(fdxExportWork);
