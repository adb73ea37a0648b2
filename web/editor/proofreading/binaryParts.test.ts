import { describe, expect, it } from 'vitest';
import { fetchInParts, partsListPath, splitIntoParts } from './binaryParts';

const BINARY = 'app://assets/checker-abc.wasm';
const bytesOf = (length: number) => Uint8Array.from({ length }, (_, i) => (i * 7 + 3) % 251);

/** A server of `files` (address → bytes or text) that logs every address asked for. */
function serve(files: Record<string, Uint8Array<ArrayBuffer> | string>) {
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
      ...Object.fromEntries(files.map((file) => [file.path, new Uint8Array(file.bytes)])),
    } as Record<string, Uint8Array<ArrayBuffer> | string>,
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
    const cases: [Record<string, Uint8Array<ArrayBuffer> | string>, string][] = [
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
