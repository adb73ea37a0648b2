// The PDF export: the script laid out as in the read view, drawn with the screenplay faces.

import { groupScriptBlocks } from '../scriptModel';
import { parseScriptElements } from '../parse';
import { describeParts, partLabel, uniqueParts } from '../parts';
import type { TitlePage } from '../blockTypes';
import type { SourceParse } from '../convert/scriptSource';
import { planFaces } from './faceChoice';
import { FaceNeeds } from './faceNeeds';
import type { PageSink } from './pageBuilder';
import { paginateBlocksInto, paginateInto } from './paginate';
import { packedScript, partResolverOf } from './packedBlocks';
import type { PackedTokens } from '../packedTokens';
import type { PartResolver } from '../partTypes';
import { startPagesPdf, type PdfMetadata } from './pdfWriter';
import { unorderedInPdf, type ScreenplayFonts } from './screenplayFonts';
import { cleanSingleLine } from './textLayout';

export interface RenderPdfOptions {
  /** Reading-part ids to highlight, in the order the writer chose them. */
  highlightParts?: readonly string[];
}

export interface RenderedPdf {
  bytes: Uint8Array;
  warning: string | null;
}

export const SIMPLIFIED_PDF_WARNING = 'The script could not be fully parsed, so the PDF uses simplified formatting.';
/** How many of the letters no face has are named in the warning. */
const NAMED_MISSING = 8;

function codePointName(char: string): string {
  return `U+${char.codePointAt(0)!.toString(16).toUpperCase().padStart(4, '0')}`;
}

/** The warning for letters no face on this system has, naming the first few of them. */
export function missingLettersWarning(missing: readonly string[]): string | null {
  const unordered = missing.filter((char) => unorderedInPdf(char.codePointAt(0)!));
  const absent = unordered.length === 0 ? missing : missing.filter((char) => !unorderedInPdf(char.codePointAt(0)!));
  const sentences = [absentLetters(absent), unorderedLetters(unordered)].filter((sentence) => sentence !== null);
  return sentences.length === 0 ? null : sentences.join(' ');
}

function namedLetters(letters: readonly string[]): string {
  const named = letters.slice(0, NAMED_MISSING).map((char) => `${char} (${codePointName(char)})`);
  const more = letters.length > NAMED_MISSING ? ` and ${letters.length - NAMED_MISSING} more` : '';
  return `${named.join(', ')}${more}`;
}

function absentLetters(missing: readonly string[]): string | null {
  if (missing.length === 0) return null;
  if (missing.length === 1) return `This character has no typeface to print it and shows as an empty box: ${namedLetters(missing)}.`;
  return `These characters have no typeface to print them and show as empty boxes: ${namedLetters(missing)}.`;
}

function unorderedLetters(letters: readonly string[]): string | null {
  if (letters.length === 0) return null;
  return `Myanmar letters cannot be printed in their right order and show as empty boxes: ${namedLetters(letters)}.`;
}

const DEFAULT_TITLE = 'Screenplay';
/** Lines laid out without reading parts are given none. */
const NO_READING_PARTS: PartResolver = { ofUnit: () => [] };

export function pdfDocumentTitle(titlePage: TitlePage | null, fallbackTitle: string): string {
  const own = cleanSingleLine(titlePage?.title ?? '');
  if (own !== '') return own;
  const fallback = fallbackTitle.trim();
  return fallback !== '' ? fallback : DEFAULT_TITLE;
}

export function pdfMetadata(
  titlePage: TitlePage | null,
  fallbackTitle: string,
  parts: readonly string[],
  now: Date,
): PdfMetadata {
  const title = pdfDocumentTitle(titlePage, fallbackTitle);
  const authors = (titlePage?.authors ?? []).map(cleanSingleLine).filter((name) => name !== '');
  const metadata: PdfMetadata = {
    title: parts.length > 0 ? `${title} - ${describeParts(parts)}` : title,
    creator: 'Quorvallen Writer',
    producer: 'Quorvallen',
    creationDate: now,
  };
  if (authors.length > 0) metadata.author = authors.join(', ');
  if (parts.length > 0) metadata.subject = `${parts.map(partLabel).join(', ')} highlighted`;
  return metadata;
}

