// What the page and the derivation worker say to each other. The page is sent what its screens show
// (scenes, figures, cast, parts) and then the tokens packed into a few columns, never as objects; it
// sends them back when the read view wants its pages, so the worker keeps nothing between requests
// but a long script's parse in pieces, for the next derivation to reuse, and can be ended once idle. A long text comes in pieces, joined here. Pages travel in pieces, each
// sent as soon as it is laid out, so the worker never holds the whole layout and the page takes
// each piece in a short task of its own and can answer the writer in between.

import { packPages, packedPageViews, unpackPages, type PackedPages } from './pages/packedPages';
import type { LayoutPage, ReadPages } from './pages/pageTypes';
import { deriveScript, parseScript, readViewPages, type DerivedScript, type ScriptPages } from './scriptDerivation';
import { packTokens, unpackTokens, type PackedTokens } from './packedTokens';
import { paginate } from './pages/paginate';
import { PackedSceneMarkers, packSceneMarkers, pageHasKana, type SheetLanguage, type SheetMarks } from './pages/readViewModel';
import type { ParsedDocument, SceneEntry } from './previewTypes';
import { ScriptReparser } from './scriptReparser';

export type DerivationRequest =
  /**
   * A piece of the text of the request with the same id that follows: a long text is sent a piece a
   * task, so the page never makes it one string; the pieces and the request's own text make the whole.
   */
  | { kind: 'piece'; id: number; text: string }
  | { kind: 'derive'; id: number; text: string }
  /**
   * The read view's pages of a derivation's tokens, or of the text's when they are not at hand.
   * Tokens `lent` were handed over, not copied, and are handed back before the pages are laid out.
   */
  | { kind: 'layout'; id: number; tokens: PackedTokens; lent?: boolean }
  | { kind: 'layout'; id: number; text: string };

/** A derivation without its tokens: what the page shows. */
export type ShownFigures = Omit<DerivedScript, 'tokens'>;


/** Texts as one string and each one's length. */
interface PackedTexts {
  joined: string;
  lengths: Int32Array;
}

/**
 * The scene list and the scenes' pages as columns: a few blocks of bytes and two strings cross to
 * the page far quicker than an object a scene (24,000 of them in the longest scripts).
 */
interface PackedScenes {
  numbers: Int32Array;
  lines: Int32Array;
  headings: PackedTexts;
  anchors: PackedTexts;
  /** Scene number and page, in pairs. */
  scenePages: Int32Array;
}

export type PackedFigures = Omit<ShownFigures, 'scenes' | 'pages'> & {
  packed: PackedScenes;
  pages: Omit<ScriptPages, 'scenePages'>;
};

function packTexts(texts: readonly string[]): PackedTexts {
  return { joined: texts.join(''), lengths: Int32Array.from(texts, (text) => text.length) };
}

function packFigures({ scenes, pages, ...rest }: ShownFigures): PackedFigures {
  const { scenePages, ...pageFigures } = pages;
  const pairs = Object.entries(scenePages).flatMap(([scene, page]) => [Number(scene), page]);
  return {
    ...rest,
    pages: pageFigures,
    packed: {
      numbers: Int32Array.from(scenes, (scene) => scene.sceneNo),
      lines: Int32Array.from(scenes, (scene) => scene.lineNumber),
      headings: packTexts(scenes.map((scene) => scene.heading)),
      anchors: packTexts(scenes.map((scene) => scene.anchor)),
      scenePages: Int32Array.from(pairs),
    },
  };
}

function unpackFigures(figures: PackedFigures): ShownFigures {
  const unpacked: { figures?: ShownFigures } = {};
  unpackFiguresInSteps(figures, () => true, (shown) => (unpacked.figures = shown), Infinity);
  return unpacked.figures as ShownFigures;
}

/** Scenes made into objects a task when a reply's figures are unpacked in steps. */
export const SCENES_PER_STEP = 2000;

/**
 * Unpacks a reply's figures a slice of scenes a task, so the longest scripts' tens of thousands of
 * scenes never hold the page for long; a short list is unpacked at once, `done` called before this
 * returns. Stops, `done` never called, once `wanted` answers false.
 */
