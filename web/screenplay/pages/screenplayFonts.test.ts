import { afterEach, describe, expect, it, vi } from 'vitest';
import { FONT_LOAD_ERROR, loadScreenplayFonts } from './screenplayFonts';

afterEach(() => {
  vi.unstubAllGlobals();
});

function answer(status: number, byte: number): Response {
  return new Response(new Uint8Array([byte]), { status });
}

describe('loadScreenplayFonts', () => {
  it('fetches the four faces at once from the base folder', async () => {
    const pending: ((response: Response) => void)[] = [];
    const fetchFace = vi.fn(() => new Promise<Response>((resolve) => pending.push(resolve)));
    vi.stubGlobal('fetch', fetchFace);
    const loading = loadScreenplayFonts();
    // All four requests are out before any answer arrives.
    expect(fetchFace.mock.calls.map((call) => (call as unknown[])[0])).toEqual([
      '/fonts/courier-prime/CourierPrime-Regular.ttf',
      '/fonts/courier-prime/CourierPrime-Bold.ttf',
      '/fonts/courier-prime/CourierPrime-Italic.ttf',
      '/fonts/courier-prime/CourierPrime-BoldItalic.ttf',
    ]);
    pending.forEach((resolve, index) => resolve(answer(200, index + 1)));
    const fonts = await loading;
    expect([fonts.regular, fonts.bold, fonts.italic, fonts.boldItalic].map((bytes) => [...bytes])).toEqual([[1], [2], [3], [4]]);
  });

  it('fails the whole load on one unsuccessful answer, and passes a network failure on', async () => {
    vi.stubGlobal('fetch', vi.fn((url: string) => Promise.resolve(answer(url.includes('Italic') ? 404 : 200, 0))));
    await expect(loadScreenplayFonts('/base')).rejects.toThrow(FONT_LOAD_ERROR);
    vi.stubGlobal('fetch', vi.fn(() => Promise.reject(new TypeError('Load failed'))));
    await expect(loadScreenplayFonts()).rejects.toThrow('Load failed');
  });
});