interface LaidOutScript {
  /** Lays the script out again, handing each page to `take` as it is finished and keeping none. */
  layOut(take: PageSink): void;
  titlePage: TitlePage | null;
  parsedCleanly: boolean;
}

/** The editor's parse as its tokens come packed: read a stretch of scenes at a time as it is laid out. */
export interface PackedParse {
  packed: PackedTokens;
  error: string | null;
}

/** What the export lays out: a parse's tokens, or packed tokens. */
export type PdfSource = SourceParse | PackedParse;

/**
 * The script, ready to be laid out page by page. Of a parse only its blocks are kept; packed tokens
 * are kept packed and made into blocks a stretch at a time each time the script is laid out. At
 * 16 MiB a whole layout is over a hundred MB, and the tokens and blocks as objects tens of MB more,
 * that the page's process would hold, and the engine's memory poll walk on the page's thread, while
 * the file is drawn.
 */
function scriptToLayOut(parse: () => PdfSource, parts: readonly string[]): LaidOutScript {
  const parsed = parse();
  const readingParts = parts.length > 0;
  const parsedCleanly = parsed.error === null;
  if ('packed' in parsed) {
    const script = packedScript(parsed.packed);
    const resolver = readingParts ? partResolverOf(script.blocks()) : NO_READING_PARTS;
    return {
      layOut: (take) => void paginateBlocksInto(script.titlePage, script.blocks(), resolver, { readingParts }, take),
      titlePage: script.titlePage,
      parsedCleanly,
    };
  }
  const blocks = groupScriptBlocks(parsed.tokens);
  return {
    layOut: (take) => void paginateInto(blocks, { readingParts }, take),
    titlePage: blocks.titlePage,
    parsedCleanly,
  };
}

/** The parse the PDF export makes of a text itself. */
export function parsePdfScript(text: string): SourceParse {
  return parseScriptElements(text);
}

/**
 * Lays out and draws the script of `parsed` (called once), a page at a time: the script is laid out
 * once for the faces its letters need and once more as it is drawn, so no more than a page of its
 * layout is ever kept. A script that does not parse cleanly still exports, with a warning.
 */
export async function renderParsedPdf(
  parsed: () => PdfSource,
  fallbackTitle: string,
  fonts: ScreenplayFonts,
  options: RenderPdfOptions = {},
): Promise<RenderedPdf> {
  const parts = uniqueParts(options.highlightParts);
  let script: LaidOutScript | null = scriptToLayOut(parsed, parts);
  const { titlePage, parsedCleanly } = script;
  const metadata = pdfMetadata(titlePage, fallbackTitle, parts, new Date());
  const needs = new FaceNeeds();
  script.layOut(needs.add);
  const pdf = await startPagesPdf(metadata, await planFaces(needs.pages(), fonts), parts);
  script.layOut(pdf.draw);
  // The blocks go before the file is written, which holds it twice over for a moment.
  script = null;
  const { bytes, missing } = await pdf.save();
  const warnings = [parsedCleanly ? null : SIMPLIFIED_PDF_WARNING, missingLettersWarning(missing)];
  const warning = warnings.filter((text) => text !== null).join(' ');
  return { bytes, warning: warning === '' ? null : warning };
}

/** Parses, lays out and draws the script; a script that does not parse cleanly still exports, with a warning. */
export function renderScriptPdf(
  text: string,
  fallbackTitle: string,
  fonts: ScreenplayFonts,
  options: RenderPdfOptions = {},
): Promise<RenderedPdf> {
  return renderParsedPdf(() => parsePdfScript(text), fallbackTitle, fonts, options);
}