export function unpackFiguresInSteps(
  { packed, pages, ...rest }: PackedFigures,
  wanted: () => boolean,
  done: (figures: ShownFigures) => void,
  scenesPerStep = SCENES_PER_STEP,
): void {
  const count = packed.numbers.length;
  const scenes: SceneEntry[] = [];
  const scenePages: Record<number, number> = {};
  let headingAt = 0;
  let anchorAt = 0;
  let pairAt = 0;
  const step = () => {
    if (!wanted()) return;
    const end = Math.min(count, scenes.length + scenesPerStep);
    for (let index = scenes.length; index < end; index++) {
      const heading = packed.headings.joined.slice(headingAt, (headingAt += packed.headings.lengths[index]));
      const anchor = packed.anchors.joined.slice(anchorAt, (anchorAt += packed.anchors.lengths[index]));
      scenes.push({ sceneNo: packed.numbers[index], heading, anchor, lineNumber: packed.lines[index] });
    }
    // The scenes' pages come in pairs, about one a scene: taken as many a step, the rest with the last.
    const pairsTo = end === count ? packed.scenePages.length : Math.min(packed.scenePages.length, 2 * end);
    for (; pairAt + 1 < pairsTo; pairAt += 2) scenePages[packed.scenePages[pairAt]] = packed.scenePages[pairAt + 1];
    if (end < count) setTimeout(step, 0);
    else done({ ...rest, scenes, pages: { ...pages, scenePages } });
  };
  step();
}

export type DerivationReply =
  | ({ kind: 'derived'; id: number } & PackedFigures)
  /** The derivation's tokens, sent after its figures: packing them takes a while. */
  | { kind: 'tokens'; id: number; tokens: PackedTokens }
  /** Tokens lent for a layout, handed back to the page that keeps them. */
  | { kind: 'tokensBack'; id: number; tokens: PackedTokens }
  /** A piece of the read view's pages, packed: a run a few numbers, not an object. */
  | { kind: 'pages'; id: number; pages: PackedPages }
  /** The layout's end: its page count and the sheets' marks (the scenes' pages only as marks). */
  | { kind: 'laidOut'; id: number; pageCount: number; marks: PackedSheetMarks }
  | { kind: 'failed'; id: number; message: string };

/**
 * The sheets' marks as the worker works them out while it lays the pages out, so the page only
 * reads them: over a long script's whole layout they took the page's thread some 110 ms at arrival.
 */
export interface PackedSheetMarks {
  /** (page, scene) pairs, by page and then scene. */
  scenes: Int32Array;
  language: SheetLanguage;
}

export const PAGES_PER_REPLY = 40;

function tokenViews(tokens: PackedTokens): unknown[] {
  return [tokens.shapeOf, tokens.strings, tokens.stringLengths, tokens.numbers];
}

function buffersOf(views: readonly unknown[]): ArrayBuffer[] {
  // Told by its tag, not `instanceof`: blocks that came from another realm are handed over too.
  const buffers = views.flatMap((view) =>
    ArrayBuffer.isView(view) && Object.prototype.toString.call(view.buffer) === '[object ArrayBuffer]' ? [view.buffer as ArrayBuffer] : [],
  );
  return [...new Set(buffers)];
}

/**
 * The blocks of bytes of packed tokens, to hand them over rather than copy them: a copy of a long
 * script's (some 25 MB) held the page's thread 0.2–0.7 s, most of it making room for the copy.
 */
export function tokenTransferables(tokens: PackedTokens): ArrayBuffer[] {
  return buffersOf(tokenViews(tokens));
}

/** Elements of packed tokens copied a task. */
const COPIED_AT_ONCE = 1 << 22;

/**
 * A copy of packed tokens made a block of elements a task, so a long script's (some 25 MB) never
 * holds the page's thread; null when they were handed away meanwhile (their blocks left empty).
 */
export async function copyTokensInSteps(tokens: PackedTokens, perTask = COPIED_AT_ONCE): Promise<PackedTokens | null> {
  type Column = Uint8Array | Uint16Array | Uint32Array | Int32Array | Float64Array;
  const copyColumn = async <T extends Column>(column: T): Promise<T | null> => {
    const length = column.length;
    const copy = new (column.constructor as new (length: number) => T)(length);
    for (let at = 0; at < length; at += perTask) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      if (column.length !== length) return null;
      copy.set(column.subarray(at, at + perTask) as never, at);
    }
    return copy;
  };
  const shapeOf = await copyColumn(tokens.shapeOf);
  const strings = shapeOf && (await copyColumn(tokens.strings));
  const stringLengths = strings && (await copyColumn(tokens.stringLengths));
  const numbers = stringLengths && (await copyColumn(tokens.numbers));
  if (!shapeOf || !strings || !stringLengths || !numbers) return null;
  return { shapes: tokens.shapes, shapeOf, strings, stringLengths, numbers, others: tokens.others };
}

