// Reads back, from a written PDF's own embedded faces, which glyph every drawn code is: the text
// its character map gives it and whether that glyph has an outline. A letter printed as a box is
// glyph 0 or a glyph without an outline.

import fontkit from '@pdf-lib/fontkit';
import { PDFArray, PDFDict, PDFDocument, PDFName, PDFRawStream, PDFRef, decodePDFRawStream } from 'pdf-lib';

export interface DrawnGlyph {
  /** What the face's character map says the glyph stands for; empty when it says nothing. */
  text: string;
  /** The face as embedded, without its subset tag. */
  face: string;
  glyph: number;
  outlined: boolean;
}

function decoded(doc: PDFDocument, ref: unknown): Uint8Array {
  const stream = ref instanceof PDFRef ? doc.context.lookup(ref) : ref;
  if (!(stream instanceof PDFRawStream)) throw new Error('not a stream');
  return decodePDFRawStream(stream).decode();
}

const latin1 = (bytes: Uint8Array) => new TextDecoder('latin1').decode(bytes);

function characterMap(text: string): Map<number, string> {
  const map = new Map<number, string>();
  for (const match of text.matchAll(/<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>/g)) {
    const units: number[] = [];
    for (let i = 0; i < match[2].length; i += 4) units.push(parseInt(match[2].slice(i, i + 4), 16));
    map.set(parseInt(match[1], 16), String.fromCharCode(...units));
  }
  return map;
}

interface Face {
  name: string;
  font: fontkit.Font;
  toText: Map<number, string>;
}

function readFace(doc: PDFDocument, dict: PDFDict): Face {
  const name = String(dict.get(PDFName.of('BaseFont'))).replace(/^\/([A-Z]{6}\+)?/, '');
  const descendant = doc.context.lookup((dict.get(PDFName.of('DescendantFonts')) as PDFArray).get(0)) as PDFDict;
  const descriptor = doc.context.lookup(descendant.get(PDFName.of('FontDescriptor'))) as PDFDict;
  const file = descriptor.get(PDFName.of('FontFile2')) ?? descriptor.get(PDFName.of('FontFile3'));
  const font = fontkit.create(decoded(doc, file)) as fontkit.Font;
  return { name, font, toText: characterMap(latin1(decoded(doc, dict.get(PDFName.of('ToUnicode'))))) };
}

/** Every glyph drawn, page by page, in drawing order. */
export async function drawnGlyphs(bytes: Uint8Array): Promise<DrawnGlyph[]> {
  const doc = await PDFDocument.load(bytes);
  const glyphs: DrawnGlyph[] = [];
  for (const page of doc.getPages()) {
    const fonts = page.node.Resources()?.lookupMaybe(PDFName.of('Font'), PDFDict);
    const faces = new Map<string, Face>();
    const contents = page.node.Contents();
    if (!contents || !fonts) continue;
    const streams = contents instanceof PDFArray ? contents.asArray() : [contents];
    let face: Face | undefined;
    for (const stream of streams) {
      const text = latin1(decoded(doc, stream));
      for (const match of text.matchAll(/\/([^\s/]+)\s+[\d.]+\s+Tf|<([0-9A-Fa-f]*)>\s*Tj|\[([^\]]*)\]\s*TJ/g)) {
        if (match[1] !== undefined) {
          face = faces.get(match[1]);
          if (!face) {
            face = readFace(doc, fonts.lookup(PDFName.of(match[1]), PDFDict));
            faces.set(match[1], face);
          }
          continue;
        }
        const codes = match[2] ?? [...match[3].matchAll(/<([0-9A-Fa-f]*)>/g)].map((string) => string[1]).join('');
        for (let i = 0; i < codes.length; i += 4) {
          const glyph = parseInt(codes.slice(i, i + 4), 16);
          const drawn = face!.font.getGlyph(glyph);
          glyphs.push({
            text: face!.toText.get(glyph) ?? '',
            face: face!.name,
            glyph,
            outlined: glyph !== 0 && (drawn.path as unknown as { commands: unknown[] }).commands.length > 0,
          });
        }
      }
    }
  }
  return glyphs;
}
