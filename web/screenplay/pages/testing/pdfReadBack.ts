// Reads a written PDF back for tests: text runs through the PDF reader the program also
// uses for import, and fonts and filled rectangles from the page's own drawing operators.

import './nodeShims';
import { PDFArray, PDFDict, PDFDocument, PDFName, PDFRawStream, PDFStream, decodePDFRawStream } from 'pdf-lib';
import { getDocumentProxy, getMeta } from 'unpdf';

export interface TextRun {
  text: string;
  x: number;
  y: number;
  /** Face name as embedded, without the subset tag, e.g. "CourierPrime-Bold". */
  font: string;
}

export interface FilledRect {
  x: number;
  y: number;
  width: number;
  height: number;
  rgb: number[];
}

export interface PageReadBack {
  width: number;
  height: number;
  runs: TextRun[];
  rects: FilledRect[];
  /** Whether every rectangle is drawn before the first text. */
  rectsFirst: boolean;
  /** Whether each font's file is embedded in the document. */
  fontsEmbedded: boolean;
  /** Sizes of the embedded font files. */
  fontFileSizes: number[];
}

export interface PdfReadBack {
  pages: PageReadBack[];
  info: Record<string, unknown>;
}

interface Drawn {
  rects: FilledRect[];
  textFonts: string[];
  rectsFirst: boolean;
}

/** Walks the drawing operators the export writes, one per line. */
function readOperators(content: string): Drawn {
  const rects: FilledRect[] = [];
  const textFonts: string[] = [];
  let rectsFirst = true;
  let colour: number[] = [0, 0, 0];
  let origin = [0, 0];
  let points: number[][] = [];
  let font = '';
  for (const line of content.split('\n')) {
    const parts = line.trim().split(/\s+/);
    const op = parts[parts.length - 1];
    const args = parts.slice(0, -1);
    if (op === 'q') origin = [0, 0];
    else if (op === 'rg') colour = args.map(Number);
    else if (op === 'cm') origin = [origin[0] + Number(args[4]), origin[1] + Number(args[5])];
    else if (op === 'm' || op === 'l') points.push([Number(args[0]), Number(args[1])]);
    else if (op === 're') {
      const [x, y, width, height] = args.map(Number);
      points.push([x, y], [x + width, y + height]);
    }
    else if (op === 'f') {
      const xs = points.map((p) => p[0]);
      const ys = points.map((p) => p[1]);
      rects.push({
        x: origin[0] + Math.min(...xs),
        y: origin[1] + Math.min(...ys),
        width: Math.max(...xs) - Math.min(...xs),
        height: Math.max(...ys) - Math.min(...ys),
        rgb: colour,
      });
      if (textFonts.length > 0) rectsFirst = false;
      points = [];
    } else if (op === 'Tf') font = args[0].slice(1);
    else if (op === 'Tj' || op === 'TJ') textFonts.push(font);
  }
  return { rects, textFonts, rectsFirst };
}

function streamText(stream: unknown): string {
  if (stream instanceof PDFRawStream) return new TextDecoder('latin1').decode(decodePDFRawStream(stream).decode());
  return '';
}

export async function readPdf(bytes: Uint8Array): Promise<PdfReadBack> {
  const parsed = await PDFDocument.load(bytes);
  const drawn: Drawn[] = [];
  const fontNames: Map<string, string>[] = [];
  const embedded: boolean[] = [];
  const fileSizes: number[][] = [];
  for (const page of parsed.getPages()) {
    const contents = page.node.Contents();
    const streams =
      contents instanceof PDFArray
        ? contents.asArray().map((ref) => parsed.context.lookup(ref))
        : [contents];
    drawn.push(readOperators(streams.map(streamText).join('\n')));
    const names = new Map<string, string>();
    let allEmbedded = true;
    const sizes: number[] = [];
    const fonts = page.node.Resources()?.lookupMaybe(PDFName.of('Font'), PDFDict);
    for (const [key, value] of fonts?.entries() ?? []) {
      const dict = parsed.context.lookup(value, PDFDict);
      const base = dict.lookup(PDFName.of('BaseFont'), PDFName).decodeText();
      names.set(key.decodeText(), base.replace(/^[A-Z]{6}\+/, ''));
      const descendant = dict.lookup(PDFName.of('DescendantFonts'), PDFArray).lookup(0, PDFDict);
      const descriptor = descendant.lookup(PDFName.of('FontDescriptor'), PDFDict);
      const file = descriptor.lookupMaybe(PDFName.of('FontFile2'), PDFStream);
      if (!(file instanceof PDFRawStream)) allEmbedded = false;
      else sizes.push(decodePDFRawStream(file).decode().length);
    }
    fontNames.push(names);
    embedded.push(allEmbedded);
    fileSizes.push(sizes);
  }

  const pdf = await getDocumentProxy(new Uint8Array(bytes));
  const pages: PageReadBack[] = [];
  for (let number = 1; number <= pdf.numPages; number += 1) {
    const page = await pdf.getPage(number);
    const [, , width, height] = page.view;
    const content = await page.getTextContent();
    const texts = content.items.filter(
      (item): item is Extract<typeof item, { str: string }> => 'str' in item && item.str !== '',
    );
    const ops = drawn[number - 1];
    const runs = texts.map((item, index) => ({
      text: item.str,
      x: item.transform[4] as number,
      y: item.transform[5] as number,
      font: fontNames[number - 1].get(ops.textFonts[index]) ?? `unknown ${ops.textFonts[index]}`,
    }));
    pages.push({
      width,
      height,
      runs,
      rects: ops.rects,
      rectsFirst: ops.rectsFirst,
      fontsEmbedded: embedded[number - 1],
      fontFileSizes: fileSizes[number - 1],
    });
  }
  const meta = await getMeta(pdf);
  return { pages, info: meta.info as unknown as Record<string, unknown> };
}
