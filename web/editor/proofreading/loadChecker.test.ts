import { afterEach, describe, expect, it, vi } from 'vitest';
import { createHarperLinter } from './harperSession';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('loading the checker in its worker', () => {
  it('fails with the HTTP status when the binary cannot be fetched, and fetches again next time', async () => {
    const fetch = vi.fn(async () => new Response('missing', { status: 404 }));
    vi.stubGlobal('fetch', fetch);
    const binaryUrl = 'https://assets.invalid/harper_wasm_slim_bg.wasm';
    const load = () => createHarperLinter(binaryUrl);
    await expect(load()).rejects.toThrow('Proofreading model request failed: HTTP 404');
    const firstLoad = fetch.mock.calls.length;
    await expect(load()).rejects.toThrow('Proofreading model request failed: HTTP 404');
    expect(fetch.mock.calls.length).toBeGreaterThan(firstLoad);
    expect(fetch.mock.calls.every((call) => String((call as unknown[])[0]) === binaryUrl)).toBe(true);
  });

  it('fetches the binary once for the page and hands each checker its own copy; a failed fetch is tried again', async () => {
    vi.resetModules();
    const { binaryCopy } = await import('./loadChecker');
    const fetchBytes = vi
      .fn<(url: string) => Promise<ArrayBuffer>>()
      .mockRejectedValueOnce(new Error('Proofreading model request failed: HTTP 503'))
      .mockImplementation(async () => new Uint8Array([1, 2, 3]).buffer);
    await expect(binaryCopy('app://binary.wasm', fetchBytes)).rejects.toThrow('HTTP 503');
    const first = await binaryCopy('app://binary.wasm', fetchBytes);
    const second = await binaryCopy('app://binary.wasm', fetchBytes);
    expect(fetchBytes).toHaveBeenCalledTimes(2);
    expect(first).not.toBe(second);
    // Handing a copy over leaves it empty; the kept bytes are untouched.
    structuredClone(first, { transfer: [first] });
    expect([...new Uint8Array(await binaryCopy('app://binary.wasm', fetchBytes))]).toEqual([1, 2, 3]);
  });
});

describe('the checker binary a worker is handed', () => {
  it('comes in its built parts, never as one whole fetch the window could not paint through', async () => {
    vi.resetModules();
    const { binaryCopy } = await import('./loadChecker');
    const { partsListPath, splitIntoParts } = await import('./binaryParts');
    const url = 'app://assets/checker-parts.wasm';
    const source = Uint8Array.from({ length: 3000 }, (_, i) => i % 253);
    const { list, files } = splitIntoParts(url, source, 1024);
    const served = new Map<string, Uint8Array<ArrayBuffer> | string>([
      [url, source],
      [partsListPath(url), JSON.stringify(list)],
      ...files.map((file) => [file.path, new Uint8Array(file.bytes)] as const),
    ]);
    const asked: string[] = [];
    vi.stubGlobal('fetch', async (address: string) => {
      asked.push(String(address));
      const body = served.get(String(address));
      return body === undefined ? new Response('missing', { status: 404 }) : new Response(body);
    });
    expect([...new Uint8Array(await binaryCopy(url))]).toEqual([...source]);
    expect(asked).not.toContain(url);
    expect(asked).toHaveLength(1 + files.length);
  });
});

describe('pageSettled', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  /** A document still loading, whose window fires `load` when told. */
  function loadingDocument() {
    const view = new EventTarget();
    const doc = { readyState: 'loading', defaultView: view } as unknown as Document;
    return { doc, load: () => view.dispatchEvent(new Event('load')) };
  }

  it('waits for the page to load and then for a quiet stretch; once settled, later loads start at once', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    vi.resetModules();
    const { pageSettled } = await import('./loadChecker');
    const { doc, load } = loadingDocument();
    let done = false;
    void pageSettled(new AbortController().signal, { quietMs: 500, stepMs: 50 }, doc).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(5000);
    expect(done).toBe(false);
    load();
    await vi.advanceTimersByTimeAsync(400);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(200);
    expect(done).toBe(true);
    await expect(pageSettled(new AbortController().signal, {}, loadingDocument().doc)).resolves.toBeUndefined();
  });

  it('stops waiting when the load is stopped, and the binary is never fetched', async () => {
    vi.resetModules();
    const { loadHarperChecker } = await import('./loadChecker');
    const fetch = vi.fn(async () => new Response('missing', { status: 404 }));
    vi.stubGlobal('fetch', fetch);
    const controller = new AbortController();
    const load = loadHarperChecker(controller.signal);
    controller.abort(new Error('switched off'));
    await expect(load).rejects.toThrow('switched off');
    expect(fetch).not.toHaveBeenCalled();
  });

  it('stops waiting after the longest wait, loaded or not', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    vi.resetModules();
    const { pageSettled } = await import('./loadChecker');
    const { doc } = loadingDocument();
    let done = false;
    void pageSettled(new AbortController().signal, { longestMs: 1000 }, doc).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(900);
    expect(done).toBe(false);
    // The load never came: the wait ends all the same.
    await vi.advanceTimersByTimeAsync(200);
    expect(done).toBe(true);
  });
});
