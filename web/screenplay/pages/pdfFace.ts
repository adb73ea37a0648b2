// One screenplay face embedded in a PDF as a subset: the text is drawn in two-byte codes
// that are the subset's own glyph numbers, and a character map takes every code back to
// its text, so the words can be selected and copied.

import { type ByteSink, latin1Bytes, PdfFile, pdfNumber, ref } from './pdfFile';
import { TrueTypeFace } from './trueType';

const FIXED_PITCH = 1;
const SYMBOLIC = 4;
const ITALIC = 64;
/** Entries a character-map block may hold. */
const CMAP_BLOCK = 100;
const SOFT_HYPHEN = '\u00ad';
const MAX_CODE = 0xffff;

const parsedFaces = new WeakMap<Uint8Array, TrueTypeFace>();

/** The face read from its file, once per file for as long as the file is kept. */
export function trueTypeFace(bytes: Uint8Array): TrueTypeFace {
  let face = parsedFaces.get(bytes);
  if (!face) {
    face = new TrueTypeFace(bytes);
    parsedFaces.set(bytes, face);
  }
  return face;
}

const BACKSLASH = 0x5c;
/** What follows a backslash for bytes a literal string may not hold bare, 0 for any other. */
const ESCAPED = new Uint8Array(256);
ESCAPED[0x28] = 0x28;
ESCAPED[0x29] = 0x29;
ESCAPED[BACKSLASH] = BACKSLASH;
// Line ends too: a reader takes a bare carriage return in a string for a line feed.
ESCAPED[0x0a] = 0x6e;
ESCAPED[0x0d] = 0x72;

function writeStringByte(sink: ByteSink, byte: number): void {
  const escaped = ESCAPED[byte];
  if (escaped === 0) sink.byte(byte);
  else {
    sink.byte(BACKSLASH);
    sink.byte(escaped);
  }
}

function hex4(value: number): string {
  return value.toString(16).toUpperCase().padStart(4, '0');
}

function utf16Hex(text: string): string {
  let hex = '';
  for (let i = 0; i < text.length; i += 1) hex += hex4(text.charCodeAt(i));
  return hex;
}

export class PdfFace {
  /** The object the pages name in their resources. */
  readonly fontObject: number;
  /** Original glyph of each code, code 0 being the missing-glyph box. */
  private readonly glyphs: number[] = [0];
  private readonly codeOfGlyph = new Map<number, number>();
  /** Text of each code after the first, as first drawn. */
  private readonly texts: string[] = [''];
  /** Code + 1 of each character of the basic plane met so far; 0 when not yet met. */
  private readonly planeCodes = new Uint16Array(0x10000);
  private readonly otherCodes = new Map<number, number>();

  constructor(
    private readonly face: TrueTypeFace,
    file: PdfFile,
  ) {
    this.fontObject = file.allocate();
  }

  /** Writes the text's codes as the body of a PDF literal string (without its parentheses). */
  encode(text: string, sink: ByteSink): void {
    for (let i = 0; i < text.length; i += 1) {
      const unit = text.charCodeAt(i);
      let code: number;
      if (unit < 0xd800 || unit > 0xdfff) {
        code = this.planeCodes[unit] - 1;
        if (code < 0) {
          code = this.codeFor(text[i]);
          this.planeCodes[unit] = code + 1;
        }
      } else {
        const point = text.codePointAt(i)!;
        if (point > 0xffff) i += 1;
        code = this.otherCodes.get(point) ?? -1;
        if (code < 0) {
          code = this.codeFor(String.fromCodePoint(point));
          this.otherCodes.set(point, code);
        }
      }
      writeStringByte(sink, code >> 8);
      writeStringByte(sink, code & 0xff);
    }
  }

  /**
   * Characters sharing a glyph share its code. A character the face lacks gets a code of
   * its own drawn as the missing-glyph box, so it still reads back as itself.
   */
  private codeFor(char: string): number {
    // A soft hyphen only marks where a word may break; within a line it shows as a blank.
    const glyph = this.face.glyph(char === SOFT_HYPHEN ? 0x20 : char.codePointAt(0)!);
    let code = glyph === 0 ? undefined : this.codeOfGlyph.get(glyph);
    // Two-byte codes would run out only for tens of thousands of characters the face lacks;
    // past a bound, leaving room for every glyph of the face, those share the plain code 0.
    if (glyph === 0 && this.glyphs.length >= MAX_CODE - this.face.glyphCount) return 0;
    if (code === undefined) {
      code = this.glyphs.length;
      this.glyphs.push(glyph);
      this.texts.push(char);
      if (glyph !== 0) this.codeOfGlyph.set(glyph, code);
    }
    return code;
  }

