// Compresses PDF streams (zlib format) with the platform's own compressor where there is
// one: Node's zlib, else the browser's compression streams; a script fallback otherwise.

export type DeflateMany = (chunks: readonly Uint8Array[]) => Promise<Uint8Array[]>;

interface NodeZlib {
  deflateSync(data: Uint8Array, options: { windowBits: number; memLevel: number }): Uint8Array;
}

/**
 * A page's text is a few kilobytes, so a small window shrinks it as well as the default
 * one, and sparing the default's large buffers for every stream saves most of the time.
 */
const SMALL_WINDOW = { windowBits: 13, memLevel: 6 };

interface NodeProcess {
  getBuiltinModule?: (name: string) => unknown;
}

function nodeZlib(): NodeZlib | null {
  const process = (globalThis as { process?: NodeProcess }).process;
  const zlib = process?.getBuiltinModule?.('node:zlib') as NodeZlib | undefined;
  return zlib && typeof zlib.deflateSync === 'function' ? zlib : null;
}

/** Written and read straight through the stream: wrapping the data as a blob costs more than compressing it. */
async function streamDeflate(data: Uint8Array): Promise<Uint8Array> {
  const stream = new CompressionStream('deflate');
  const writer = stream.writable.getWriter();
  // A failure reaches the reader too, which reports it.
  writer.write(data as Uint8Array<ArrayBuffer>).catch(() => undefined);
  writer.close().catch(() => undefined);
  const reader = stream.readable.getReader();
  const parts: Uint8Array[] = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    parts.push(value);
    length += value.length;
  }
  if (parts.length === 1) return parts[0];
  const out = new Uint8Array(length);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

function pickDeflate(): DeflateMany {
  const zlib = nodeZlib();
  if (zlib) return async (chunks) => chunks.map((chunk) => zlib.deflateSync(chunk, SMALL_WINDOW));
  if (typeof CompressionStream === 'function') return (chunks) => Promise.all(chunks.map(streamDeflate));
  return async (chunks) => {
    const { zlibSync } = await import('fflate');
    return chunks.map((chunk) => zlibSync(chunk, { level: 1 }));
  };
}

/** Each chunk compressed on its own, in order. */
export const deflateMany: DeflateMany = pickDeflate();
