// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { groupScriptBlocks } from '../scriptModel';
import * as parse from '../parse';
import { PART_COLORS } from './highlight';
import { paginate } from './paginate';
import type { PageLayout } from './pageTypes';
import { pdfMetadata, renderScriptPdf, SIMPLIFIED_PDF_WARNING } from './pdfExport';
import { writeLayoutPdf } from './pdfWriter';
import { diskFonts } from './testing/diskFonts';
import { readPdf } from './testing/pdfReadBack';
import { titlePage } from './testing/blocks';

vi.mock('../parse', async (importOriginal) => {
  const real = await importOriginal<typeof import('../parse')>();
  return { ...real, parseScriptElements: vi.fn(real.parseScriptElements) };
});

const fonts = diskFonts();

afterEach(() => {
  vi.useRealTimers();
});

const SCRIPT = `Title: The *Long* Night
Author: Ann Lee
Author: Bo Park

INT. HALL - NIGHT

Mara waits by the door.

MARA
(quietly)
Is he coming?

BEN
No.
~Never, never, never.

MARA AND BEN
Together now.

> CUT TO:
`;

describe('writeLayoutPdf', () => {
  const layout: PageLayout = {
    pageCount: 1,
    scenePages: {},
    pages: [
      { kind: 'title', items: [{ text: 'A Title', x: 284.4, y: 516, style: 'regular', kind: 'title' }] },
      {
        kind: 'body',
        number: 1,
        items: [
          { text: 'INT. HALL', x: 108, y: 708, style: 'regular', kind: 'body', parts: ['@directions'] },
          { text: 'Bold words', x: 108, y: 696, style: 'bold', kind: 'body', parts: ['MARA'] },
          { text: 'Sung', x: 180, y: 684, style: 'italic', kind: 'body', parts: ['BEN'] },
          { text: 'Both', x: 180, y: 672.5, style: 'boldItalic', kind: 'body', parts: ['BEN', 'MARA'] },
          { text: '2.', x: 525.6, y: 744, style: 'regular', kind: 'page_number' },
        ],
      },
    ],
  };

  it('draws every item at its place in the face of its style, highlights under the text', async () => {
    const { bytes } = await writeLayoutPdf(
      layout,
      { title: 'T', creator: 'c', producer: 'p', creationDate: new Date() },
      fonts,
      ['MARA', '@directions'],
    );
    const read = await readPdf(bytes);
    expect(read.pages.map(({ width, height }) => [width, height])).toEqual([
      [612, 792],
      [612, 792],
    ]);
    const faces = { regular: 'CourierPrime-Regular', bold: 'CourierPrime-Bold', italic: 'CourierPrime-Italic', boldItalic: 'CourierPrime-BoldItalic' };
    layout.pages.forEach((page, index) => {
      const runs = read.pages[index].runs;
      expect(runs.map((run) => [run.text, run.font])).toEqual(page.items.map((item) => [item.text, faces[item.style]]));
      runs.forEach((run, i) => {
        expect(Math.abs(run.x - page.items[i].x)).toBeLessThan(0.05);
        expect(Math.abs(run.y - page.items[i].y)).toBeLessThan(0.05);
      });
      expect(read.pages[index].fontsEmbedded).toBe(true);
    });

    const body = read.pages[1];
    expect(body.rectsFirst).toBe(true);
    const rgb = (index: number) => [...PART_COLORS[index].rgb];
    // MARA was chosen first (yellow), the directions second (green); BEN alone is not chosen.
    expect(body.rects).toEqual([
      { x: 108, y: 705, width: 7.2 * 9, height: 12, rgb: rgb(1) },
      { x: 108, y: 693, width: 7.2 * 10, height: 12, rgb: rgb(0) },
      { x: 180, y: 669.5, width: 7.2 * 4, height: 12, rgb: rgb(0) },
    ].map((rect) => ({ ...rect, width: expect.closeTo(rect.width, 3) })));
    expect(read.pages[0].rects).toEqual([]);
    // Subsets: each embedded face is far smaller than its full file.
    for (const size of body.fontFileSizes) expect(size).toBeLessThan(fonts.regular.length / 2);
  });

  it('reads every character back as written, whatever bytes its code takes', async () => {
    // Over a hundred different characters, with every byte a string must escape; then a soft hyphen.
    const ascii = Array.from({ length: 94 }, (_, i) => String.fromCharCode(33 + i)).join('');
    const lines = [ascii.slice(0, 50), ascii.slice(50), 'àéîõüçñß “quoted” — … ¿¡', 'A\\B (C) \\ ) (', 'co\u00adop'];
    const items = lines.map((text, i) => ({ text, x: 108, y: 700 - 12 * i, style: 'regular' as const, kind: 'body' as const }));
    const { bytes, missing } = await writeLayoutPdf(
      { pageCount: 1, scenePages: {}, pages: [{ kind: 'body', number: 1, items }] },
      { title: 'T', creator: 'c', producer: 'p', creationDate: new Date() },
      fonts,
      [],
    );
    const runs = (await readPdf(bytes)).pages[0].runs;
    expect(runs.map((run) => run.text)).toEqual([...lines.slice(0, -1), 'coop']);
    runs.forEach((run, i) => expect(Math.abs(run.y - items[i].y)).toBeLessThan(0.05));
    expect(missing).toEqual([]);
  });

  it.each([
    ['plain text with markup characters', 'A (rough) cut \\ draft'],
    ['accents and curly quotes', 'Café “Noir” – été'],
    ['beyond the basic plane', 'Take 🎬 two'],
  ])('writes document properties in %s', async (_name, title) => {
    const created = new Date('2026-05-06T07:08:09Z');
    const { bytes } = await writeLayoutPdf(
      { pages: [], pageCount: 0, scenePages: {} },
      { title, author: title, creator: 'c', producer: 'p', creationDate: created },
      fonts,
      [],
    );
    const { info } = await readPdf(bytes);
    expect([info.Title, info.Author]).toEqual([title, title]);
    expect(String(info.CreationDate)).toContain('20260506070809');
  });

  it('writes one empty page for an empty layout', async () => {
    const { bytes } = await writeLayoutPdf(
      { pages: [], pageCount: 0, scenePages: {} },
      { title: 'T', creator: 'c', producer: 'p', creationDate: new Date() },
      fonts,
      [],
    );
    const read = await readPdf(bytes);
    expect(read.pages).toHaveLength(1);
    expect(read.pages[0].runs).toEqual([]);
  });
});

