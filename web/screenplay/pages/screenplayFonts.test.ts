import { afterEach, describe, expect, it, vi } from 'vitest';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import fontkit from '@pdf-lib/fontkit';
import { MISSING_MARK } from '../../fonts/missingMarks';
import { diskFonts } from './testing/diskFonts';
import {
  FALLBACK_RANGES,
  fallbackChain,
  inFallbackRange,
  fetchedFallbackFaces,
  FONT_LOAD_ERROR,
  loadScreenplayFonts,
  type FallbackFaceFile,
} from './screenplayFonts';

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

describe('the fallback faces', () => {
  const css = readFileSync(path.resolve(__dirname, '../../fonts/fallback.css'), 'utf8');
  const hex = (text: string) => parseInt(text, 16);

  it('are fetched once each, and a face the system lacks is none', async () => {
    const fetchFace = vi.fn((url: string) => Promise.resolve(answer(url.endsWith('sans.ttf') ? 404 : 200, 7)));
    vi.stubGlobal('fetch', fetchFace);
    const faces = fetchedFallbackFaces();
    expect([...((await faces('mono-regular.ttf')) ?? [])]).toEqual([7]);
    expect(await faces('sans.ttf')).toBeNull();
    await faces('mono-regular.ttf');
    expect(fetchFace.mock.calls.map((call) => call[0])).toEqual(['/fonts/fallback/mono-regular.ttf', '/fonts/fallback/sans.ttf']);
  });

  it('cover in the page’s style sheet the ranges the PDF export asks them for', () => {
    const rules = [...css.matchAll(/src: url\('\/fonts\/fallback\/([^']+)'\)[\s\S]*?unicode-range: ([^;]+);/g)];
    expect(rules.map((rule) => rule[1]).sort()).toEqual(Object.keys(FALLBACK_RANGES).sort());
    for (const [, file, ranges] of rules) {
      const parsed = ranges.split(',').map((range) => range.trim().slice(2).split('-').map(hex));
      expect(parsed, file).toEqual(FALLBACK_RANGES[file as FallbackFaceFile].map((range) => [...range]));
    }
  });

  it('show their letters in the system’s faces while they arrive, never hidden', () => {
    const faces = css.split('@font-face').slice(1);
    expect(faces.length).toBeGreaterThan(0);
    for (const face of faces) expect(face, face).toMatch(/font-display: swap;/);
  });

  const FAMILIES: Record<string, string> = {
    'sans.ttf': 'Sans',
    'devanagari.ttf': 'Devanagari',
    'bengali.ttf': 'Bengali',
    'tamil.ttf': 'Tamil',
    'thai.ttf': 'Thai',
    'ethiopic.ttf': 'Ethiopic',
    'hebrew.ttf': 'Hebrew',
    'arabic.ttf': 'Arabic',
    'tibetan.ttf': 'Tibetan',
    'cherokee.ttf': 'Cherokee',
    'khmer.ttf': 'Khmer',
    'myanmar.ttf': 'Myanmar',
    'cjk-ja.ttf': 'Japanese',
    'cjk-zh.ttf': 'Chinese',
    'cjk-ko.ttf': 'Korean',
    'cjk-forms.ttf': 'Forms',
    'hangul-jamo.ttf': 'Jamo',
    'symbols.ttf': 'Symbols',
  };

  it('come in the editor and the read view in the order the PDF export asks them', () => {
    const families = [...css.matchAll(/--screenplay-faces(?:-japanese)?: 'Courier Prime', ([^;]+);/g)].map((match) =>
      [...match[1].matchAll(/'Screenplay Fallback (\w+)'/g)].map((family) => family[1]),
    );
    const order = (japanese: boolean) =>
      fallbackChain('regular', japanese).map((file) => FAMILIES[file as string] ?? 'Mono');
    expect(families).toEqual([order(false), order(true)]);
  });

  it('leave to the box face exactly the letters none of them has', async () => {
    const fonts = diskFonts();
    const boxes = fontkit.create(readFileSync(path.resolve(__dirname, '../../fonts/missing-letters.ttf')));
    const faces = await Promise.all(
      fallbackChain('regular', false).map(async (file) => ({ file, face: fontkit.create((await fonts.fallback!(file))!) })),
    );
    const screenplay = fontkit.create(fonts.regular);
    const drawn = (point: number) =>
      screenplay.hasGlyphForCodePoint(point) || faces.some(({ file, face }) => inFallbackRange(file, point) && face.hasGlyphForCodePoint(point));
    for (const [letters, none] of [
      // Hangul Extended-A, old vowels, a tone mark, an Arabic mark, a hieroglyph.
      ['ꥠ \u1176\u1183 \u302e \u08d4 𓂀', true],
      ['Ма́ша ᾠδή שָׁלוֹם \u0596\u05a5 مرحبا \u0610 ےۓہۃ क्ष น้ำ ខ្មែរ မြန် བོད་སྒྲུ ᏣᎳᎩ ሰላም 厨房 부엌 ︵︶ ᄫᅵ 👨 🏴 é', false],
    ] as const) {
      for (const letter of letters.replace(/\s/g, '')) {
        const point = letter.codePointAt(0)!;
        expect(drawn(point), letter).toBe(!none);
        expect(boxes.hasGlyphForCodePoint(point), letter).toBe(none);
        // The page sets apart exactly the marks among them.
        if (/\p{M}/u.test(letter)) expect(MISSING_MARK.test(letter), letter).toBe(none);
      }
    }
    // Nor anything that draws nothing: a joiner, a tag, a variation selector, a space.
    for (const point of [0x200d, 0xe0067, 0xfe0f, 0x3000, 0xa0]) expect(boxes.hasGlyphForCodePoint(point), point.toString(16)).toBe(false);
    // The box has an outline: it shows.
    const box = boxes.glyphForCodePoint(0xa960).bbox;
    expect(box.maxX - box.minX).toBeGreaterThan(300);
  });
});
