import { afterEach, describe, expect, it, vi } from 'vitest';
import { loadHarperChecker } from './loadChecker';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('loadHarperChecker', () => {
  it('fails with the HTTP status when the binary cannot be fetched, and fetches again next time', async () => {
    const fetch = vi.fn(async () => new Response('missing', { status: 404 }));
    vi.stubGlobal('fetch', fetch);
    const load = () => loadHarperChecker(new AbortController().signal);
    await expect(load()).rejects.toThrow('Proofreading model request failed: HTTP 404');
    await expect(load()).rejects.toThrow('Proofreading model request failed: HTTP 404');
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(String((fetch.mock.calls[0] as unknown[])[0])).toMatch(/harper_wasm_slim_bg.*\.wasm$/);
  });
});
