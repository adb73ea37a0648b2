// @vitest-environment node
import fontkit from '@pdf-lib/fontkit';
import { describe, expect, it } from 'vitest';
import { diskFonts } from './testing/diskFonts';
import { TrueTypeFace } from './trueType';

const fonts = diskFonts();

/** Sum of a face file as 32-bit words; a sound file's checksum adjustment makes it this. */
function wholeFileSum(bytes: Uint8Array): number {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let sum = 0;
  for (let at = 0; at < bytes.length; at += 4) sum = (sum + view.getUint32(at)) >>> 0;
  return sum;
}

describe('TrueTypeFace', () => {
  it.each([
    ['a letter', 'A'],
    ['an accented letter', 'é'],
    ['a curly quote', '“'],
    ['a dash', '—'],
    ['a no-break space', '\u00a0'],
    ['a character the face lacks', '漢'],
    ['one beyond the basic plane', '🎬'],
  ])('finds the glyph of %s as a reference reader does', (_name, char) => {
    const face = new TrueTypeFace(fonts.regular);
    const reference = fontkit.create(fonts.regular as Buffer);
    expect(face.glyph(char.codePointAt(0)!)).toBe(reference.glyphForCodePoint(char.codePointAt(0)!).id);
  });

  it.each(Object.entries(fonts))('cuts the %s face down to the drawn glyphs, outlines, advances and all', (_style, bytes) => {
    const face = new TrueTypeFace(bytes);
    const reference = fontkit.create(bytes as Buffer);
    // Accented letters are built from other glyphs, which the cut face must bring along.
    const drawn = [0, ...Array.from('Zéñ(Ä', (char) => face.glyph(char.codePointAt(0)!))];
    const cut = face.subset(drawn);

    expect(wholeFileSum(cut)).toBe(0xb1b0afba);
    const read = fontkit.create(cut as Buffer);
    expect(read.numGlyphs).toBeGreaterThan(drawn.length);
    expect(read.numGlyphs).toBeLessThan(20);
    drawn.forEach((original, index) => {
      const before = reference.getGlyph(original);
      const after = read.getGlyph(index);
      expect(after.path.toSVG()).toBe(before.path.toSVG());
      expect(after.advanceWidth).toBe(before.advanceWidth);
    });
    expect(read.unitsPerEm).toBe(reference.unitsPerEm);
    expect(cut.length).toBeLessThan(bytes.length / 4);
  });

  it('states the metrics a font descriptor needs', () => {
    const regular = new TrueTypeFace(fonts.regular);
    const italic = new TrueTypeFace(fonts.italic);
    expect(regular.postScriptName).toBe('CourierPrime-Regular');
    expect(italic.postScriptName).toBe('CourierPrime-Italic');
    expect(regular.metrics).toMatchObject({ unitsPerEm: 2048, fixedPitch: true, italic: false, italicAngle: 0 });
    expect(italic.metrics).toMatchObject({ fixedPitch: true, italic: true });
    expect(italic.metrics.italicAngle).toBeLessThan(0);
    expect(regular.metrics.ascent).toBeGreaterThan(0);
    expect(regular.metrics.descent).toBeLessThan(0);
    expect(regular.advance(regular.glyph(0x41))).toBe(regular.advance(regular.glyph(0x69)));
  });

  it('refuses a file that is not a face, or whose tables run past its end', () => {
    expect(() => new TrueTypeFace(new Uint8Array(4))).toThrow();
    const cut = fonts.regular.slice(0, 2000);
    expect(() => new TrueTypeFace(cut)).toThrow(/runs past its end/);
  });
});
