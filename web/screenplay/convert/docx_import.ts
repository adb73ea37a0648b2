// A Word document turned into Fountain: its paragraphs are placed on synthetic screenplay
// pages and read like a printed script. Loaded on first use.

import { readDocumentXml, readDocxParts, readPartXml, readStylesXml } from './docxArchive';
import { embeddedChunks, unreadNotice } from './docxEmbedded';
import { overPageNotice } from './docxPageFurniture';
import { assignPositions, isBlankSeparated, layoutDocxPages, normalizeParagraph, styleKind, type NormalizedParagraph } from './docxLayout';
import { SCENE_HEADING_SHAPE, SCENE_HEADING_START } from './pdfPatterns';
import type { DocxParagraph } from './docxTypes';
import { DocxImportError } from './docxTypes';
import { writeEmphasis } from './docxEmphasis';
import { NO_NOTES, referencedTexts, writeDocxNotes, type DocxNoteKind, type DocxNotes } from './docxNotes';
import { numberParagraphs, parseNumbering } from './docxNumbering';
import { NO_STYLES, parseStyles } from './docxStyles';
import { joinTypedNotes, typedMarksPair } from './docxTypedMarks';
import { parseDocumentParts } from './docxXml';
import { PdfImportError, pdfPagesToFountain, type PdfImportSummary } from './pdf_to_fountain';
import { startsWithTitleKey } from '../titleKeys';

export { MAX_DOCUMENT_XML_BYTES, readDocumentXml, readStylesXml } from './docxArchive';
export { parseStyles } from './docxStyles';
export { styleKind } from './docxLayout';
export { DocxImportError, type DocxImportErrorCode, type DocxParagraph } from './docxTypes';
export { parseDocumentXml } from './docxXml';

export interface DocxFountain {
  fountain: string;
  summary: PdfImportSummary | null;
  mode: 'layout' | 'plain';
  /** Sentences for the writer on what of the file is not in the script: parts that could not be read, text set over the pages. */
  unread?: string;
}

export function docxParagraphsToPlainText(paragraphs: readonly DocxParagraph[]): string {
  const out: string[] = [];
  let gapPending = false;
  for (const paragraph of paragraphs) {
    const { lines, notes } = normalizeParagraph(paragraph);
    if (lines.length === 0) {
      if (out.length > 0) gapPending = true;
      continue;
    }
    if (gapPending) out.push('');
    gapPending = false;
    out.push(...lines);
    if (notes) out[out.length - 1] += notes;
  }
  return `${out.join('\n')}\n`;
}

/**
 * The script's own title page typed at the top of an unstyled document: "Title:" and the entries
 * after it, each a key and a colon or a line indented under one, up to the first empty paragraph
 * or other line. Kept as typed: laid out on a page, its entries read as lines of action.
 */
function typedTitlePage(paragraphs: readonly DocxParagraph[]): { lines: string[]; bodyFrom: number } | null {
  const lines: string[] = [];
  let at = 0;
  for (; at < paragraphs.length; at++) {
    const paragraph = paragraphs[at];
    if (styleKind(paragraph.styleId) !== null) break;
    const raw = `${paragraph.text}${paragraph.notes ?? ''}`.split('\n').map((line) => line.replace(/\s+$/, ''));
    const entry = raw.every((line, i) => startsWithTitleKey(line) || (line.trim() !== '' && (i > 0 || lines.length > 0) && /^\s/.test(line)));
    if (!entry || raw.every((line) => line === '')) break;
    for (const line of raw) lines.push(startsWithTitleKey(line) ? line.trim() : `    ${line.trim()}`);
  }
  return lines.length > 0 && /^title\s*:/i.test(lines[0]) ? { lines, bodyFrom: at } : null;
}

/**
 * A document that opens with the script's own title page is the script's own text, read by its
 * rules: a line is a heading by its opening (INT., EXT.) or a full stop typed before it, not by a
 * heading's shape in another language, which the script's text reads as action.
 */
function byTheScriptsRules(paragraph: NormalizedParagraph): NormalizedParagraph {
  if (paragraph.style !== null || paragraph.lines.length !== 1) return paragraph;
  const line = paragraph.lines[0];
  return SCENE_HEADING_SHAPE.test(line) && !SCENE_HEADING_START.test(line) ? { ...paragraph, style: 'action' } : paragraph;
}