  /** The subset face file and the character map, to be compressed for `write`. */
  streams(): { faceFile: Uint8Array; characterMap: Uint8Array } {
    return { faceFile: this.face.subset(this.glyphs), characterMap: latin1Bytes(this.characterMap()) };
  }

  /** Writes the font, its descendant, descriptor, subset file and character map. */
  write(file: PdfFile, faceFileLength: number, compressed: { faceFile: Uint8Array; characterMap: Uint8Array }): void {
    const { face, glyphs } = this;
    const m = face.metrics;
    const scale = 1000 / m.unitsPerEm;
    const name = `${subsetTag(face.postScriptName, glyphs)}+${face.postScriptName}`;
    const descendant = file.allocate();
    const descriptor = file.allocate();
    const fontFile = file.allocate();
    const toUnicode = file.allocate();

    file.writeObject(
      this.fontObject,
      `<< /Type /Font /Subtype /Type0 /BaseFont /${name} /Encoding /Identity-H ` +
        `/DescendantFonts [${ref(descendant)}] /ToUnicode ${ref(toUnicode)} >>`,
    );
    const widths = glyphs.map((glyph) => pdfNumber(face.advance(glyph) * scale)).join(' ');
    file.writeObject(
      descendant,
      `<< /Type /Font /Subtype /CIDFontType2 /BaseFont /${name} ` +
        '/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> ' +
        `/FontDescriptor ${ref(descriptor)} /CIDToGIDMap /Identity /W [0 [${widths}]] >>`,
    );
    const flags = (m.fixedPitch ? FIXED_PITCH : 0) | SYMBOLIC | (m.italic ? ITALIC : 0);
    file.writeObject(
      descriptor,
      `<< /Type /FontDescriptor /FontName /${name} /Flags ${flags} ` +
        `/FontBBox [${m.bbox.map((value) => pdfNumber(value * scale)).join(' ')}] ` +
        `/ItalicAngle ${pdfNumber(m.italicAngle)} /Ascent ${pdfNumber(m.ascent * scale)} ` +
        `/Descent ${pdfNumber(m.descent * scale)} /CapHeight ${pdfNumber(m.capHeight * scale)} ` +
        `/XHeight ${pdfNumber(m.xHeight * scale)} /StemV 0 /FontFile2 ${ref(fontFile)} >>`,
    );
    file.writeStream(fontFile, `/Filter /FlateDecode /Length1 ${faceFileLength}`, compressed.faceFile);
    file.writeStream(toUnicode, '/Filter /FlateDecode', compressed.characterMap);
  }

  private characterMap(): string {
    const entries: string[] = [];
    for (let code = 1; code < this.texts.length; code += 1) entries.push(`<${hex4(code)}> <${utf16Hex(this.texts[code])}>`);
    const blocks: string[] = [];
    for (let i = 0; i < entries.length; i += CMAP_BLOCK) {
      const block = entries.slice(i, i + CMAP_BLOCK);
      blocks.push(`${block.length} beginbfchar\n${block.join('\n')}\nendbfchar`);
    }
    return [
      '/CIDInit /ProcSet findresource begin',
      '12 dict begin',
      'begincmap',
      '/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def',
      '/CMapName /Adobe-Identity-UCS def',
      '/CMapType 2 def',
      '1 begincodespacerange',
      '<0000> <FFFF>',
      'endcodespacerange',
      ...blocks,
      'endcmap',
      'CMapName currentdict /CMap defineresource pop',
      'end',
      'end',
      '',
    ].join('\n');
  }
}

/** Six capital letters that name this subset of the face apart from other subsets of it. */
function subsetTag(name: string, glyphs: readonly number[]): string {
  let hash = 2166136261;
  const mix = (value: number) => {
    hash ^= value;
    hash = Math.imul(hash, 16777619) >>> 0;
  };
  for (let i = 0; i < name.length; i += 1) mix(name.charCodeAt(i));
  for (const glyph of glyphs) mix(glyph);
  let tag = '';
  for (let i = 0; i < 6; i += 1) {
    tag += String.fromCharCode(65 + (hash % 26));
    hash = Math.floor(hash / 26) ^ Math.imul(hash, 31);
    hash >>>= 0;
  }
  return tag;
}
