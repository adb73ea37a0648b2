// How a script's text opens a title page or one of its entries: a title key and a colon; and how
// an entry's key, as the tokeniser gives it, reads again.

const TITLE_KEY = /^\s*(?:title|credit|authors?|source|notes|draft ?date|date|contact|copyright|revisions?)\s*:/i;

export function startsWithTitleKey(line: string): boolean {
  return TITLE_KEY.test(line);
}

/** An entry's key as the tokeniser gives it ("based_on") in words again ("Based on"). */
export function titleKeyLabel(key: string): string {
  const words = key.replace(/_/g, ' ').trim();
  return words.charAt(0).toUpperCase() + words.slice(1);
}