describe('pdfMetadata', () => {
  const now = new Date('2026-01-02T03:04:05Z');
  const page = titlePage({ title: 'The *Long*\nNight', authors: ['Ann Lee', 'Bo Park'] });
  it.each([
    ['no parts', page, 'file', [], { title: 'The Long Night', author: 'Ann Lee, Bo Park' }],
    [
      'two character parts',
      page,
      'file',
      ['MARA', 'BEN'],
      { title: 'The Long Night - MARA, BEN', author: 'Ann Lee, Bo Park', subject: 'MARA, BEN highlighted' },
    ],
    [
      'four parts are counted in the title but all named in the subject',
      null,
      'Draft',
      ['A', 'B', '@directions', 'D'],
      { title: 'Draft - 4 parts', subject: 'A, B, Stage directions, D highlighted' },
    ],
    [
      'the directions go by their label',
      null,
      '',
      ['@directions'],
      { title: 'Screenplay - Stage directions', subject: 'Stage directions highlighted' },
    ],
    ['an empty title page title falls back to the file', titlePage({ title: '  ' }), 'My Script', [], { title: 'My Script' }],
  ])('%s', (_name, title, fallback, parts, expected) => {
    expect(pdfMetadata(title, fallback, parts, now)).toEqual({
      creator: 'Quorvallen Writer',
      producer: 'Quorvallen',
      creationDate: now,
      ...expected,
    });
  });
});

