// The Final Draft export's worker: parses the script, writes its XML and encodes it, so the page
// is handed the file's bytes (moved, not copied) and never encodes 45 MB itself.

import { fdxLines } from './fdxExport';
import { joinSlices, utf8Length, type TextSlice } from './textSlices';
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

/**
 * The lines, each ended by a line break, as the platform's encoder writes their joined text (a
 * lone half of a pair as U+FFFD), without making that text: at 16 MiB it is 45 MB, twice that
 * with one letter past Latin-1, held beside the bytes in the page's process.
 */
export function utf8OfLines(lines: readonly string[]): Uint8Array {
  let length = 0;
  for (const line of lines) length += utf8Length(line) + 1;
  const bytes = new Uint8Array(length);
  const encoder = new TextEncoder();
  let at = 0;
  for (const line of lines) {
    at += encoder.encodeInto(line, bytes.subarray(at)).written;
    bytes[at++] = 0x0a;
  }
  return bytes;
}

/** The file `fountainToFdx` writes, as its bytes. */
export function fdxFileOf(text: string): FdxFile {
  const { lines, warning } = fdxLines(text);
  return { bytes: utf8OfLines(lines), warning };
}

export const fdxExportWork: WorkerWork<FdxExportRequest, FdxFile> = async ({ slices }) => {
  const file = fdxFileOf(joinSlices(slices));
  return { result: file, transfer: [file.bytes.buffer] };
};

serveWhenWorker(fdxExportWork);
