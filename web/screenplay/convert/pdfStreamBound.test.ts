import { zlibSync } from 'fflate';
import { describe, expect, it, vi } from 'vitest';

import { extractPdfPages } from './pdf_extract.client';
import { declaresMorePages, hasOversizedStream, scanPdf } from './pdfStreamBound';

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
/** `text` `count` times over, as bytes: made a character at a time, a hundred thousand pages took seconds. */
function repeated(text: string, count: number): Uint8Array {
  const unit = latin1(text);
  const out = new Uint8Array(unit.length * count);
  for (let i = 0; i < count; i++) out.set(unit, i * unit.length);
  return out;
}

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

  /** A PDF of `objects` (numbered from 1) with its cross-reference table and trailer, as writers end one. */
  function withTable(objects: readonly string[]): Uint8Array {
    let text = '%PDF-1.4\n';
    const offsets = objects.map((object, i) => {
      const at = text.length;
      text += `${i + 1} 0 obj\n${object}\nendobj\n`;
      return at;
    });
    const table = offsets.map((at) => `${String(at).padStart(10, '0')} 00000 n \n`).join('');
    return latin1(`${text}xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${table}trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${text.length}\n%%EOF\n`);
  }
  const catalog = '<< /Type /Catalog /Pages 2 0 R >>';
  const kids = (count: number, from: number) => Array.from({ length: count }, (_, i) => `${from + i} 0 R`).join(' ');
  const packed = (count: number) => {
    const stream = zlibSync(repeated(`${PAGE}\n`, count));
    return `<< /Type /ObjStm /N ${count} /First 0 /Length ${stream.length} /Filter /FlateDecode >>\nstream\n${String.fromCharCode(...stream)}\nendstream`;
  };

  // Read whole before its refusal, a hundred thousand pages took seconds on a busy machine.
  it.each<[string, Uint8Array, number | null]>([
    ['pages in the open, as many as the tree declares', withTable([catalog, `<< /Type /Pages /Kids [${kids(10_001, 3)}] /Count 10001 >>`, ...Array(10_001).fill(PAGE)]), 10_001],
    ['pages packed in an object stream that says how many it holds', withTable([catalog, '<< /Type /Pages /Kids [3 0 R] /Count 10001 >>', packed(10_001)]), 10_001],
    ['a tree that declares more pages than its objects could hold', withTable([catalog, '<< /Type /Pages /Kids [3 0 R] /Count 1000000000 >>', PAGE]), null],
    ['as many pages as the import takes', withTable([catalog, `<< /Type /Pages /Kids [${kids(3, 3)}] /Count 10000 >>`, PAGE, PAGE, PAGE]), null],
    ['a file without a table at its end', latin1(`%PDF-1.4\n${tree(10_001)}${pageObjects(10_001)}%%EOF\n`), null],
  ])('reads what the file declares from its end: %s', (_, bytes, declared) => {
    expect(declaresMorePages(bytes, 10_000)).toBe(declared);
  });

  /**
   * A PDF as newer writers end one: its catalog and page tree packed in an object stream with `rest`
   * after them, and a compressed table of places, its rows stored with the "up" predictor.
   */
  function withCompressedTable(tree: readonly [string, string], rest: readonly string[]): Uint8Array {
    const packedTree = `1 0 2 ${tree[0].length + 1} ${tree[0]}\n${tree[1]}`;
    const first = packedTree.indexOf('<<');
    const header = packedTree.slice(0, first);
    const body = packedTree.slice(first);
    const objects = [`<< /Type /ObjStm /N 2 /First ${header.length} /Filter /FlateDecode >>`, ...rest];
    let text = '%PDF-1.5\n';
    const offsets: number[] = [];
    const streams: string[] = [String.fromCharCode(...zlibSync(latin1(header + body)))];
    objects.forEach((object, i) => {
      offsets.push(text.length);
      text += `${i + 3} 0 obj\n${object}${i === 0 ? `\nstream\n${streams[0]}\nendstream` : ''}\nendobj\n`;
    });
    // Rows: type, place (4 bytes), index (2 bytes); objects 1 and 2 in the stream that is object 3.
    const rows = [[0, 0, 0], [2, 3, 0], [2, 3, 1], ...offsets.map((at) => [1, at, 0])];
    const raw: number[] = [];
    let previous = new Array(7).fill(0);
    for (const [type, place, index] of rows) {
      const row = [type, place >>> 24, (place >>> 16) & 255, (place >>> 8) & 255, place & 255, index >>> 8, index & 255];
      raw.push(2, ...row.map((byte, i) => (byte - previous[i]) & 255));
      previous = row;
    }
    const table = zlibSync(Uint8Array.from(raw));
    const id = rows.length;
    const at = text.length;
    text += `${id} 0 obj\n<< /Type /XRef /Size ${id + 1} /W [1 4 2] /Index [0 ${rows.length}] /Root 1 0 R /Length ${table.length} /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 7 >> >>\nstream\n`;
    text += `${String.fromCharCode(...table)}\nendstream\nendobj\nstartxref\n${at}\n%%EOF\n`;
    return latin1(text);
  }

  it.each<[string, Uint8Array, number | null]>([
    ['its pages packed in an object stream that says how many it holds', withCompressedTable([catalog, '<< /Type /Pages /Kids [4 0 R] /Count 100000 >>'], [packed(100_000)]), 100_000],
    ['a tree that declares more pages than its objects could hold', withCompressedTable([catalog, '<< /Type /Pages /Kids [4 0 R] /Count 100000 >>'], [PAGE]), null],
    ['as many pages as the import takes', withCompressedTable([catalog, '<< /Type /Pages /Kids [4 0 R] /Count 3 >>'], [PAGE, PAGE, PAGE]), null],
  ])('reads what a file with a compressed table declares: %s', (_, bytes, declared) => {
    expect(declaresMorePages(bytes, 10_000)).toBe(declared);
  });

  it('a PDF with a compressed table that declares a hundred thousand pages is refused by its declaration, unopened', async () => {
    opened.count = 0;
    const bytes = withCompressedTable([catalog, '<< /Type /Pages /Kids [4 0 R] /Count 100000 >>'], [packed(100_000)]);
    await expect(extractPdfPages(bytes)).rejects.toThrow('The PDF declares 100000 pages.');
    expect(opened.count).toBe(0);
  });

  it('a PDF that declares more pages than the import takes is refused by its declaration, unopened', async () => {
    opened.count = 0;
    const bytes = withTable([catalog, '<< /Type /Pages /Kids [3 0 R] /Count 10001 >>', packed(10_001)]);
    await expect(extractPdfPages(bytes)).rejects.toThrow('The PDF declares 10001 pages.');
    expect(opened.count).toBe(0);
  });
});
