// @vitest-environment node
import '../screenplay/pages/testing/nodeShims';
import { bench, describe } from 'vitest';
import { docxToFountain } from '../screenplay/convert/docx_import';
import { extractPdfPages } from '../screenplay/convert/pdf_extract.client';
import { pdfPagesToFountain } from '../screenplay/convert/pdf_to_fountain';
import { renderScriptPdf } from '../screenplay/pages/pdfExport';
import { diskFonts } from '../screenplay/pages/testing/diskFonts';
import { wordScript } from './convertFixture';
import { longScript } from '../screenplay/testing/longScript';

// The long script printed as a 120-page PDF, and the same script typed up as a Word document (the
// import's own page layout puts a blank line between paragraphs, so it spreads over more pages).
const script = longScript();
const pdf = (await renderScriptPdf(script, 'The Long Night', diskFonts())).bytes;
const { pages } = await extractPdfPages(pdf);
const docx = wordScript(script);
const word = docxToFountain(docx);
console.log(
  `PDF: ${pages.length} pages, ${(pdf.length / 1024).toFixed(0)} KiB; ` +
    `Word: ${word.summary?.pages} pages, ${(docx.length / 1024).toFixed(0)} KiB, read as ${word.mode} with ${word.summary?.elements.scene_heading} scenes`,
);

describe('PDF import, 120 pages', () => {
  bench(
    'extract and convert',
    async () => {
      pdfPagesToFountain((await extractPdfPages(pdf)).pages);
    },
    { iterations: 5, time: 0 },
  );
  bench('convert extracted pages only', () => {
    pdfPagesToFountain(pages);
  });
});

describe('Word import, 120 pages', () => {
  bench('unzip, read and convert', () => {
    docxToFountain(docx);
  });
});
