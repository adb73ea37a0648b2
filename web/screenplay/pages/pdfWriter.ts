// Draws a laid-out script into a PDF with the screenplay faces embedded as subsets.

import fontkit from '@pdf-lib/fontkit';
import { PDFDocument, rgb, type PDFFont } from 'pdf-lib';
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

const BLACK = rgb(0, 0, 0);
const HIGHLIGHT_FILLS = PART_COLORS.map((color) => rgb(...color.rgb));
const HIGHLIGHT_DROP = 3;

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

  const embedded = new Map<ItemStyle, PDFFont>();
  for (const style of ['regular', 'bold', 'italic', 'boldItalic'] as const) {
    embedded.set(style, await doc.embedFont(fonts[style], { subset: true }));
  }

  const { pageWidth, pageHeight, fontSize, charWidth, lineHeight } = PAGE_LAYOUT;
  if (layout.pages.length === 0) doc.addPage([pageWidth, pageHeight]);
  for (const layoutPage of layout.pages) {
    const page = doc.addPage([pageWidth, pageHeight]);
    if (highlightParts.length > 0) {
      for (const item of layoutPage.items) {
        const colour = highlightColorIndex(item.parts, highlightParts);
        if (colour === null) continue;
        page.drawRectangle({
          x: item.x,
          y: item.y - HIGHLIGHT_DROP,
          width: charWidth * charCount(item.text),
          height: lineHeight,
          color: HIGHLIGHT_FILLS[colour],
          borderWidth: 0,
        });
      }
    }
    for (const item of layoutPage.items) {
      page.drawText(item.text, { x: item.x, y: item.y, size: fontSize, font: embedded.get(item.style), color: BLACK });
    }
  }
  return doc.save();
}