/** The blocks of bytes a reply can hand over rather than copy. */
export function transferables(reply: DerivationReply): ArrayBuffer[] {
  let views: unknown[] = [];
  if (reply.kind === 'tokens' || reply.kind === 'tokensBack') views = tokenViews(reply.tokens);
  else if (reply.kind === 'derived') {
    const { packed, pages } = reply;
    views = [packed.numbers, packed.lines, packed.headings.lengths, packed.anchors.lengths, packed.scenePages, pages.pageTable];
  } else if (reply.kind === 'pages') views = packedPageViews(reply.pages);
  else if (reply.kind === 'laidOut') views = [reply.marks.scenes];
  return buffersOf(views);
}

/**
 * Tokens a layout can read from: lent ones are copied here and handed straight back, so the page
 * is without them only while they are copied (in this thread, not the page's).
 */
function keptCopy(request: { id: number; tokens: PackedTokens; lent?: boolean }, post: (reply: DerivationReply) => void): PackedTokens {
  if (!request.lent) return request.tokens;
  const copy = structuredClone(request.tokens);
  post({ kind: 'tokensBack', id: request.id, tokens: request.tokens });
  return copy;
}

/**
 * The worker's side: answers each request through `post`. Between requests it keeps only a long
 * script's parse, in pieces, so the next derivation parses again only what an edit changed.
 */
export function createDerivationHandler(
  post: (reply: DerivationReply) => void,
  { pagesPerReply = PAGES_PER_REPLY, reparser = new ScriptReparser() } = {},
): (request: DerivationRequest) => void {
  const parse = (text: string): ParsedDocument => {
    try {
      return reparser.parse(text);
    } catch (error) {
      // Never the answer of a half-done reuse: the whole parse instead, and nothing kept.
      console.error('The parse in pieces failed; parsing the whole script', error);
      reparser.clear();
      return parseScript(text);
    }
  };
  // The pieces of the request under way; a request with another id drops them.
  let gathered: { id: number; pieces: string[] } | null = null;
  const wholeText = (id: number, last: string): string => {
    const pieces = gathered?.id === id ? gathered.pieces : [];
    gathered = null;
    pieces.push(last);
    return pieces.join('');
  };
  return (request) => {
    const { id } = request;
    if (request.kind === 'piece') {
      if (gathered?.id !== id) gathered = { id, pieces: [] };
      gathered.pieces.push(request.text);
      return;
    }
    try {
      if (request.kind === 'derive') {
        const { tokens, ...figures } = deriveScript(wholeText(id, request.text), paginate, parse);
        post({ kind: 'derived', id, ...packFigures(figures) });
        post({ kind: 'tokens', id, tokens: packTokens(tokens) });
        return;
      }
      if (gathered?.id !== id) gathered = null;
      const tokens = 'tokens' in request ? unpackTokens(keptCopy(request, post)) : parseScript(wholeText(id, request.text)).tokens;
      // Each piece of pages is sent as soon as it is laid out: the worker never holds the whole layout.
      let piece: LayoutPage[] = [];
      let language: SheetLanguage;
      const figures = readViewPages(tokens, (page) => {
        if (!language && pageHasKana(page)) language = 'ja';
        piece.push(page);
        if (piece.length < pagesPerReply) return;
        post({ kind: 'pages', id, pages: packPages(piece) });
        piece = [];
      });
      if (piece.length > 0) post({ kind: 'pages', id, pages: packPages(piece) });
      const marks = { scenes: packSceneMarkers(figures.scenePages), language };
      post({ kind: 'laidOut', id, pageCount: figures.pageCount, marks });
    } catch (error) {
      post({ kind: 'failed', id, message: error instanceof Error ? error.message : String(error) });
    }
  };
}

export type GatheredReply =
  | { figures: ShownFigures }
  | { tokens: PackedTokens }
  | { layout: ReadPages; marks: SheetMarks }
  | { failed: string };

/** Gathers the pieces of one answer on the page's side. */
export class ReplyGatherer {
  private pages: LayoutPage[] = [];

  /** Takes one reply; answers the whole result once its last piece is in (a derivation's figures come first). */
  take(reply: DerivationReply): GatheredReply | null {
    switch (reply.kind) {
      case 'pages':
        for (const page of unpackPages(reply.pages)) this.pages.push(page);
        return null;
      case 'derived': {
        const { kind: _kind, id: _id, ...figures } = reply;
        return { figures: unpackFigures(figures) };
      }
      case 'tokens':
        return { tokens: reply.tokens };
      // Lent tokens coming home are the deriver's, not part of the answer.
      case 'tokensBack':
        return null;
      case 'laidOut': {
        const { pageCount, marks } = reply;
        return {
          layout: { pages: this.pages, pageCount },
          marks: { scenes: new PackedSceneMarkers(marks.scenes), language: marks.language },
        };
      }
      case 'failed':
        return { failed: reply.message };
    }
  }
}