/** `notes`: the texts of the footnotes and endnotes the paragraphs refer to. */
export function docxParagraphsToFountain(paragraphs: readonly DocxParagraph[], notes: DocxNotes = NO_NOTES): DocxFountain {
  const typedMarks = typedMarksPair(paragraphs);
  const asTyped = paragraphs.map(normalizeParagraph);
  // Only where empty paragraphs stand for the blank lines are the paragraphs between them the
  // lines of one element; elsewhere a note's paragraphs may be elements of their own.
  const normalized = typedMarks && isBlankSeparated(asTyped) ? joinTypedNotes(paragraphs, asTyped) : asTyped;
  if (!normalized.some((paragraph) => paragraph.lines.length > 0)) throw new DocxImportError('empty_document');
  const title = typedTitlePage(paragraphs);
  // A note is no title entry: notes are joined only past the title page, so its end stands where it did.
  const body = title ? normalized.slice(title.bodyFrom).map(byTheScriptsRules) : normalized;
  const plain = (): DocxFountain => ({
    fountain: writeDocxNotes(docxParagraphsToPlainText(paragraphs), notes, (text) => writeEmphasis(text, paragraphs, true)),
    summary: null,
    mode: 'plain',
  });
  if (!body.some((paragraph) => paragraph.lines.length > 0)) return plain();
  try {
    const { fountain, summary } = pdfPagesToFountain(layoutDocxPages(body, assignPositions(body)), { typedMarks });
    const written = title ? `${title.lines.join('\n')}\n\n${fountain}` : fountain;
    return { fountain: writeDocxNotes(written, notes, (text) => writeEmphasis(text, paragraphs)), summary, mode: 'layout' };
  } catch (error) {
    if (error instanceof PdfImportError && error.code === 'no_screenplay_structure') return plain();
    throw error;
  }
}

const NOTE_ELEMENT: Readonly<Record<Exclude<DocxNoteKind, 'hidden'>, string>> = { footnote: 'w:footnote', endnote: 'w:endnote', comment: 'w:comment' };

/** The notes of a footnotes, endnotes or comments part: each note's paragraphs as one line of text. */
function parseDocxNotes(xml: string | null, kind: Exclude<DocxNoteKind, 'hidden'>): Map<string, string> {
  const notes = new Map<string, string>();
  if (xml === null) return notes;
  const element = NOTE_ELEMENT[kind];
  const pattern = new RegExp(`<${element}\\b([^>]*?)(?:/>|>([\\s\\S]*?)</${element}>)`, 'g');
  for (const [, attributes, body] of xml.matchAll(pattern)) {
    const id = /\bw:id\s*=\s*["'](\d+)["']/.exec(attributes)?.[1];
    if (id === undefined || body === undefined) continue;
    // Hidden words in a note stay in it: a note does not print either.
    const { paragraphs, hidden } = parseDocumentParts(body, NO_STYLES);
    const text = paragraphs
      .map((paragraph) => [paragraph.text, ...referencedTexts(paragraph.notes, hidden)].join(' ').replace(/\s+/g, ' ').trim())
      .filter((line) => line !== '')
      .join(' ');
    if (text !== '') notes.set(id, text);
  }
  return notes;
}

/** A Word file's paragraphs, its own embedded chunks among them, and the notes they refer to. */
export interface DocxContent {
  paragraphs: DocxParagraph[];
  notes: DocxNotes;
  /** What its headers and footers set over the pages, named; null when nothing. */
  overPages: string | null;
}

/**
 * `hidden` is where hidden text is kept by id (an embedded document shares the outer one's);
 * `unread` gathers what of the file could not be read; `depth` counts the documents around this one.
 */
export function readDocxContent(bytes: Uint8Array, hidden: Map<string, string>, unread: string[], depth = 0): DocxContent {
  const parts = readDocxParts(bytes);
  const xml = readDocumentXml(bytes, {}, parts);
  const chunks = embeddedChunks(bytes, parts.relationships, depth, unread, (inner) => readDocxContent(inner, hidden, unread, depth + 1));
  const document = parseDocumentParts(xml, parseStyles(readStylesXml(bytes, {}, parts)), { chunks, hidden });
  unread.push(...document.unshown);
  const notes: DocxNotes = {
    footnote: parseDocxNotes(readPartXml(bytes, parts.footnotes), 'footnote'),
    endnote: parseDocxNotes(readPartXml(bytes, parts.endnotes), 'endnote'),
    comment: parseDocxNotes(readPartXml(bytes, parts.comments), 'comment'),
    hidden,
  };
  const paragraphs = numberParagraphs(document.paragraphs, parseNumbering(readPartXml(bytes, parts.numbering)));
  const overPages = overPageNotice(parts.pageFurniture.map((part) => readPartXml(bytes, part)));
  return { paragraphs, notes, overPages };
}

/** Fails with a `DocxImportError` for a file that is not a Word document, too large or empty. */
export function docxToFountain(bytes: Uint8Array): DocxFountain {
  const unread: string[] = [];
  const { paragraphs, notes, overPages } = readDocxContent(bytes, new Map(), unread);
  const unreadParts = unreadNotice(unread);
  // A document whose only text stands in what could not be read is no empty document: it could not be read.
  if (unreadParts !== null && !paragraphs.some((paragraph) => /\S/.test(paragraph.text))) throw new Error(unreadParts);
  const converted = docxParagraphsToFountain(paragraphs, notes);
  const notice = [unreadParts, overPages].filter((sentence) => sentence !== null).join(' ');
  return notice === '' ? converted : { ...converted, unread: notice };
}
