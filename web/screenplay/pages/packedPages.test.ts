import { describe, expect, it } from 'vitest';
import { parseFountainDocument } from '../parse';
import { readViewLayout } from '../scriptDerivation';
import { longScript } from '../testing/longScript';
import { packedPageViews, packPages, runLinesOf, unpackPages } from './packedPages';
import type { LayoutPage, PageItem } from './pageTypes';
import { plainReadPages } from './testing/readPages';

const shared = ['MARA', 'BEN'];
const run = (text: string, more: Partial<PageItem> = {}): PageItem => ({ text, x: 108.5, y: 700.25, style: 'regular', kind: 'body', ...more });

describe('pages packed into columns', () => {
  it.each<[string, LayoutPage[]]>([
    ['no pages', []],
    ['a title page without a number and an empty page', [{ kind: 'title', items: [run('Night', { kind: 'title', style: 'bold' })] }, { kind: 'body', number: 1, items: [] }]],
    [
      'every kind and style of run, lines and none, parts shared and not',
      [
        {
          kind: 'body',
          number: 7,
          items: [
            run('', { line: 0 }),
            run('MARA', { line: 3, parts: shared, style: 'boldItalic' }),
            run('Mara אמרה שלום', { line: 5, style: 'boldItalic', rightToLeft: true }),
            run('Is he coming? 😀 駅', { line: 4, parts: shared, style: 'italic' }),
            run('(MORE)', { kind: 'more', line: 4 }),
            run('7.', { kind: 'page_number', x: 522 }),
            run('12A', { kind: 'scene_number', line: 9, parts: ['BEN'] }),
          ],
        },
      ],
    ],
  ])('come back equal: %s', (_name, pages) => {
    const back = unpackPages(packPages(pages));
    expect(plainReadPages({ pages: back, pageCount: 0 })).toEqual(plainReadPages({ pages, pageCount: 0 }));
    // Alike part lists cross once.
    const withParts = back.flatMap((page) => page.items).filter((item) => item.parts?.includes('MARA'));
    expect(new Set(withParts.map((item) => item.parts)).size).toBeLessThanOrEqual(1);
    // Lines read from the columns equal the runs' own.
    back.forEach((page, index) => expect(Array.from(runLinesOf(page))).toEqual(runLinesOf(pages[index])));
  });

  it('lay out a script the same as in place, and cross as blocks of bytes and one string', () => {
    const layout = readViewLayout(parseFountainDocument(longScript(20)).tokens);
    const packed = packPages(layout.pages);
    expect(plainReadPages({ pages: unpackPages(packed), pageCount: layout.pageCount })).toEqual(plainReadPages(layout));
    expect(packedPageViews(packed).every((view) => ArrayBuffer.isView(view))).toBe(true);
    // Nothing an object a run: the parts' lists are a handful, however many runs there are.
    expect(packed.partLists.length).toBeLessThan(20);
  });
});
