// What the page and the derivation worker say to each other. Large lists travel in pieces, so the
// page takes each piece in a short task of its own and can answer the writer in between.

import type { LayoutPage, PageLayout } from './pages/pageTypes';
import { deriveScript, readViewLayout, type DerivedScript } from './scriptDerivation';
import type { ScriptToken } from './tokenTypes';

export type DerivationRequest =
  | { kind: 'derive'; id: number; text: string }
  /** The read view's pages of `text`'s tokens. */
  | { kind: 'layout'; id: number; text: string };

export type DerivationReply =
  | { kind: 'tokens'; id: number; tokens: ScriptToken[] }
  | ({ kind: 'derived'; id: number } & Omit<DerivedScript, 'tokens'>)
  | { kind: 'pages'; id: number; pages: LayoutPage[] }
  | ({ kind: 'laidOut'; id: number } & Omit<PageLayout, 'pages'>)
  | { kind: 'failed'; id: number; message: string };

export const TOKENS_PER_REPLY = 8_000;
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
  { tokensPerReply = TOKENS_PER_REPLY, pagesPerReply = PAGES_PER_REPLY } = {},
): (request: DerivationRequest) => void {
  let last: { text: string; tokens: ScriptToken[] } | null = null;
  return (request) => {
    const { id } = request;
    try {
      if (request.kind === 'derive') {
        const { tokens, ...figures } = deriveScript(request.text);
        last = { text: request.text, tokens };
        inPieces(tokens, tokensPerReply, (piece) => post({ kind: 'tokens', id, tokens: piece }));
        post({ kind: 'derived', id, ...figures });
        return;
      }
      if (last === null || last.text !== request.text) last = { text: request.text, tokens: deriveScript(request.text).tokens };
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
  private tokens: ScriptToken[] = [];
  private pages: LayoutPage[] = [];

  /** Takes one reply; answers the whole result once its last piece is in. */
  take(reply: DerivationReply): { derived: DerivedScript } | { layout: PageLayout } | { failed: string } | null {
    switch (reply.kind) {
      case 'tokens':
        for (const token of reply.tokens) this.tokens.push(token);
        return null;
      case 'pages':
        for (const page of reply.pages) this.pages.push(page);
        return null;
      case 'derived': {
        const { kind: _kind, id: _id, ...figures } = reply;
        return { derived: { tokens: this.tokens, ...figures } };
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
