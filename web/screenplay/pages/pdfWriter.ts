// Draws a laid-out script into a PDF with the screenplay faces, and the fallback faces for letters
// they lack, embedded as subsets.

import fontkit from '@pdf-lib/fontkit';
import { zlibSync } from 'fflate';
import { PDFDocument, PDFName, type PDFFont, type PDFPage } from 'pdf-lib';
import { evenGlyphs } from './evenGlyphs';
import { faceName, faceRuns, isInvisible, newShaper, PLAIN, planFaces, shapedSpacing, type FaceKey, type FacePlan, type FaceRun, type Shaper } from './faceChoice';
import { highlightColorIndex, PART_COLORS } from './highlight';
import { PAGE_LAYOUT } from './layoutConstants';
import { pageAppender } from './pageAppender';
import type { LayoutPage, PageLayout } from './pageTypes';
import type { ScreenplayFonts } from './screenplayFonts';
import './shapingRuntime';
import { cellCount, charCells, printedLetters } from './textLayout';

export interface PdfMetadata {
  title: string;
  author?: string;
  subject?: string;
  creator: string;
  producer: string;
  creationDate: Date;
}

export interface WrittenPdf {
  bytes: Uint8Array;
  /** Letters no face has: they print as the missing-glyph box. */
  missing: readonly string[];
}

const HIGHLIGHT_DROP = 3;
/** Objects written between yields to the event loop while the file is serialised. */
const OBJECTS_PER_TICK = 2000;
const NOTDEF = '0000';
/**
 * Scaling that brings the missing-letter box to one cell: the file's widths never list the box, so
 * a reader takes the default whole em for it (a line of boxes ran two thirds past its cells).
 */
const BOX_SCALING = (100 * PAGE_LAYOUT.charWidth) / PAGE_LAYOUT.fontSize;

/** One glyph of a stretch drawn letter by letter. */
interface Placed {
  code: string;
  /** Natural advance at the page's type size, in points. */
  advance: number;
}

/**
 * One embedded face with its glyph codes cached per character. The screenplay faces are
 * monospaced and need no shaping, so a line's codes are the codes of its characters in order,
 * which spares laying out every line anew.
 */
class EmbeddedFace {
  private readonly glyphs = new Map<string, Placed>();
  /** Stretches laid out already: a script's words come again and again, and laying one out is slow. */
  private readonly laidOut = new Map<string, { operators: string; width: number }>();
  /** Lays out stretches in step with the embedded copy, which lays out each one just before. */
  private shaper: Shaper | undefined;
  /** Horizontal scaling that brings a monospaced face to the page's character width; 100 otherwise. */
  readonly scaling: number;

  /**
   * @param monospaced whether every letter takes one cell: the screenplay faces as they are, the
   *   monospaced fallback faces once scaled to the page's character width.
   */
  constructor(
    readonly font: PDFFont,
    private readonly bytes: Uint8Array,
    readonly monospaced: boolean,
    scaledToCell: boolean,
  ) {
    const width = font.widthOfTextAtSize('M', PAGE_LAYOUT.fontSize);
    this.scaling = scaledToCell && width > 0 ? (100 * PAGE_LAYOUT.charWidth) / width : 100;
  }

  glyph(char: string): Placed {
    let placed = this.glyphs.get(char);
    if (placed === undefined) {
      placed = isInvisible(char.codePointAt(0)!)
        ? { code: '', advance: 0 }
        : { code: this.font.encodeText(char).asString(), advance: this.font.widthOfTextAtSize(char, PAGE_LAYOUT.fontSize) };
      this.glyphs.set(char, placed);
    }
    return placed;
  }

  /** The text's glyph codes in hexadecimal. */
  encode(text: string): string {
    let hex = '';
    for (const char of text) hex += this.glyph(char).code;
    return hex;
  }

  /**
   * A stretch laid out whole: a right-to-left phrase comes in the order it reads with its letters
   * joined, and the letters of the scripts of India and Thai take their combined forms.
   */
  shaped(text: string): { operators: string; width: number } {
    let stretch = this.laidOut.get(text);
    if (stretch === undefined) {
      stretch = this.layOut(text);
      this.laidOut.set(text, stretch);
    }
    return stretch;
  }

