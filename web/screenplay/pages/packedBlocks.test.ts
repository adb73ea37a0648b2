import { describe, expect, it } from 'vitest';
import { packTokens, PackedTokenReader, unpackTokens } from '../packedTokens';
import { parseScript } from '../scriptDerivation';
import { groupScriptBlocks } from '../scriptModel';
import { longScript } from '../testing/longScript';
import type { ScriptToken } from '../tokenTypes';
import { packedScript, partResolverOf, stretchStarts } from './packedBlocks';
import { paginate, paginateBlocksInto } from './paginate';
import type { LayoutPage } from './pageTypes';

const SCRIPTS: [string, string][] = [
  ['a long script with every element kind and a title page', longScript(12)],
  [
    'dual dialogue, a heading glued under a dual cue, forced breaks, notes and sections',
    'Title: Two Rooms\nAuthor: Ana\n\n# Act\n\nINT. HALL - DAY\n\nBOB\nHi.\n\nANN ^\nHey.\n\n.INT. STAIRS\n\nBOB\n(low)\nStill here? Still here, still here, still here, still here, still here, still here.\n\n===\n\nEXT. ROOF - NIGHT [[a note\nover two lines]]\n\n> CUT TO:\n\nINT. CAFÉ 😀 – DAY #7A#\n\nANN ^\nAlone.\n\n> THE END <',
  ],
  ['no title page, one scene', 'INT. HALL - DAY\n\nMara waits.'],
  ['no text', ''],
];

/** Hand-made tokens: a speech group left open over a heading, and a title field after the body. */
const OPEN_GROUP: ScriptToken[] = [
  { type: 'scene_heading', text: 'INT. A', scene_no: 1 },
  { type: 'dialogue_begin' },
  { type: 'character', text: 'ANN' },
  { type: 'dialogue', text: 'Hi.' },
  { type: 'scene_heading', text: 'INT. B', scene_no: 2 },
  { type: 'dialogue', text: 'Still in the group.' },
  { type: 'dialogue_end' },
  { type: 'scene_heading', text: 'INT. C', scene_no: 3 },
  { type: 'action', text: 'Late.' },
  { type: 'title', text: 'Late title', is_title: true },
  { type: 'scene_heading', text: 'INT. D', scene_no: 4 },
  { type: 'action', text: 'End.' },
] as ScriptToken[];

function pagesOf(lay: (take: (page: LayoutPage) => void) => void): LayoutPage[] {
  const pages: LayoutPage[] = [];
  lay((page) => pages.push(page));
  return pages;
}

describe('a script read from packed tokens a stretch at a time', () => {
  it.each([...SCRIPTS.map(([name, text]): [string, ScriptToken[]] => [name, parseScript(text).tokens]), ['an open speech group and a late title field', OPEN_GROUP]])(
    'gives the blocks and title page of grouping every token at once, in stretches of any size: %s',
    (_, tokens) => {
      const whole = groupScriptBlocks(tokens);
      for (const perStretch of [1, 7, 1000]) {
        const script = packedScript(packTokens(tokens), perStretch);
        expect(script.titlePage).toEqual(whole.titlePage);
        expect([...script.blocks()]).toEqual(whole.blocks);
        // Read again for the second layout: the same blocks.
        expect([...script.blocks()].length).toBe(whole.blocks.length);
      }
    },
  );

  it('starts stretches only at headings outside an open speech group and after the last title field', () => {
    expect(stretchStarts(packTokens(OPEN_GROUP), 1)).toEqual([0, 10]);
    const { tokens } = parseScript(longScript(12));
    const starts = stretchStarts(packTokens(tokens), 50);
    expect(starts.length).toBeGreaterThan(3);
    for (const start of starts.slice(1)) expect(['scene_heading', 'scene']).toContain(tokens[start].type);
  });

  it.each(SCRIPTS)('lays out the same pages as the whole parse, reading parts and all: %s', (_, text) => {
    const { tokens } = parseScript(text);
    for (const readingParts of [true, false]) {
      const script = packedScript(packTokens(tokens), 5);
      const resolver = partResolverOf(script.blocks());
      const pages = pagesOf((take) => paginateBlocksInto(script.titlePage, script.blocks(), resolver, { readingParts }, take));
      expect(pages).toEqual(paginate(groupScriptBlocks(tokens), { readingParts }).pages);
    }
  });

  it('reads tokens in stretches equal to unpacking them all', () => {
    const { tokens } = parseScript(SCRIPTS[1][1]);
    const packed = packTokens(tokens);
    const reader = new PackedTokenReader(packed);
    const read = [3, 3, 10, 11, tokens.length + 5].flatMap((end) => reader.readTo(end));
    expect(read).toStrictEqual(unpackTokens(packed));
    expect(reader.readTo(tokens.length)).toEqual([]);
  });
});
