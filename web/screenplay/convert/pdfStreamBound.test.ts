import { zlibSync } from 'fflate';
import { describe, expect, it, vi } from 'vitest';

import { extractPdfPages } from './pdf_extract.client';
import { hasOversizedStream, scanPdf } from './pdfStreamBound';

const opened = vi.hoisted(() => ({ count: 0 }));
vi.mock('unpdf', async (original) => {
  const real = await original<typeof import('unpdf')>();
  return {
    ...real,
    getDocumentProxy: (...args: Parameters<typeof real.getDocumentProxy>) => {
      opened.count++;
      return real.getDocumentProxy(...args);
    },
  };
});

const MiB = 2 ** 20;
const latin1 = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

/** A PDF's bytes around one stream object with `dictionary` and `data`, after a page object. */
function pdfWith(dictionary: string, data: Uint8Array): Uint8Array {
  const head = latin1(`%PDF-1.4\n1 0 obj\n<< /Type /Page >>\nendobj\n2 0 obj\n${dictionary}\nstream\n`);
  const tail = latin1('\nendstream\nendobj\n%%EOF\n');
  const bytes = new Uint8Array(head.length + data.length + tail.length);
  bytes.set(head);
  bytes.set(data, head.length);
  bytes.set(tail, head.length + data.length);
  return bytes;
}

const spaces = (size: number) => zlibSync(new Uint8Array(size).fill(32));

describe('a PDF stream inflated with a bound', () => {
  it.each([
    ['a compressed stream past the bound', `<< /Length 9 /Filter /FlateDecode >>`, spaces(2 * MiB), true],
    ['the same within the bound', `<< /Length 9 /Filter /FlateDecode >>`, spaces(MiB / 2), false],
    ['past the bound under a length kept elsewhere', `<< /Length 3 0 R /Filter [/FlateDecode] >>`, spaces(2 * MiB), true],
    ['an image past the bound', `<< /Type /XObject /Subtype /Image /Filter /FlateDecode >>`, spaces(2 * MiB), false],
    ['a stream not compressed', `<< /Length 9 >>`, new Uint8Array(2 * MiB).fill(32), false],
    ['data that is not what its filter says', `<< /Filter /FlateDecode >>`, latin1('not deflate data at all'), false],
  ])('%s', (_, dictionary, data, oversized) => {
    expect(hasOversizedStream(pdfWith(dictionary, data), MiB)).toBe(oversized);
  });
});

const PAGE = '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>';
const pageObjects = (count: number, from = 3) =>
  Array.from({ length: count }, (_, i) => `${from + i} 0 obj\n${PAGE}\nendobj\n`).join('');
const tree = (count: number) => `1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Count ${count} >>\nendobj\n`;

/** The page dictionaries packed in one compressed object stream, as newer writers store them. */
function objectStream(count: number): Uint8Array {
  const packed = zlibSync(latin1(Array(count).fill(PAGE).join('\n')));
  return pdfWith(`<< /Type /ObjStm /N ${count} /First 0 /Length ${packed.length} /Filter /FlateDecode >>`, packed);
}

describe('the pages a PDF holds, counted before the reader opens it', () => {
  it.each([
    ['pages in the open, the tree nodes aside', latin1(`%PDF-1.4\n${tree(3)}${pageObjects(3)}`), 3],
    ['a tree that claims more pages than it holds', latin1(`%PDF-1.4\n${tree(1_000_000_000)}${pageObjects(1)}`), 1],
    ['names that only begin like a page', latin1('%PDF-1.4\n<< /Type /PageLabel >> << /Type /Pages >> << /Type/Page>>'), 1],
    // Pieces of the inflated text end anywhere, inside a mark too.
    ['pages packed in a compressed object stream', objectStream(20_000), 20_000 + 1],
  ])('%s', (_, bytes, pages) => {
    expect(scanPdf(bytes).pageObjects).toBe(pages);
  });

  // Opened first, a hundred thousand pages took seconds and hundreds of megabytes before their refusal.
  it('a PDF of more pages than the import takes is refused unopened', async () => {
    opened.count = 0;
    await expect(extractPdfPages(latin1(`%PDF-1.4\n${tree(10_001)}${pageObjects(10_001)}%%EOF\n`))).rejects.toThrow(
      'The PDF holds 10001 pages.',
    );
    await expect(extractPdfPages(objectStream(10_001))).rejects.toThrow('The PDF holds 10002 pages.');
    expect(opened.count).toBe(0);
  });
});
