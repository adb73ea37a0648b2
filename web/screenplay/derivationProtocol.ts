// What the page and the derivation worker say to each other. The page is sent what its screens show
// (scenes, figures, cast, parts), never the token list: that stays in the worker, which lays out the
// read view's pages from it when asked. Pages travel in pieces, so the page takes each piece in a
// short task of its own and can answer the writer in between.

import type { LayoutPage, PageLayout } from './pages/pageTypes';
import { deriveScript, parseScript, readViewLayout, type DerivedScript } from './scriptDerivation';
import type { ScriptToken } from './tokenTypes';

export type DerivationRequest =
  | { kind: 'derive'; id: number; text: string }
  /** The read view's pages of `text`'s tokens. */
  | { kind: 'layout'; id: number; text: string };

/** A derivation without its tokens: what the page is sent. */
export type ShownFigures = Omit<DerivedScript, 'tokens'>;

export type DerivationReply =
  | ({ kind: 'derived'; id: number } & ShownFigures)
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
        post({ kind: 'derived', id, ...figures });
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
        return { figures };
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
