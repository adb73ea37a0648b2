import { describe, expect, it } from 'vitest';
import { build } from 'vite';
import { mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { binaryParts } from './binaryParts.plugin';

const bytesOf = (length: number) => Uint8Array.from({ length }, (_, i) => (i * 7 + 3) % 251);

describe('the build', () => {
  it('writes a large binary as parts with their list instead of whole, and leaves a small one alone', async () => {
    const folder = await mkdtemp(path.join(tmpdir(), 'qw-binary-parts-'));
    try {
      const large = bytesOf(2500);
      await writeFile(path.join(folder, 'large.wasm'), large);
      await writeFile(path.join(folder, 'small.wasm'), bytesOf(100));
      await writeFile(
        path.join(folder, 'entry.js'),
        `export const urls = [new URL('./large.wasm', import.meta.url).href, new URL('./small.wasm', import.meta.url).href];`,
      );
      const out = path.join(folder, 'out');
      await build({
        root: folder,
        logLevel: 'silent',
        configFile: false,
        plugins: [binaryParts(1000)],
        build: { outDir: out, assetsInlineLimit: 0, rolldownOptions: { input: path.join(folder, 'entry.js') } },
      });
      const written = (await readdir(out, { recursive: true })).map(String);
      const listName = written.find((name) => name.endsWith('.wasm.parts.json'))!;
      const assets = path.join(out, path.dirname(listName));
      const names = written.map((name) => path.basename(name)).sort();
      const largeName = path.basename(listName, '.parts.json');
      expect(names).not.toContain(largeName);
      expect(names.filter((name) => name.startsWith('small'))).toHaveLength(1);
      const list = JSON.parse(await readFile(path.join(assets, `${largeName}.parts.json`), 'utf8'));
      expect(list).toEqual({ size: 2500, parts: [0, 1, 2].map((i) => `${largeName}.${i}`) });
      const joined = Buffer.concat(await Promise.all(list.parts.map((part: string) => readFile(path.join(assets, part)))));
      expect(joined.equals(Buffer.from(large))).toBe(true);
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
  });
});
