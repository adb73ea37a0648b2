// What a Word file sets over every page from its page headers and footers: a text box or word art
// anchored there shows on each page (a watermark is made so), apart from the script's text. Its
// words are not the script's, but the writer saw them: they are named in the import's notice.

import { decodeXmlEntities } from './xmlEntities';

const BOX = /<w:txbxContent\b[^>]*>([\s\S]*?)<\/w:txbxContent>/g;
const BOX_PARAGRAPH = /<w:p\b[^>]*?(?:\/>|>([\s\S]*?)<\/w:p>)/g;
const BOX_TEXT = /<w:t(?:\s[^>]*)?>([^<]*)<\/w:t>/g;
const WORD_ART = /<v:textpath\b[^>]*?\sstring\s*=\s*"([^"]*)"/g;
// Of a choice of contents only the first shows: the fallback repeats it.
const FALLBACK = /<mc:Fallback\b[\s\S]*?<\/mc:Fallback>/g;

const oneLine = (text: string) => text.replace(/\s+/g, ' ').trim();

/** The texts of the boxes and word art in one header or footer part, in order. */
export function overPageTexts(xml: string): string[] {
  const texts: string[] = [];
  const shown = xml.replace(FALLBACK, '');
  for (const [, box] of shown.matchAll(BOX)) {
    const lines = [...box.matchAll(BOX_PARAGRAPH)].map(([, inner = '']) => [...inner.matchAll(BOX_TEXT)].map(([, text]) => decodeXmlEntities(text)).join(''));
    texts.push(oneLine(lines.join(' ')));
  }
  for (const [, words] of shown.matchAll(WORD_ART)) texts.push(oneLine(decodeXmlEntities(words)));
  return texts.filter((text) => text !== '');
}

/** The sentence naming what the headers and footers set over the pages; null when they set nothing. */
export function overPageNotice(parts: ReadonlyArray<string | null>): string | null {
  const texts = [...new Set(parts.flatMap((xml) => (xml === null ? [] : overPageTexts(xml))))];
  if (texts.length === 0) return null;
  const shown = texts.slice(0, 3).map((text) => `“${text}”`).join(', ');
  const more = texts.length > 3 ? ` and ${texts.length - 3} more` : '';
  return `Text set over the pages from their header or footer, as a watermark is (${shown}${more}), was left out.`;
}
