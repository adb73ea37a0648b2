// Compresses PDF streams (zlib format) with the platform's own compressor where there is
// one: Node's zlib, else the browser's compression streams; a script fallback otherwise.

import { zlibSync } from 'fflate';

export type DeflateMany = (chunks: readonly Uint8Array[]) => Promise<Uint8Array[]>;

interface NodeZlib {
  deflateSync(data: Uint8Array): Uint8Array;
}

interface NodeProcess {
  getBuiltinModule?: (name: string) => unknown;
}

function nodeZlib(): NodeZlib | null {
  const process = (globalThis as { process?: NodeProcess }).process;
  const zlib = process?.getBuiltinModule?.('node:zlib') as NodeZlib | undefined;
  return zlib && typeof zlib.deflateSync === 'function' ? zlib : null;
}

async function streamDeflate(data: Uint8Array): Promise<Uint8Array> {
  const stream = new Blob([data as BlobPart]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

function pickDeflate(): DeflateMany {
  const zlib = nodeZlib();
  if (zlib) return async (chunks) => chunks.map((chunk) => zlib.deflateSync(chunk));
  if (typeof CompressionStream === 'function') return (chunks) => Promise.all(chunks.map(streamDeflate));
  return async (chunks) => chunks.map((chunk) => zlibSync(chunk, { level: 1 }));
}

/** Each chunk compressed on its own, in order. */
export const deflateMany: DeflateMany = pickDeflate();
