// @vitest-environment node
import fontkit from '@pdf-lib/fontkit';
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { evenGlyphs } from './evenGlyphs';
import { systemFallbackFile } from './testing/diskFonts';

const faceOf = (file: 'ethiopic.ttf' | 'cjk-ko.ttf') => new Uint8Array(readFileSync(systemFallbackFile(file)!));

describe('evenGlyphs', () => {
  it('pads every glyph to an even length, keeping each glyph’s number, outline and width', () => {
    const bytes = faceOf('ethiopic.ttf');
    const before = fontkit.create(bytes);
    const after = fontkit.create(evenGlyphs(bytes));
    const offsets = (after as unknown as { loca: { offsets: number[] } }).loca.offsets;
    expect(offsets.slice(1).every((offset, index) => (offset - offsets[index]) % 2 === 0)).toBe(true);
    expect(after.numGlyphs).toBe(before.numGlyphs);
    for (const letter of 'ሰላምወዳጄ፣ምንሆነ?') {
      const point = letter.codePointAt(0)!;
      const [was, is] = [before.glyphForCodePoint(point), after.glyphForCodePoint(point)];
      expect(is.id).toBe(was.id);
      expect(is.advanceWidth).toBe(was.advanceWidth);
      expect(is.path.toSVG()).toBe(was.path.toSVG());
    }
  });

  it('leaves a face whose glyphs are even already, and bytes that are no TrueType face, as they are', () => {
    const even = faceOf('cjk-ko.ttf');
    expect(evenGlyphs(even)).toBe(even);
    const other = new Uint8Array([0x4f, 0x54, 0x54, 0x4f, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
    expect(evenGlyphs(other)).toBe(other);
  });
});
