// Character and entity references in XML text, decoded in one pass so a decoded "&" never starts
// another reference ("&#38;lt;" is "&lt;", not "<").

const NAMED: Readonly<Record<string, string>> = { quot: '"', apos: "'", lt: '<', gt: '>', amp: '&' };

const REFERENCE = /&(?:#x([0-9a-fA-F]+)|#([0-9]+)|(quot|apos|lt|gt|amp));/g;

/** Whether a code point is a character XML allows in a document. */
function isXmlChar(value: number): boolean {
  return (
    value === 0x9 || value === 0xa || value === 0xd ||
    (value >= 0x20 && value <= 0xd7ff) || (value >= 0xe000 && value <= 0xfffd) || (value >= 0x10000 && value <= 0x10ffff)
  );
}

const isCodePoint = (value: number) => value >= 0 && value <= 0x10ffff;

function decodeWith(text: string, allowed: (value: number) => boolean, onBad: (whole: string) => string): string {
  return text.replace(REFERENCE, (whole, hex: string | undefined, decimal: string | undefined, name: string | undefined) => {
    if (name !== undefined) return NAMED[name];
    const value = hex !== undefined ? parseInt(hex, 16) : parseInt(decimal ?? '', 10);
    return allowed(value) ? String.fromCodePoint(value) : onBad(whole);
  });
}

/** Lenient: a reference past the last code point is left as written. */
export function decodeXmlEntities(text: string): string {
  if (!text.includes('&')) return text;
  return decodeWith(text, isCodePoint, (whole) => whole);
}

/**
 * Strict, as a conforming reader must be: null when an "&" starts no reference to one of the five
 * predefined entities or to a character XML allows.
 */
export function decodeXmlText(text: string): string | null {
  if (!text.includes('&')) return text;
  let bad = false;
  const decoded = decodeWith(text, isXmlChar, (whole) => {
    bad = true;
    return whole;
  });
  if (bad) return null;
  // Every "&" of the text must have started a reference; count them against what was replaced.
  const references = text.match(REFERENCE)?.length ?? 0;
  const ampersands = text.split('&').length - 1;
  return references === ampersands ? decoded : null;
}
