// The Final Draft export's worker: parses the script, writes its XML and encodes it, so the page
// is handed the file's bytes (moved, not copied) and never encodes 45 MB itself.

import { parseFdxScript, writeParsedFdxLines } from './fdxExport';
import { parseOfSource, type ScriptSource } from './scriptSource';
import { serveWhenWorker, type WorkerWork } from './workerTask';

export interface FdxExportRequest {
  /** The editor's parse of the script, or its text as slices joined here: the page never makes or copies it whole. */
  source: ScriptSource;
}

/** The file as written: its UTF-8 bytes. */
export interface FdxFile {
  bytes: Uint8Array;
  warning: string | null;
}

/**
 * Lines, each ended by a line break, encoded as they come into one growing buffer, as the
 * platform's encoder writes their joined text (a lone half of a pair as U+FFFD), without making
 * that text or keeping the lines: at 16 MiB it is 45 MB, twice that with one letter past Latin-1.
 */
export class Utf8Lines {
  private bytes = new Uint8Array(1 << 16);
  private length = 0;
  private readonly encoder = new TextEncoder();

  write(line: string): void {
    // A UTF-16 unit takes at most three bytes; the break one more.
    this.reserve(line.length * 3 + 1);
    this.length += this.encoder.encodeInto(line, this.bytes.subarray(this.length)).written;
    this.bytes[this.length++] = 0x0a;
  }

  /** The bytes written, in a buffer of their own length. */
  take(): Uint8Array {
    return this.bytes.slice(0, this.length);
  }

  private reserve(more: number): void {
    if (this.length + more <= this.bytes.length) return;
    const grown = new Uint8Array(Math.max(this.bytes.length * 2, this.length + more));
    grown.set(this.bytes.subarray(0, this.length));
    this.bytes = grown;
  }
}

/** The file `fountainToFdx` writes of the source's script, as its bytes. */
export function fdxFileOf(source: ScriptSource): FdxFile {
  const out = new Utf8Lines();
  const { warning } = writeParsedFdxLines(parseOfSource(source, parseFdxScript), (line) => out.write(line));
  return { bytes: out.take(), warning };
}

export const fdxExportWork: WorkerWork<FdxExportRequest, FdxFile> = async ({ source }) => {
  const file = fdxFileOf(source);
  return { result: file, transfer: [file.bytes.buffer] };
};

serveWhenWorker(fdxExportWork);