  private layOut(text: string): { operators: string; width: number } {
    const codes = this.font.encodeText(text).asString();
    this.shaper ??= newShaper(this.bytes);
    const { unitsPerEm, glyphs } = shapedSpacing(this.shaper, text);
    if (glyphs.length * 4 !== codes.length) return { operators: `<${codes}> Tj`, width: this.font.widthOfTextAtSize(text, PAGE_LAYOUT.fontSize) };
    // The file holds each glyph's declared advance. Where the shaper gives a glyph another (a mark
    // a monospaced face gives a whole cell, set over its letter), or moves a mark of no width onto
    // its letter (a Tibetan vowel, whose outline alone would sit after it), the text steps to where
    // the shaper puts it and back; any other glyph is drawn where its outline sits.
    const thousandths = (units: number) => num((units * 1000) / unitsPerEm);
    const parts: string[] = [];
    let pending = '';
    let width = 0;
    glyphs.forEach((glyph, index) => {
      const { declared, advance } = glyph;
      const offset = declared !== advance || glyph.after ? glyph.offset : 0;
      if (offset !== 0) {
        if (pending !== '') parts.push(`<${pending}>`);
        parts.push(thousandths(-offset));
        pending = '';
      }
      pending += codes.slice(index * 4, index * 4 + 4);
      const after = declared - advance + offset;
      if (after !== 0) {
        parts.push(`<${pending}>`, thousandths(after));
        pending = '';
      }
      width += advance;
    });
    if (pending !== '') parts.push(`<${pending}>`);
    const operators = parts.length === 1 ? `${parts[0]} Tj` : `[${parts.join(' ')}] TJ`;
    return { operators, width: (width * PAGE_LAYOUT.fontSize) / unitsPerEm };
  }
}

const RIGHT_TO_LEFT = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc]/;
/** Scripts whose letters combine into other shapes: those of India, Sri Lanka, South-East Asia and Tibet. */
const COMBINING_SCRIPT = /[\u0900-\u0dff\u0e00-\u0fff\u1000-\u109f\u1780-\u17ff\ua8e0-\ua8ff\u1cd0-\u1cff]/;

/** A stretch's drawing operators and the width, in points, they advance. */
interface DrawnRun {
  operators: string;
  width: number;
}

/** Operators that draw one stretch in its face, taking no more than the cells the layout gave it. */
function drawRun(run: FaceRun, face: EmbeddedFace, setScaling: (scaling: number) => void): DrawnRun {
  const { fontSize, charWidth } = PAGE_LAYOUT;
  const target = run.cells * charWidth;
  if (RIGHT_TO_LEFT.test(run.text) || COMBINING_SCRIPT.test(run.text)) {
    const { operators, width } = face.shaped(run.text);
    // A shaped stretch wider than its cells is narrowed to them; a narrower one keeps its shape.
    const scaling = face.monospaced || width <= target || width === 0 ? face.scaling : (100 * target) / width;
    setScaling(scaling);
    return { operators, width: (width * scaling) / 100 };
  }
  if (face.monospaced) {
    // Each glyph is one cell; a mark that sits on the letter before steps back over it first.
    setScaling(face.scaling);
    let codes = '';
    let marks = false;
    const back = num((charWidth * 1000 * 100) / (fontSize * face.scaling));
    const parts: string[] = [];
    for (const char of run.text) {
      const { code } = face.glyph(char);
      if (code !== '' && charCells(char) === 0) {
        marks = true;
        if (codes !== '') parts.push(`<${codes}>`);
        parts.push(back);
        codes = '';
      }
      codes += code;
    }
    if (!marks) return { operators: `<${codes}> Tj`, width: target };
    if (codes !== '') parts.push(`<${codes}>`);
    return { operators: `[${parts.join(' ')}] TJ`, width: target };
  }
  let width = 0;
  let codes = '';
  for (const char of run.text) {
    const placed = face.glyph(char);
    codes += placed.code;
    width += placed.advance;
  }
  // Letters wider than their cells are narrowed together, so the line keeps its column; narrower
  // ones (a Chinese letter is 12 points in its two cells of 7.2) keep their own spacing, as a gap
  // between them would read as a space to whoever copies the text.
  setScaling(width > target && width > 0 ? (100 * target) / width : 100);
  return { operators: `<${codes}> Tj`, width: Math.min(width, target) };
}

