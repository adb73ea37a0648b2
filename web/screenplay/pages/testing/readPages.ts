// The read view's pages as plain objects, to compare a layout that came packed from the worker with
// one made in place: each page's kind, number and runs, and the page count.
import { readViewLayout } from '../../scriptDerivation';
import type { ScriptToken } from '../../tokenTypes';
import type { LayoutPage, ReadPages } from '../pageTypes';

function plainPage(page: LayoutPage): LayoutPage {
  return page.number === undefined ? { kind: page.kind, items: page.items } : { kind: page.kind, number: page.number, items: page.items };
}

export function plainReadPages({ pages, pageCount }: ReadPages): ReadPages {
  return { pages: pages.map(plainPage), pageCount };
}

/** The read view's pages of `tokens`, laid out in place. */
export function readPagesOf(tokens: readonly ScriptToken[]): ReadPages {
  return plainReadPages(readViewLayout(tokens));
}
