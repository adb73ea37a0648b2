// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { groupScriptBlocks } from '../scriptModel';
import { parseScriptElements } from '../parse';
import { planFaces } from './faceChoice';
import { FaceNeeds } from './faceNeeds';
import { paginate } from './paginate';
import type { ItemStyle, LayoutPage } from './pageTypes';
import { pdfMetadata, renderScriptPdf } from './pdfExport';
import { writeLayoutPdf } from './pdfWriter';
import { diskFonts } from './testing/diskFonts';

const fonts = diskFonts();

const page = (...lines: [ItemStyle, string][]): LayoutPage => ({
  kind: 'body',
  items: lines.map(([style, text]) => ({ text, style, x: 108, y: 700, kind: 'body' })),
});

/** The plan made from the lines the needs kept, and the plan made from every page. */
async function bothPlans(pages: LayoutPage[]) {
  const needs = new FaceNeeds();
  pages.forEach(needs.add);
  return { kept: await planFaces(needs.pages(), fonts), whole: await planFaces(pages, fonts), lines: needs.pages()[0].items.length };
}

describe('FaceNeeds', () => {
  // Each row: pages whose plan depends on the order styles and letters first come in.
  it.each([
    ['plain pages, the styles in the order they come', [page(['regular', 'INT. HALL']), page(['italic', 'Sung']), page(['regular', 'Again'])]],
    ['a letter first met on a later page, in a style seen before', [page(['regular', 'Plain']), page(['regular', 'Ждёт.']), page(['regular', 'Ждёт ещё.'])]],
    ['the same letter in two styles: each style borrows it', [page(['regular', 'שלום']), page(['italic', 'Sung']), page(['italic', 'שלום'])]],
    ['letters no face has, named in the order met', [page(['regular', '𓂀 first'], ['regular', 'ᄀ then']), page(['italic', '︙ last'], ['regular', '𓂀 again'])]],
    ['a letter and its mark read as one composed letter', [page(['regular', 'e\u0301 and \u1e17'], ['regular', 'é'])]],
    ['fallback faces of several scripts, the first needed first', [page(['regular', 'नमस्ते']), page(['regular', '小明'], ['italic', 'こんにちは']), page(['regular', 'ลองดู नमस्ते'])]],
    ['no pages at all', []],
  ])('plans as every page would: %s', async (_, pages) => {
    const { kept, whole } = await bothPlans(pages);
    expect([...kept.bytes.keys()]).toEqual([...whole.bytes.keys()]);
    expect(kept.borrowed).toEqual(whole.borrowed);
    expect(kept.missing).toEqual(whole.missing);
  });

  it('keeps only the lines that bring a style or a letter', async () => {
    const pages = Array.from({ length: 50 }, (_, n) => page(['regular', `Line ${n}`], ['regular', 'Ждёт.'], ['italic', 'la la']));
    const { lines } = await bothPlans(pages);
    expect(lines).toBe(3);
  });
});

describe('the PDF drawn a page at a time', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  const SCRIPT = `Title: שלום Night
Author: Мара Бен

INT. HALL - NIGHT

A flag waves. Ждёт. 小明 and नमस्ते and 𓂀.

MARA
(quietly)
שלום, מה שלומך היום? זה ארוך מאוד וצריך לשבור אותו על פני כמה שורות.

BEN ^
Not now.

~Lyrics sung é̃ here

===

EXT. ROOF - DAY

> CUT TO:
`;

  // Made from the whole layout drawn at once, as the file was made before it was drawn page by page.
  async function fromWholeLayout(script: string, parts: string[]) {
    const blocks = groupScriptBlocks(parseScriptElements(script).tokens);
    const layout = paginate(blocks, { readingParts: parts.length > 0 });
    return (await writeLayoutPdf(layout, pdfMetadata(blocks.titlePage, 'Pilot', parts, new Date()), fonts, parts)).bytes;
  }

  it.each([
    ['letters of several alphabets, no parts', SCRIPT, []],
    ['letters of several alphabets, two parts highlighted', SCRIPT, ['MARA', 'BEN']],
    ['a long plain script', 'INT. HALL - DAY\n\n' + 'Mara waits by the door, and waits.\n\nMARA\nIs he coming?\n\n'.repeat(400), []],
    ['an empty script', '', []],
  ])('is byte for byte the file of the whole layout: %s', async (_, script, parts) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-04T05:06:07Z'));
    const paged = await renderScriptPdf(script, 'Pilot', fonts, { highlightParts: parts });
    expect(Buffer.from(paged.bytes).equals(Buffer.from(await fromWholeLayout(script, parts)))).toBe(true);
  });
});
