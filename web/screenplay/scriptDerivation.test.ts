import { describe, expect, it } from 'vitest';
import { paginate } from './pages/paginate';
import { buildPageTable } from './preview';
import { deriveScript, deriveTokenFigures, parseScript } from './scriptDerivation';
import { groupScriptBlocks } from './scriptModel';
import { longScript } from './testing/longScript';
import type { PreviewLayoutFunction } from './previewTypes';

/** The page layout, not known as such: its figures are read from the whole layout it answers. */
const wholeLayout: PreviewLayoutFunction = (blocks, options) => paginate(blocks, options);

const speech = (lines: number) => Array.from({ length: lines }, (_, i) => `Line ${i + 1} of a speech that goes on.`).join('\n');

const SCRIPTS: [string, string][] = [
  ['the long script', longScript()],
  ['empty', ''],
  ['a title page only', 'Title: Only a title\nAuthor: Someone\n'],
  ['a speech split over pages, dual dialogue and forced breaks', [
    'Title: Split',
    '',
    'INT. HALL - DAY #1#',
    '',
    'MARA',
    '(quietly)',
    speech(80),
    '',
    'BEN',
    'Left.',
    '',
    'NINA ^',
    'Right, and longer than the left one by some way, so it wraps.',
    '',
    '===',
    '',
    '[[A note that is not laid out.]]',
    '',
    '/* boneyard */',
    '',
    'EXT. ROOF - NIGHT',
    '',
    '> FADE OUT.',
    '',
    '~Lyrics on their own',
    '',
    `${'Action that runs on. '.repeat(400)}`,
  ].join('\n')],
];

describe('the page figures of a derivation', () => {
  it.each(SCRIPTS)('taken a page at a time equal those of the whole layout: %s', (_name, text) => {
    const { tokens } = parseScript(text);
    const streamed = deriveTokenFigures(tokens);
    const whole = deriveTokenFigures(tokens, wholeLayout);
    expect({ ...streamed, pages: { ...streamed.pages, pageTable: Array.from(streamed.pages.pageTable) } }).toEqual({
      ...whole,
      pages: { ...whole.pages, pageTable: Array.from(whole.pages.pageTable) },
    });
    // And those of the layout the read view and the PDF take their pages from.
    const laidOut = paginate(groupScriptBlocks(tokens), { includeTitlePage: false });
    expect(streamed.pages.pageCount).toBe(laidOut.pageCount);
    expect(streamed.pages.scenePages).toEqual(laidOut.scenePages);
    expect(Array.from(streamed.pages.pageTable)).toEqual(buildPageTable(laidOut));
  });

  it('counts more than one page where a script has them', () => {
    const figures = deriveScript(SCRIPTS[3][1]);
    expect(figures.pages.pageCount).toBeGreaterThan(2);
    expect(deriveScript(longScript()).pages.pageCount).toBeGreaterThan(100);
  });
});
