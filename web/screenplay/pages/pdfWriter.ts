// Draws a laid-out script into a PDF with the screenplay faces embedded as subsets.

import fontkit from '@pdf-lib/fontkit';
import { zlibSync } from 'fflate';
import { PDFDocument, PDFName, type PDFFont, type PDFPage } from 'pdf-lib';
import { highlightColorIndex, PART_COLORS } from './highlight';
import { PAGE_LAYOUT } from './layoutConstants';
import type { ItemStyle, LayoutPage, PageLayout } from './pageTypes';
import type { ScreenplayFonts } from './screenplayFonts';
import { charCount } from './textLayout';

export interface PdfMetadata {
  title: string;
  author?: string;
  subject?: string;
  creator: string;
  producer: string;
  creationDate: Date;
}

const HIGHLIGHT_DROP = 3;
/** Objects written between yields to the event loop while the file is serialised. */
const OBJECTS_PER_TICK = 2000;

/**
 * One embedded face with its glyph codes cached per character. The faces are monospaced
 * and need no shaping, so a line's code is the codes of its characters in order, which
 * spares laying out every line anew.
 */
class EmbeddedFace {
  private readonly codes = new Map<string, string>();

  constructor(readonly font: PDFFont) {}

  /** The text as a PDF hex string of glyph codes. */
  encode(text: string): string {
    let hex = '<';
    for (const char of text) {
      let code = this.codes.get(char);
      if (code === undefined) {
        code = this.font.encodeText(char).asString();
        this.codes.set(char, code);
      }
      hex += code;
    }
    return `${hex}>`;
  }
}

/** Embeds only the faces the layout uses, so unused ones add nothing to the file. */
async function embedFaces(doc: PDFDocument, fonts: ScreenplayFonts, layout: PageLayout): Promise<Map<ItemStyle, EmbeddedFace>> {
  const styles = new Set<ItemStyle>();
  for (const page of layout.pages) for (const item of page.items) styles.add(item.style);
  const faces = new Map<ItemStyle, EmbeddedFace>();
  for (const style of styles) faces.set(style, new EmbeddedFace(await doc.embedFont(fonts[style], { subset: true })));
  return faces;
}

/** A number as a PDF operand: at most three decimals, never an exponent. */
function num(value: number): string {
  const fixed = value.toFixed(3);
  return fixed.includes('.') ? fixed.replace(/\.?0+$/, '') : fixed;
}

function rgbOperands(rgb: readonly number[]): string {
  return rgb.map(num).join(' ');
}

/**
 * The drawing operators of one page: the highlight fills first, so the text lies on top of
 * them, then every line of text in one text object.
 */
function pageContent(
  layoutPage: LayoutPage,
  page: PDFPage,
  faces: Map<ItemStyle, EmbeddedFace>,
  highlightParts: readonly string[],
): string {
  const { fontSize, charWidth, lineHeight } = PAGE_LAYOUT;
  const out: string[] = ['q'];
  if (highlightParts.length > 0) {
    let currentColour = -1;
    for (const item of layoutPage.items) {
      const colour = highlightColorIndex(item.parts, highlightParts);
      if (colour === null) continue;
      if (colour !== currentColour) {
        out.push(`${rgbOperands(PART_COLORS[colour].rgb)} rg`);
        currentColour = colour;
      }
      const width = charWidth * charCount(item.text);
      out.push(`${num(item.x)} ${num(item.y - HIGHLIGHT_DROP)} ${num(width)} ${num(lineHeight)} re`, 'f');
    }
  }
  if (layoutPage.items.length > 0) {
    const keys = new Map<EmbeddedFace, string>();
    let currentFace: EmbeddedFace | null = null;
    out.push('BT', '0 0 0 rg');
    for (const item of layoutPage.items) {
      const face = faces.get(item.style)!;
      if (face !== currentFace) {
        let key = keys.get(face);
        if (key === undefined) {
          key = page.node.newFontDictionary(face.font.name, face.font.ref).toString();
          keys.set(face, key);
        }
        out.push(`${key} ${num(fontSize)} Tf`);
        currentFace = face;
      }
      out.push(`1 0 0 1 ${num(item.x)} ${num(item.y)} Tm`, `${face.encode(item.text)} Tj`);
    }
    out.push('ET');
  }
  out.push('Q', '');
  return out.join('\n');
}

function asciiBytes(text: string): Uint8Array {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/** Writes one PDF page per layout page (one empty page for an empty layout). */
export async function writeLayoutPdf(
  layout: PageLayout,
  metadata: PdfMetadata,
  fonts: ScreenplayFonts,
  highlightParts: readonly string[],
): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  doc.registerFontkit(fontkit);
  doc.setTitle(metadata.title);
  if (metadata.author !== undefined) doc.setAuthor(metadata.author);
  if (metadata.subject !== undefined) doc.setSubject(metadata.subject);
  doc.setCreator(metadata.creator);
  doc.setProducer(metadata.producer);
  doc.setCreationDate(metadata.creationDate);

  const faces = await embedFaces(doc, fonts, layout);
  const { pageWidth, pageHeight } = PAGE_LAYOUT;
  if (layout.pages.length === 0) doc.addPage([pageWidth, pageHeight]);
  for (const layoutPage of layout.pages) {
    const page = doc.addPage([pageWidth, pageHeight]);
    // Content is ASCII (glyph codes are hex), so one byte a character.
    const content = asciiBytes(pageContent(layoutPage, page, faces, highlightParts));
    // The fastest level: page text shrinks nearly as well, in a fraction of the time.
    const stream = doc.context.stream(zlibSync(content, { level: 1 }), { Filter: PDFName.of('FlateDecode') });
    page.node.addContentStream(doc.context.register(stream));
  }
  return doc.save({ objectsPerTick: OBJECTS_PER_TICK });
}
