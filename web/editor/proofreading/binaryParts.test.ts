import { describe, expect, it } from 'vitest';
import { build } from 'vite';
import { mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { binaryParts } from '../../binaryParts.plugin';
import { fetchInParts, partsListPath, splitIntoParts } from './binaryParts';

const BINARY = 'app://assets/checker-abc.wasm';
const bytesOf = (length: number) => Uint8Array.from({ length }, (_, i) => (i * 7 + 3) % 251);

/** A server of `files` (address → bytes or text) that logs every address asked for. */
function serve(files: Record<string, Uint8Array | string>) {
  const asked: string[] = [];
  const get = async (url: string) => {
    asked.push(url);
    const body = files[url];
    return body === undefined ? new Response('missing', { status: 404 }) : new Response(body);
  };
  return { get, asked };
}

/** The files the build writes for a binary of `length` bytes, at BINARY. */
function builtFiles(length: number, partBytes: number) {
  const source = bytesOf(length);
  const { list, files } = splitIntoParts(BINARY, source, partBytes);
  return {
    source,
    files: {
      [BINARY]: source,
      [partsListPath(BINARY)]: JSON.stringify(list),
      ...Object.fromEntries(files.map((file) => [file.path, file.bytes])),
    } as Record<string, Uint8Array | string>,
  };
}

describe('the checker binary fetched in parts', () => {
  it.each([
    ['several whole parts', 4096, 1024, 4],
    ['a short last part', 4000, 1024, 4],
    ['one part', 300, 1024, 1],
  ])('%s: the parts join to the binary, fetched one by one and never whole', async (_name, length, partBytes, count) => {
    const { source, files } = builtFiles(length, partBytes);
    const { get, asked } = serve(files);
    expect([...new Uint8Array(await fetchInParts(BINARY, get))]).toEqual([...source]);
    expect(asked).toEqual([partsListPath(BINARY), ...Array.from({ length: count }, (_, i) => `${BINARY}.${i}`)]);
  });

  it('fetches the binary whole where no list of parts was built, or the list is not one', async () => {
    const source = bytesOf(2000);
    for (const list of [undefined, 'not json', JSON.stringify({ size: 2000, parts: ['../elsewhere'] })]) {
      const { get, asked } = serve(list === undefined ? { [BINARY]: source } : { [BINARY]: source, [partsListPath(BINARY)]: list });
      expect([...new Uint8Array(await fetchInParts(BINARY, get))]).toEqual([...source]);
      expect(asked.at(-1)).toBe(BINARY);
    }
  });

  it('fails on a missing part, or parts that do not add up to the listed size, instead of handing on a wrong binary', async () => {
    const { files } = builtFiles(3000, 1024);
    const cases: [Record<string, Uint8Array | string>, string][] = [
      [{ ...files, [`${BINARY}.1`]: undefined as unknown as string }, 'HTTP 404'],
      [{ ...files, [partsListPath(BINARY)]: JSON.stringify({ size: 3001, parts: ['checker-abc.wasm.0', 'checker-abc.wasm.1', 'checker-abc.wasm.2'] }) }, 'shorter'],
      [{ ...files, [partsListPath(BINARY)]: JSON.stringify({ size: 2999, parts: ['checker-abc.wasm.0', 'checker-abc.wasm.1', 'checker-abc.wasm.2'] }) }, 'longer'],
    ];
    for (const [served, error] of cases) {
      const { get } = serve(Object.fromEntries(Object.entries(served).filter(([, body]) => body !== undefined)));
      await expect(fetchInParts(BINARY, get)).rejects.toThrow(error);
    }
  });

  it('a whole binary that cannot be fetched fails with its HTTP status', async () => {
    const { get } = serve({});
    await expect(fetchInParts(BINARY, get)).rejects.toThrow('Proofreading model request failed: HTTP 404');
  });
});

describe('the build', () => {
  it('writes a large binary also as parts with their list, and leaves a small one alone', async () => {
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
      const assets = path.join(out, path.dirname(written.find((name) => name.endsWith('.wasm'))!));
      const names = written.map((name) => path.basename(name)).sort();
      const largeName = names.find((name) => /^large-.*\.wasm$/.test(name))!;
      expect(names.filter((name) => name.startsWith('small'))).toHaveLength(1);
      const list = JSON.parse(await readFile(path.join(assets, `${largeName}.parts.json`), 'utf8'));
      expect(list).toEqual({ size: 2500, parts: [0, 1, 2].map((i) => `${largeName}.${i}`) });
      const joined = Buffer.concat(await Promise.all(list.parts.map((part: string) => readFile(path.join(assets, part)))));
      expect(joined.equals(Buffer.from(large))).toBe(true);
      expect((await readFile(path.join(assets, largeName))).equals(Buffer.from(large))).toBe(true);
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
  });
});
