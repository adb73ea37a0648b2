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

export function readTitlePage(lines: readonly PdfLine[], pageHeight: number): PdfTitlePage {
  const page: PdfTitlePage = { title: null, credit: null, author: null, draftDate: null, contact: [] };
  const upper = lines.filter((line) => line.y >= 0.28 * pageHeight).map((line) => line.text);
  for (const line of lines) {
    if (line.y >= 0.28 * pageHeight) continue;
    if (page.draftDate === null && DATE_OR_DRAFT.test(line.text)) page.draftDate = line.text;
    else page.contact.push(line.text);
  }
  for (let i = 0; i < upper.length; i++) {
    const text = upper[i];
    if (CREDIT_LINE.test(text)) {
      page.credit = text;
      if (i + 1 < upper.length) page.author = upper[++i];
    } else if (page.title === null) page.title = withoutQuotes(text);
    else if (page.draftDate === null && DATE_OR_DRAFT.test(text)) page.draftDate = text;
    else if (page.author === null) page.author = /^by\s/i.test(text) ? text.replace(/^by\s+/i, '') : text;
  }
  return page;
}
