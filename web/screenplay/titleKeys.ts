// How a script's text opens a title page or one of its entries: a title key and a colon.

const TITLE_KEY = /^\s*(?:title|credit|authors?|source|notes|draft ?date|date|contact|copyright|revisions?)\s*:/i;

export function startsWithTitleKey(line: string): boolean {
  return TITLE_KEY.test(line);
}

