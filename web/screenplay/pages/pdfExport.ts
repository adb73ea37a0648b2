// The PDF export: the script laid out as in the read view, drawn with the screenplay faces.

import { groupScriptBlocks } from '../scriptModel';
import { parseScriptElements } from '../parse';
import { describeParts, partLabel, uniqueParts } from '../parts';
import type { TitlePage } from '../blockTypes';
import type { SourceParse } from '../convert/scriptSource';
import { paginate } from './paginate';
import type { PageLayout } from './pageTypes';
import { writeLayoutPdf, type PdfMetadata } from './pdfWriter';
import type { ScreenplayFonts } from './screenplayFonts';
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
  if (missing.length === 0) return null;
  const named = missing.slice(0, NAMED_MISSING).map((char) => `${char} (${codePointName(char)})`);
  const more = missing.length > NAMED_MISSING ? ` and ${missing.length - NAMED_MISSING} more` : '';
  if (missing.length === 1) return `This character has no typeface to print it and shows as an empty box: ${named[0]}.`;
  return `These characters have no typeface to print them and show as empty boxes: ${named.join(', ')}${more}.`;
}

const DEFAULT_TITLE = 'Screenplay';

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
  layout: PageLayout;
  titlePage: TitlePage | null;
  parsedCleanly: boolean;
}

/**
 * The script's pages, and of the rest only what the file needs: the tokens and blocks are left to
 * the collector before drawing starts. At 16 MiB they are a few hundred MB that the page's process
 * would otherwise hold, and the engine's memory poll walk on the page's thread, for the whole drawing.
 */
function layOut(parse: () => SourceParse, parts: readonly string[]): LaidOutScript {
  const parsed = parse();
  const blocks = groupScriptBlocks(parsed.tokens);
  const layout = paginate(blocks, { readingParts: parts.length > 0 });
  return { layout, titlePage: blocks.titlePage, parsedCleanly: parsed.error === null };
}

/** The parse the PDF export makes of a text itself. */
export function parsePdfScript(text: string): SourceParse {
  return parseScriptElements(text);
}

/**
 * Lays out and draws the script of `parsed` (called once, its tokens let go before drawing); a script
 * that does not parse cleanly still exports, with a warning.
 */
export async function renderParsedPdf(
  parsed: () => SourceParse,
  fallbackTitle: string,
  fonts: ScreenplayFonts,
  options: RenderPdfOptions = {},
): Promise<RenderedPdf> {
  const parts = uniqueParts(options.highlightParts);
  const { layout, titlePage, parsedCleanly } = layOut(parsed, parts);
  const metadata = pdfMetadata(titlePage, fallbackTitle, parts, new Date());
  const { bytes, missing } = await writeLayoutPdf(layout, metadata, fonts, parts);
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
