// Notes and hidden text typed into a Word document as the script's own text marks them.

import { normalizeParagraph, type NormalizedParagraph } from './docxLayout';
import type { DocxParagraph } from './docxTypes';

function count(text: string, mark: string): number {
  let n = 0;
  for (let at = text.indexOf(mark); at !== -1; at = text.indexOf(mark, at + mark.length)) n++;
  return n;
}

/** The most paragraphs one typed note may run over before its brackets are taken as literal text. */
const MAX_NOTE_PARAGRAPHS = 12;

/**
 * Whether the document's note brackets and hidden-text marks pair up. Only then are they the
 * writer's marks: one left open would hide the rest of the script.
 */
export function typedMarksPair(paragraphs: readonly DocxParagraph[]): boolean {
  let notes = 0;
  let hidden = 0;
  let any = false;
  for (const { text } of paragraphs) {
    if (!text.includes('[[') && !text.includes(']]') && !text.includes('/*') && !text.includes('*/')) continue;
    any = true;
    notes += count(text, '[[') - count(text, ']]');
    hidden += count(text, '/*') - count(text, '*/');
  }
  return any && notes === 0 && hidden === 0;
}

/**
 * A note typed over several plain paragraphs, as one paragraph of lines: laid out apart, its
 * brackets would no longer close on each other. For a document whose empty paragraphs are its
 * blank lines: as in the script's text, one ends a note, and brackets open across it are literal
 * text. Takes the paragraphs as read and as normalized, and gives them normalized, only the
 * joined ones read again.
 */
export function joinTypedNotes(paragraphs: readonly DocxParagraph[], normalized: readonly NormalizedParagraph[]): readonly NormalizedParagraph[] {
  const out: NormalizedParagraph[] = [];
  for (let i = 0; i < paragraphs.length; i++) {
    const paragraph = paragraphs[i];
    let open = paragraph.text.includes('[[') ? count(paragraph.text, '[[') - count(paragraph.text, ']]') : 0;
    if (open <= 0 || paragraph.styleId !== null) {
      out.push(normalized[i]);
      continue;
    }
    let end = i;
    while (open > 0 && end + 1 < paragraphs.length && end + 1 - i < MAX_NOTE_PARAGRAPHS && paragraphs[end + 1].text.trim() !== '') {
      end++;
      open += count(paragraphs[end].text, '[[') - count(paragraphs[end].text, ']]');
    }
    if (open !== 0) {
      out.push(normalized[i]);
      continue;
    }
    const lines = paragraphs.slice(i, end + 1).map((part) => part.text);
    const joined = paragraphs.slice(i, end + 1);
    const notes = joined.map((part) => part.notes ?? '').join('');
    out.push(normalizeParagraph({ ...paragraph, text: lines.join('\n'), pageBreakAfter: paragraphs[end].pageBreakAfter, ...(notes ? { notes } : {}) }));
    i = end;
  }
  return out;
}