/** Fallback faces whose letters take one cell each; the screenplay faces are drawn as they are. */
function isMonospacedFallback(key: Exclude<FaceKey, null>): boolean {
  return key.startsWith('mono-');
}

/**
 * Six capital letters naming one subset of a face apart from other subsets of it, put before the
 * face's name as readers expect of a subset.
 */
function subsetTag(seed: string): string {
  let hash = 2166136261;
  for (let i = 0; i < seed.length; i += 1) hash = Math.imul(hash ^ seed.charCodeAt(i), 16777619) >>> 0;
  let tag = '';
  for (let i = 0; i < 6; i += 1) {
    tag += String.fromCharCode(65 + (hash % 26));
    hash = Math.imul(hash ^ (hash >>> 13), 2246822507) >>> 0;
  }
  return tag;
}

async function embedFaces(
  doc: PDFDocument,
  plan: FacePlan,
  stamp: string,
): Promise<Map<Exclude<FaceKey, null>, EmbeddedFace>> {
  const faces = new Map<Exclude<FaceKey, null>, EmbeddedFace>();
  for (const [key, bytes] of plan.bytes) {
    const name = faceName(bytes);
    const customName = `${subsetTag(`${stamp} ${key} ${name}`)}+${name}`;
    const font = await doc.embedFont(evenGlyphs(bytes), { subset: true, customName });
    const fallback = key.endsWith('.ttf');
    faces.set(key, new EmbeddedFace(font, bytes, !fallback || isMonospacedFallback(key), isMonospacedFallback(key)));
  }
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

/** The text as a PDF text string in UTF-16, for what a missing glyph stands for. */
function utf16Hex(text: string): string {
  let hex = 'FEFF';
  for (let i = 0; i < text.length; i += 1) hex += text.charCodeAt(i).toString(16).toUpperCase().padStart(4, '0');
  return hex;
}

interface PageDrawing {
  layoutPage: LayoutPage;
  page: PDFPage;
  faces: ReadonlyMap<Exclude<FaceKey, null>, EmbeddedFace>;
  plan: FacePlan;
  highlightParts: readonly string[];
}

/**
 * The drawing operators of one page: the highlight fills first, so the text lies on top of
 * them, then every line of text in one text object.
 */
function pageContent({ layoutPage, page, faces, plan, highlightParts }: PageDrawing): string {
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
      const width = charWidth * cellCount(item.text);
      out.push(`${num(item.x)} ${num(item.y - HIGHLIGHT_DROP)} ${num(width)} ${num(lineHeight)} re`, 'f');
    }
  }
  if (layoutPage.items.length > 0) {
    const keys = new Map<EmbeddedFace, string>();
    let currentFace: EmbeddedFace | null = null;
    let scaling = 100;
    const setScaling = (value: number) => {
      if (Math.abs(value - scaling) < 0.0005) return;
      scaling = value;
      out.push(`${num(scaling)} Tz`);
    };
    const useFace = (face: EmbeddedFace) => {
      if (face === currentFace) return;
      let key = keys.get(face);
      if (key === undefined) {
        key = page.node.newFontDictionary(face.font.name, face.font.ref).toString();
        keys.set(face, key);
      }
      out.push(`${key} ${num(fontSize)} Tf`);
      currentFace = face;
    };
    out.push('BT', '0 0 0 rg');
    for (const item of layoutPage.items) {
      const placing = out.push(`1 0 0 1 ${num(item.x)} ${num(item.y)} Tm`) - 1;
      const plain = PLAIN.test(item.text);
      if (!item.rightToLeft && (plain || !plan.borrowed.has(item.style))) {
        const face = faces.get(item.style)!;
        useFace(face);
        setScaling(face.scaling);
        out.push(`<${face.encode(plain ? item.text : printedLetters(item.text))}> Tj`);
        continue;
      }
      let drawnWidth = 0;
      for (const run of faceRuns(item.text, item.style, plan, item.rightToLeft === true)) {
        if (run.face === null) {
          // Drawn as boxes in the cells the letters take (a mark on its letter takes none), but
          // copied out as the letters themselves.
          const face = faces.get(item.style)!;
          useFace(face);
          setScaling(BOX_SCALING);
          out.push(`/Span <</ActualText <${utf16Hex(run.text)}>>> BDC <${NOTDEF.repeat(run.cells)}> Tj EMC`);
          drawnWidth += run.cells * charWidth;
          continue;
        }
        const face = faces.get(run.face)!;
        useFace(face);
        const drawn = drawRun(run, face, setScaling);
        out.push(drawn.operators);
        drawnWidth += drawn.width;
      }
      // A right-to-left line ends at its column's right edge, however narrow its letters drew.
      if (item.rightToLeft) out[placing] = `1 0 0 1 ${num(item.x + charWidth * cellCount(item.text) - drawnWidth)} ${num(item.y)} Tm`;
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

/**
 * A PDF drawn a page at a time: each page goes into the file as it comes, so no page's layout
 * need outlive its drawing.
 */
export interface PagesPdf {
  /** Draws one laid-out page as the file's next page. */
  readonly draw: (layoutPage: LayoutPage) => void;
  /** Writes the file out; a file given no page gets one empty page. */
  save(): Promise<WrittenPdf>;
}

/**
 * Starts a PDF whose pages are drawn with the faces of `plan`, which must be the plan of every page
 * to come (`planFaces`): the faces are embedded before the first page, as readers expect them.
 */
export async function startPagesPdf(metadata: PdfMetadata, plan: FacePlan, highlightParts: readonly string[]): Promise<PagesPdf> {
  const doc = await PDFDocument.create({ updateMetadata: false });
  doc.registerFontkit(fontkit);
  doc.setTitle(metadata.title);
  if (metadata.author !== undefined) doc.setAuthor(metadata.author);
  if (metadata.subject !== undefined) doc.setSubject(metadata.subject);
  doc.setCreator(metadata.creator);
  doc.setProducer(metadata.producer);
  doc.setCreationDate(metadata.creationDate);
  doc.setModificationDate(metadata.creationDate);

  const { pageWidth, pageHeight } = PAGE_LAYOUT;
  // Only the faces the layout uses are embedded, so unused ones add nothing to the file.
  const faces = await embedFaces(doc, plan, metadata.creationDate.toISOString());
  const addPage = pageAppender(doc);
  let drawn = 0;
  const draw = (layoutPage: LayoutPage) => {
    drawn += 1;
    const page = addPage([pageWidth, pageHeight]);
    if (layoutPage.items.length === 0) return;
    // Content is ASCII (glyph codes are hex), so one byte a character.
    const content = asciiBytes(pageContent({ layoutPage, page, faces, plan, highlightParts }));
    // The fastest level: page text shrinks nearly as well, in a fraction of the time.
    const stream = doc.context.stream(zlibSync(content, { level: 1 }), { Filter: PDFName.of('FlateDecode') });
    page.node.addContentStream(doc.context.register(stream));
  };
  return {
    draw,
    async save() {
      if (drawn === 0) draw({ kind: 'body', items: [] });
      const bytes = await doc.save({ objectsPerTick: OBJECTS_PER_TICK });
      return { bytes, missing: plan.missing };
    },
  };
}

/** Writes one PDF page per layout page (one empty page for an empty layout). */
export async function writeLayoutPdf(
  layout: PageLayout,
  metadata: PdfMetadata,
  fonts: ScreenplayFonts,
  highlightParts: readonly string[],
): Promise<WrittenPdf> {
  const pdf = await startPagesPdf(metadata, await planFaces(layout.pages, fonts), highlightParts);
  for (const page of layout.pages) pdf.draw(page);
  return pdf.save();
}
