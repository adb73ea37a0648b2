// A screenplay's title page: a first page of a few centred lines.

import { CREDIT_LINE, DATE_OR_DRAFT, SCENE_HEADING_START } from './pdfPatterns';
import type { PdfLine, PdfTitlePage } from './pdfTypes';

export function detectTitlePage(lines: readonly PdfLine[], pageWidth: number): boolean {
  if (lines.length === 0 || lines.length > 25) return false;
  if (lines.some((line) => SCENE_HEADING_START.test(line.text))) return false;
  const centred = lines.filter((line) => Math.abs((line.x + line.right) / 2 - pageWidth / 2) <= 40).length;
  return centred >= Math.ceil(lines.length / 2);
}

function withoutQuotes(text: string): string {
  const quoted = /^"(.*)"$/s.exec(text) ?? /^\u201C(.*)\u201D$/s.exec(text);
  return quoted ? quoted[1] : text;
}

/** Texts set far apart on one baseline (a contact on the left, a date on the right) are separate entries. */
const FAR_APART = /\s{3,}/;

function entries(lines: readonly PdfLine[]): Array<{ y: number; text: string }> {
  return lines.flatMap((line) => line.text.split(FAR_APART).map((text) => ({ y: line.y, text })));
}

export function readTitlePage(lines: readonly PdfLine[], pageHeight: number): PdfTitlePage {
  const page: PdfTitlePage = { title: null, credit: null, author: null, draftDate: null, contact: [] };
  const all = entries(lines);
  const upper = all.filter((line) => line.y >= 0.28 * pageHeight).map((line) => line.text);
  const lower: string[] = [];
  for (const line of all) {
    if (line.y >= 0.28 * pageHeight) continue;
    if (page.draftDate === null && DATE_OR_DRAFT.test(line.text)) page.draftDate = line.text;
    else lower.push(line.text);
  }
  for (let i = 0; i < upper.length; i++) {
    const text = upper[i];
    if (CREDIT_LINE.test(text)) {
      page.credit = text;
      if (i + 1 < upper.length) page.author = upper[++i];
    } else if (page.title === null) page.title = withoutQuotes(text);
    else if (page.draftDate === null && DATE_OR_DRAFT.test(text)) page.draftDate = text;
    else if (page.author === null) page.author = /^by\s/i.test(text) ? text.replace(/^by\s+/i, '') : text;
    // Anything more is kept with the contact rather than lost.
    else page.contact.push(text);
  }
  page.contact.push(...lower);
  return page;
}
