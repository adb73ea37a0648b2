// Draws a laid-out script into a PDF with the screenplay faces embedded as subsets.

import fontkit from '@pdf-lib/fontkit';
import {
  beginText,
  endText,
  fill,
  PDFDocument,
  PDFHexString,
  popGraphicsState,
  pushGraphicsState,
  rectangle,
  setFillingRgbColor,
  setFontAndSize,
  setTextMatrix,
  showText,
  type PDFFont,
  type PDFName,
  type PDFOperator,
  type PDFPage,
} from 'pdf-lib';
import { highlightColorIndex, PART_COLORS } from './highlight';
import { PAGE_LAYOUT } from './layoutConstants';
import type { ItemStyle, PageLayout } from './pageTypes';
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

  encode(text: string): PDFHexString {
    let hex = '';
    for (const char of text) {
      let code = this.codes.get(char);
      if (code === undefined) {
        code = this.font.encodeText(char).asString();
        this.codes.set(char, code);
      }
      hex += code;
    }
    return PDFHexString.of(hex);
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

function pageFontKey(page: PDFPage, keys: Map<EmbeddedFace, PDFName>, face: EmbeddedFace): PDFName {
  let key = keys.get(face);
  if (!key) {
    key = page.node.newFontDictionary(face.font.name, face.font.ref);
    keys.set(face, key);
  }
  return key;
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
  const { pageWidth, pageHeight, fontSize, charWidth, lineHeight } = PAGE_LAYOUT;
  if (layout.pages.length === 0) doc.addPage([pageWidth, pageHeight]);
  for (const layoutPage of layout.pages) {
    const page = doc.addPage([pageWidth, pageHeight]);
    const ops: PDFOperator[] = [pushGraphicsState()];

    // Highlights first, so the text lies on top of them.
    if (highlightParts.length > 0) {
      let currentColour = -1;
      for (const item of layoutPage.items) {
        const colour = highlightColorIndex(item.parts, highlightParts);
        if (colour === null) continue;
        if (colour !== currentColour) {
          ops.push(setFillingRgbColor(...PART_COLORS[colour].rgb));
          currentColour = colour;
        }
        ops.push(rectangle(item.x, item.y - HIGHLIGHT_DROP, charWidth * charCount(item.text), lineHeight), fill());
      }
    }

    if (layoutPage.items.length > 0) {
      const keys = new Map<EmbeddedFace, PDFName>();
      let currentFace: EmbeddedFace | null = null;
      ops.push(beginText(), setFillingRgbColor(0, 0, 0));
      for (const item of layoutPage.items) {
        const face = faces.get(item.style)!;
        if (face !== currentFace) {
          ops.push(setFontAndSize(pageFontKey(page, keys, face), fontSize));
          currentFace = face;
        }
        ops.push(setTextMatrix(1, 0, 0, 1, item.x, item.y), showText(face.encode(item.text)));
      }
      ops.push(endText());
    }
    ops.push(popGraphicsState());
    page.pushOperators(...ops);
  }
  return doc.save({ objectsPerTick: OBJECTS_PER_TICK });
}
