// Everything worked out from a whole script text in one go: the parse, the page figures, the cast
// breakdown and the reading parts. A pure function, so it runs the same in a worker or in place.

import { buildBreakdown } from './cast';
import { layOutBody, paginate, paginateInto, type BodyFigures } from './pages/paginate';
import type { PageSink } from './pages/pageBuilder';
import type { PageLayout } from './pages/pageTypes';
import { parseFountainDocument } from './parse';
import { listReadingParts } from './parts';
import { PageTableBuilder, buildPageTable } from './preview';
import { groupScriptBlocks } from './scriptModel';
import type { ScriptBlocks } from './blockTypes';
import type { Breakdown } from './castTypes';
import type { ReadingPart } from './partTypes';
import type { PreviewLayoutFunction, SceneEntry } from './previewTypes';
import type { ScriptToken } from './tokenTypes';

export interface ScriptPages {
  pageCount: number;
  scenePages: Readonly<Record<number, number>>;
  /** The body page of each source line: a typed array, so the worker sends it as one block of bytes. */
  pageTable: Readonly<ArrayLike<number>>;
}

/** What the screens show of the tokens, apart from the tokens themselves. */
export interface TokenFigures {
  pages: ScriptPages;
  breakdown: Breakdown;
  readingParts: ReadingPart[];
}

export interface DerivedScript extends TokenFigures {
  tokens: ScriptToken[];
  scenes: SceneEntry[];
  error: string | null;
}

/**
 * The page figures of the page layout, taken a page at a time as it is laid out: no page is kept
 * once its lines are read, so a long script never holds its whole layout for them.
 */
function pageFigures(blocks: ScriptBlocks): ScriptPages {
  const table = new PageTableBuilder();
  // Reading parts only mark lines for highlighting; they move no line.
  const body = layOutBody(blocks.blocks, { readingParts: false }, (page) => table.addPage(page));
  return { ...body, pageTable: table.table() };
}

/** The page figures of another layout, from its whole result. */
function figuresOfLayout(blocks: ScriptBlocks, layout: PreviewLayoutFunction): ScriptPages {
  const laidOut = layout(blocks, { includeTitlePage: false });
  return { pageCount: laidOut.pageCount, scenePages: laidOut.scenePages, pageTable: Int32Array.from(buildPageTable(laidOut)) };
}

/** The figures of a token list; `layout` lays the body pages out (the page layout by default). */
export function deriveTokenFigures(tokens: readonly ScriptToken[], layout: PreviewLayoutFunction = paginate): TokenFigures {
  const blocks = groupScriptBlocks(tokens);
  const pages = layout === paginate ? pageFigures(blocks) : figuresOfLayout(blocks, layout);
  const readingParts = listReadingParts(blocks.blocks);
  return { pages, breakdown: buildBreakdown(tokens, { pageCount: pages.pageCount }), readingParts };
}

/** The parse of `text`. Never throws. */
export function parseScript(text: string): Pick<DerivedScript, 'tokens' | 'scenes' | 'error'> {
  try {
    return parseFountainDocument(text);
  } catch (error) {
    return { tokens: [], scenes: [], error: error instanceof Error ? error.message : String(error) };
  }
}

/** The parse of `text` and every figure the screens take from it. Never throws. */
export function deriveScript(text: string, layout: PreviewLayoutFunction = paginate, parse = parseScript): DerivedScript {
  const parsed = parse(text);
  return { ...parsed, ...deriveTokenFigures(parsed.tokens, layout) };
}

/** The pages the read view shows: title page included, no scene numbers. */
export function readViewLayout(tokens: readonly ScriptToken[]): PageLayout {
  return paginate(groupScriptBlocks(tokens));
}

/** The read view's pages handed to `take` one by one as they are laid out, none kept; answers the figures. */
export function readViewPages(tokens: readonly ScriptToken[], take: PageSink): BodyFigures {
  return paginateInto(groupScriptBlocks(tokens), {}, take);
}
