// What the page and the derivation worker say to each other. The page is sent what its screens show
// (scenes, figures, cast, parts), never the token list: that stays in the worker, which lays out the
// read view's pages from it when asked. Pages travel in pieces, so the page takes each piece in a
// short task of its own and can answer the writer in between.

import type { LayoutPage, PageLayout } from './pages/pageTypes';
import { deriveScript, parseScript, readViewLayout, type DerivedScript, type ScriptPages } from './scriptDerivation';
import type { SceneEntry } from './previewTypes';
import type { ScriptToken } from './tokenTypes';

export type DerivationRequest =
  | { kind: 'derive'; id: number; text: string }
  /** The read view's pages of `text`'s tokens. */
  | { kind: 'layout'; id: number; text: string };

/** A derivation without its tokens: what the page is sent. */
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

type PackedFigures = Omit<ShownFigures, 'scenes' | 'pages'> & {
  packed: PackedScenes;
  pages: Omit<ScriptPages, 'scenePages'>;
};

function packTexts(texts: readonly string[]): PackedTexts {
  return { joined: texts.join(''), lengths: Int32Array.from(texts, (text) => text.length) };
}

function unpackTexts({ joined, lengths }: PackedTexts): string[] {
  const texts: string[] = new Array(lengths.length);
  let at = 0;
  for (let index = 0; index < lengths.length; index++) {
    texts[index] = joined.slice(at, at + lengths[index]);
    at += lengths[index];
  }
  return texts;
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

function unpackFigures({ packed, pages, ...rest }: PackedFigures): ShownFigures {
  const headings = unpackTexts(packed.headings);
  const anchors = unpackTexts(packed.anchors);
  const scenes: SceneEntry[] = new Array(packed.numbers.length);
  for (let index = 0; index < scenes.length; index++) {
    scenes[index] = { sceneNo: packed.numbers[index], heading: headings[index], anchor: anchors[index], lineNumber: packed.lines[index] };
  }
  const scenePages: Record<number, number> = {};
  for (let at = 0; at + 1 < packed.scenePages.length; at += 2) scenePages[packed.scenePages[at]] = packed.scenePages[at + 1];
  return { ...rest, scenes, pages: { ...pages, scenePages } };
}

export type DerivationReply =
  | ({ kind: 'derived'; id: number } & PackedFigures)
  | { kind: 'pages'; id: number; pages: LayoutPage[] }
  | ({ kind: 'laidOut'; id: number } & Omit<PageLayout, 'pages'>)
  | { kind: 'failed'; id: number; message: string };

export const PAGES_PER_REPLY = 40;

function inPieces<T>(list: readonly T[], size: number, send: (piece: T[]) => void): void {
  for (let start = 0; start < list.length; start += size) send(list.slice(start, start + size));
}

/**
 * The worker's side: answers each request through `post`. It keeps the last text and its tokens, so
 * the read view's pages of the text just derived need no second parse.
 */
export function createDerivationHandler(
  post: (reply: DerivationReply) => void,
  { pagesPerReply = PAGES_PER_REPLY } = {},
): (request: DerivationRequest) => void {
  let last: { text: string; tokens: ScriptToken[] } | null = null;
  return (request) => {
    const { id } = request;
    try {
      if (request.kind === 'derive') {
        const { tokens, ...figures } = deriveScript(request.text);
        last = { text: request.text, tokens };
        post({ kind: 'derived', id, ...packFigures(figures) });
        return;
      }
      if (last === null || last.text !== request.text) last = { text: request.text, tokens: parseScript(request.text).tokens };
      const { pages, ...rest } = readViewLayout(last.tokens);
      inPieces(pages, pagesPerReply, (piece) => post({ kind: 'pages', id, pages: piece }));
      post({ kind: 'laidOut', id, ...rest });
    } catch (error) {
      post({ kind: 'failed', id, message: error instanceof Error ? error.message : String(error) });
    }
  };
}

/** Gathers the pieces of one answer on the page's side. */
export class ReplyGatherer {
  private pages: LayoutPage[] = [];

  /** Takes one reply; answers the whole result once its last piece is in. */
  take(reply: DerivationReply): { figures: ShownFigures } | { layout: PageLayout } | { failed: string } | null {
    switch (reply.kind) {
      case 'pages':
        for (const page of reply.pages) this.pages.push(page);
        return null;
      case 'derived': {
        const { kind: _kind, id: _id, ...figures } = reply;
        return { figures: unpackFigures(figures) };
      }
      case 'laidOut': {
        const { kind: _kind, id: _id, ...rest } = reply;
        return { layout: { pages: this.pages, ...rest } };
      }
      case 'failed':
        return { failed: reply.message };
    }
  }
}
