// Writes each WebAssembly binary over a megabyte as parts with a list beside it, so the page can
// fetch it a part at a time (editor/proofreading/binaryParts.ts says why). The whole file is left
// out: the page never fetches it where a list is, and it would be packed into the program twice.
import type { Plugin } from 'vite';
import { BINARY_PART_BYTES, partsListPath, splitIntoParts } from './editor/proofreading/binaryParts';

export function binaryParts(partBytes = BINARY_PART_BYTES): Plugin {
  return {
    name: 'binary-parts',
    apply: 'build',
    generateBundle(_options, bundle) {
      for (const output of Object.values(bundle)) {
        if (output.type !== 'asset' || !output.fileName.endsWith('.wasm') || typeof output.source === 'string') continue;
        if (output.source.byteLength <= partBytes) continue;
        const { list, files } = splitIntoParts(output.fileName, output.source, partBytes);
        for (const file of files) this.emitFile({ type: 'asset', fileName: file.path, source: file.bytes });
        this.emitFile({ type: 'asset', fileName: partsListPath(output.fileName), source: JSON.stringify(list) });
        delete bundle[output.fileName];
      }
    },
  };
}