describe('renderScriptPdf', () => {
  it('round-trips the laid-out script: text, places, pages, highlights and metadata', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-04T05:06:07Z'));
    const { bytes, warning } = await renderScriptPdf(SCRIPT, 'file name', fonts, {
      highlightParts: ['MARA', '', 'BEN', 'MARA'],
    });
    vi.useRealTimers();
    expect(warning).toBeNull();

    const layout = paginate(groupScriptBlocks(parse.parseFountainDocument(SCRIPT).tokens));
    const read = await readPdf(bytes);
    expect(read.pages).toHaveLength(layout.pages.length);
    layout.pages.forEach((page, index) => {
      const runs = read.pages[index].runs;
      expect(runs.map((run) => run.text)).toEqual(page.items.map((item) => item.text));
      runs.forEach((run, i) => {
        expect(Math.abs(run.x - page.items[i].x), run.text).toBeLessThan(0.05);
        expect(Math.abs(run.y - page.items[i].y), run.text).toBeLessThan(0.05);
      });
    });
    const body = read.pages[1];
    const texts = layout.pages[1].items;
    const highlighted = texts.filter((item) => item.parts?.some((part) => part === 'MARA' || part === 'BEN'));
    expect(body.rects).toHaveLength(highlighted.length);
    expect(body.rectsFirst).toBe(true);
    // The joint cue belongs to both; MARA was chosen first, so it is yellow.
    const joint = texts.findIndex((item) => item.text === 'MARA AND BEN');
    expect(body.rects[highlighted.indexOf(texts[joint])].rgb).toEqual([...PART_COLORS[0].rgb]);
    expect(body.runs.find((run) => run.text === 'Never, never, never.')?.font).toBe('CourierPrime-Italic');

    expect(read.info).toMatchObject({
      Title: 'The Long Night - MARA, BEN',
      Author: 'Ann Lee, Bo Park',
      Subject: 'MARA, BEN highlighted',
      Creator: 'Quorvallen Writer',
      Producer: 'Quorvallen',
    });
    expect(String(read.info.CreationDate)).toContain('20260304050607');
  });

  // Courier Prime's advance is 7.2 points at 12 points, for the Latin letters these use.
  it.each([
    ['a transition longer than the page is wide', 'INT. HALL - DAY\n\n> SMASH CUT TO THE OTHER SIDE OF THE WORLD, WHERE THE SUN IS JUST RISING OVER THE HILLS:'],
    ['an author longer than the page is wide', 'Title: Night\nAuthor: Ann Lee-Longname and Bartholomew Featherstonehaugh-Smythe and Cornelius Vanderbilt the Third\n\nINT. HALL - DAY'],
  ])('prints every word of %s on the page', async (_, script) => {
    const read = await readPdf((await renderScriptPdf(script, 'x', fonts)).bytes);
    const runs = read.pages.flatMap((page) => page.runs);
    for (const run of runs) {
      expect(run.x, run.text).toBeGreaterThanOrEqual(72);
      expect(run.x + 7.2 * run.text.length, run.text).toBeLessThanOrEqual(612 - 72 + 0.01);
    }
    const words = (text: string) => text.replace(/^(Title|Author):|^> /gm, '').split(/\s+/).filter((word) => word !== '');
    expect(runs.flatMap((run) => words(run.text))).toEqual(words(script));
  });

  it('gives an empty script one empty page titled after the file', async () => {
    const { bytes, warning } = await renderScriptPdf('', 'Untitled draft', fonts);
    const read = await readPdf(bytes);
    expect(warning).toBeNull();
    expect(read.pages).toHaveLength(1);
    expect(read.pages[0].runs).toEqual([]);
    expect(read.info.Title).toBe('Untitled draft');
    expect(read.info.Subject).toBeUndefined();
  });

  it('still exports a script that did not parse cleanly, with a warning', async () => {
    vi.mocked(parse.parseScriptElements).mockReturnValueOnce({
      tokens: [{ type: 'action', text: 'Kept anyway.' }],
      error: 'Unexpected token',
    });
    const { bytes, warning } = await renderScriptPdf('whatever', 'x', fonts);
    expect(warning).toBe(SIMPLIFIED_PDF_WARNING);
    expect((await readPdf(bytes)).pages[0].runs.map((run) => run.text)).toEqual(['Kept anyway.']);
  });
});
