// Notes and hidden text typed into a Word document as the script's own text marks them.

import type { DocxParagraph } from './docxTypes';

const count = (text: string, mark: string) => text.split(mark).length - 1;

/** The most paragraphs one typed note may run over before its brackets are taken as literal text. */
const MAX_NOTE_PARAGRAPHS = 12;

/**
 * Whether the document's note brackets and hidden-text marks pair up. Only then are they the
 * writer's marks: one left open would hide the rest of the script.
 */
export function typedMarksPair(paragraphs: readonly DocxParagraph[]): boolean {
  const text = paragraphs.map((paragraph) => paragraph.text).join('\n');
  const opened = count(text, '[[') + count(text, '/*');
  return opened > 0 && count(text, '[[') === count(text, ']]') && count(text, '/*') === count(text, '*/');
}

/**
 * A note typed over several plain paragraphs, as one paragraph of lines: laid out apart, its
 * brackets would no longer close on each other. For a document whose empty paragraphs are its
 * blank lines: as in the script's text, one ends a note, and brackets open across it are literal
 * text.
 */
export function joinTypedNotes(paragraphs: readonly DocxParagraph[]): DocxParagraph[] {
  const out: DocxParagraph[] = [];
  for (let i = 0; i < paragraphs.length; i++) {
    const paragraph = paragraphs[i];
    let open = count(paragraph.text, '[[') - count(paragraph.text, ']]');
    if (open <= 0 || paragraph.styleId !== null) {
      out.push(paragraph);
      continue;
    }
    let end = i;
    while (open > 0 && end + 1 < paragraphs.length && end + 1 - i < MAX_NOTE_PARAGRAPHS && paragraphs[end + 1].text.trim() !== '') {
      end++;
      open += count(paragraphs[end].text, '[[') - count(paragraphs[end].text, ']]');
    }
    if (open !== 0) {
      out.push(paragraph);
      continue;
    }
    const lines = paragraphs.slice(i, end + 1).map((part) => part.text);
    out.push({ ...paragraph, text: lines.join('\n'), pageBreakAfter: paragraphs[end].pageBreakAfter });
    i = end;
  }
  return out;
}
