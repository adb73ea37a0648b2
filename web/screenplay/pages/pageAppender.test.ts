// @vitest-environment node
import { PDFDocument } from 'pdf-lib';
import { describe, expect, it, vi } from 'vitest';
import { pageAppender } from './pageAppender';
import './testing/nodeShims';
import { getDocumentProxy } from 'unpdf';

describe('pageAppender', () => {
  it('adds pages in order, in a file a reader opens with every page and its size', async () => {
    const doc = await PDFDocument.create();
    const addPage = pageAppender(doc);
    const sizes: [number, number][] = [
      [612, 792],
      [595, 842],
      [612, 792],
    ];
    sizes.forEach((size, index) => addPage(size).drawText(`page ${index + 1}`, { x: 72, y: 72 }));
    expect(doc.getPageCount()).toBe(3);

    const reader = await getDocumentProxy(await doc.save());
    expect(reader.numPages).toBe(3);
    for (const [index, [width, height]] of sizes.entries()) {
      const page = await reader.getPage(index + 1);
      expect(page.view).toEqual([0, 0, width, height]);
      const text = await page.getTextContent();
      expect(text.items.map((item) => ('str' in item ? item.str : '')).join('')).toBe(`page ${index + 1}`);
    }
  });

  it('costs as many look-ups for the 2001st page as for the 11th', async () => {
    const doc = await PDFDocument.create();
    const addPage = pageAppender(doc);
    const lookup = vi.spyOn(doc.context, 'lookup');
    const lookupsOfNextPage = () => {
      lookup.mockClear();
      addPage([612, 792]);
      return lookup.mock.calls.length;
    };
    for (let i = 0; i < 10; i += 1) addPage([612, 792]);
    const early = lookupsOfNextPage();
    for (let i = 11; i < 2000; i += 1) addPage([612, 792]);
    expect(lookupsOfNextPage()).toBe(early);
    expect(doc.getPages()).toHaveLength(2001);
  });
});
