// Draws a laid-out script into a PDF with the screenplay faces embedded as subsets.

import { deflateMany } from './deflate';
import { highlightColorIndex, PART_COLORS } from './highlight';
import { PAGE_LAYOUT } from './layoutConstants';
import type { ItemStyle, LayoutPage, PageLayout } from './pageTypes';
import { PdfFace, trueTypeFace } from './pdfFace';
import { ByteSink, PdfFile, pdfDate, pdfNumber as num, pdfTextString, ref } from './pdfFile';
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
/** Longest stretch of drawing, in milliseconds, before the page's other work gets a turn. */
const SLICE_MS = 40;
/** Resource name of each face on the pages. */
const FONT_KEYS: Readonly<Record<ItemStyle, string>> = { regular: 'F1', bold: 'F2', italic: 'F3', boldItalic: 'F4' };

function rgbOperands(rgb: readonly number[]): string {
  return rgb.map(num).join(' ');
}

/**
 * Writes the drawing operators of one page: the highlight fills first, so the text lies on
 * top of them, then every line of text in one text object. Returns the faces the page uses.
 */
function drawPage(
  layoutPage: LayoutPage,
  faces: ReadonlyMap<ItemStyle, PdfFace>,
  highlightParts: readonly string[],
  out: ByteSink,
): Set<ItemStyle> {
  const { fontSize, charWidth, lineHeight } = PAGE_LAYOUT;
  const styles = new Set<ItemStyle>();
  out.text('q\n');
  if (highlightParts.length > 0) {
    let currentColour = -1;
    for (const item of layoutPage.items) {
      const colour = highlightColorIndex(item.parts, highlightParts);
      if (colour === null) continue;
      if (colour !== currentColour) {
        out.text(`${rgbOperands(PART_COLORS[colour].rgb)} rg\n`);
        currentColour = colour;
      }
      const width = charWidth * charCount(item.text);
      out.text(`${num(item.x)} ${num(item.y - HIGHLIGHT_DROP)} ${num(width)} ${num(lineHeight)} re\nf\n`);
    }
  }
  if (layoutPage.items.length > 0) {
    let current: ItemStyle | null = null;
    let face: PdfFace | undefined;
    out.text('BT\n0 0 0 rg\n');
    for (const item of layoutPage.items) {
      if (item.style !== current) {
        current = item.style;
        face = faces.get(current);
        styles.add(current);
        out.text(`/${FONT_KEYS[current]} ${num(fontSize)} Tf\n`);
      }
      out.text(`1 0 0 1 ${num(item.x)} ${num(item.y)} Tm\n(`);
      face!.encode(item.text, out);
      out.text(') Tj\n');
    }
    out.text('ET\n');
  }
  out.text('Q\n');
  return styles;
}

function fontResources(styles: ReadonlySet<ItemStyle>, faces: ReadonlyMap<ItemStyle, PdfFace>): string {
  let entries = '';
  for (const style of styles) entries += `/${FONT_KEYS[style]} ${ref(faces.get(style)!.fontObject)} `;
  return entries === '' ? '<< >>' : `<< /Font << ${entries}>> >>`;
}

function infoDictionary(metadata: PdfMetadata): string {
  const entries = [`/Title ${pdfTextString(metadata.title)}`];
  if (metadata.author !== undefined) entries.push(`/Author ${pdfTextString(metadata.author)}`);
  if (metadata.subject !== undefined) entries.push(`/Subject ${pdfTextString(metadata.subject)}`);
  const date = pdfDate(metadata.creationDate);
  entries.push(
    `/Creator ${pdfTextString(metadata.creator)}`,
    `/Producer ${pdfTextString(metadata.producer)}`,
    `/CreationDate ${date}`,
    `/ModDate ${date}`,
  );
  return `<< ${entries.join(' ')} >>`;
}

/** Lets the page's other work run when drawing has held the thread for a while. */
function slicer(): () => Promise<void> {
  let since = Date.now();
  return async () => {
    if (Date.now() - since < SLICE_MS) return;
    await new Promise((resolve) => setTimeout(resolve, 0));
    since = Date.now();
  };
}

/** Writes one PDF page per layout page (one empty page for an empty layout). */
export async function writeLayoutPdf(
  layout: PageLayout,
  metadata: PdfMetadata,
  fonts: ScreenplayFonts,
  highlightParts: readonly string[],
): Promise<Uint8Array> {
  const file = new PdfFile();
  const catalog = file.allocate();
  const pageTree = file.allocate();
  const info = file.allocate();
  const pages = layout.pages.length > 0 ? layout.pages : [{ kind: 'body', items: [] } satisfies LayoutPage];
  const pageObjects = pages.map(() => file.allocate());
  // Only the faces the layout uses are embedded, so unused ones add nothing to the file.
  const faces = new Map<ItemStyle, PdfFace>();
  for (const page of pages) {
    for (const item of page.items) {
      if (!faces.has(item.style)) faces.set(item.style, new PdfFace(trueTypeFace(fonts[item.style]), file));
    }
  }

  const { pageWidth, pageHeight } = PAGE_LAYOUT;
  file.writeObject(catalog, `<< /Type /Catalog /Pages ${ref(pageTree)} >>`);
  file.writeObject(
    pageTree,
    `<< /Type /Pages /Kids [${pageObjects.map(ref).join(' ')}] /Count ${pageObjects.length} >>`,
  );
  file.writeObject(info, infoDictionary(metadata));
  // Every page is drawn before the faces are cut down to the glyphs the pages use.
  const pause = slicer();
  const drawn: { content: Uint8Array; styles: Set<ItemStyle> }[] = [];
  const sink = new ByteSink();
  for (const page of pages) {
    sink.reset();
    const styles = drawPage(page, faces, highlightParts, sink);
    drawn.push({ content: sink.bytes(), styles });
    await pause();
  }
  const faceList = [...faces.values()];
  const faceStreams = faceList.map((face) => face.streams());
  const compressed = await deflateMany([
    ...drawn.map((page) => page.content),
    ...faceStreams.flatMap((streams) => [streams.faceFile, streams.characterMap]),
  ]);

  pages.forEach((page, index) => {
    let contents = '';
    let resources = '<< >>';
    if (page.items.length > 0) {
      const stream = file.allocate();
      file.writeStream(stream, '/Filter /FlateDecode', compressed[index]);
      contents = ` /Contents ${ref(stream)}`;
      resources = fontResources(drawn[index].styles, faces);
    }
    file.writeObject(
      pageObjects[index],
      `<< /Type /Page /Parent ${ref(pageTree)} /MediaBox [0 0 ${num(pageWidth)} ${num(pageHeight)}] ` +
        `/Resources ${resources}${contents} >>`,
    );
  });
  faceList.forEach((face, index) => {
    const at = pages.length + 2 * index;
    face.write(file, faceStreams[index].faceFile.length, { faceFile: compressed[at], characterMap: compressed[at + 1] });
  });
  return file.finish(catalog, info);
}
