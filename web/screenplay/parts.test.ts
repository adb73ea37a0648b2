import { describe, expect, it } from 'vitest';
import { groupScriptBlocks } from './scriptModel';
import { parseFountainDocument } from './parse';
import {
  DIRECTIONS_PART_ID,
  blockParts,
  createPartResolver,
  describeParts,
  listReadingParts,
  partLabel,
  partsFileSuffix,
  uniqueParts,
} from './parts';

const blocksOf = (text: string) => groupScriptBlocks(parseFountainDocument(text).tokens).blocks;
const summary = (text: string) => listReadingParts(blocksOf(text)).map(({ id, label, lineCount }) => [id, label, lineCount]);

describe('listReadingParts', () => {
  it.each([
    [
      'no speeches: directions only, counting headings, action and transitions',
      'INT. HALL - DAY\n\nShe waits.\n\n> THE END <\n\n# Act\n\nCUT TO:',
      [[DIRECTIONS_PART_ID, 'Stage directions', 3]],
    ],
    ['an empty script still lists the directions', '', [[DIRECTIONS_PART_ID, 'Stage directions', 0]]],
    [
      'extensions fold into one part, ordered by count then first appearance',
      'BEN\nHi.\n\nMARA (V.O.)\nOne.\n\nZED\nYo.\n\nMARA\nTwo.',
      [
        [DIRECTIONS_PART_ID, 'Stage directions', 0],
        ['MARA', 'MARA', 2],
        ['BEN', 'BEN', 1],
        ['ZED', 'ZED', 1],
      ],
    ],
    [
      'stacked extensions, with or without a space between them, name the part alone',
      "MARA (V.O.)(CONT'D)\nOne.\n\nMARA (V.O.) (CONT'D)\nTwo.\n\nMARA (O.S.)(CONT’D)\nThree.",
      [
        [DIRECTIONS_PART_ID, 'Stage directions', 0],
        ['MARA', 'MARA', 3],
      ],
    ],
    [
      'a joint cue counts for both speakers; ALL is a part of its own',
      'MARA\nA.\n\nBEN\nB.\n\nMARA AND BEN\nBoth.\n\nALL\nHey!',
      [
        [DIRECTIONS_PART_ID, 'Stage directions', 0],
        ['MARA', 'MARA', 2],
        ['BEN', 'BEN', 2],
        ['ALL', 'ALL', 1],
      ],
    ],
    [
      'a side-by-side pair counts once for each speaker',
      'Go.\n\nMARA\nHi.\n\nBEN ^\nHo.',
      [
        [DIRECTIONS_PART_ID, 'Stage directions', 1],
        ['MARA', 'MARA', 1],
        ['BEN', 'BEN', 1],
      ],
    ],
  ])('%s', (_, text, expected) => {
    expect(summary(text)).toEqual(expected);
  });
});

describe('blockParts', () => {
  it('gives both speakers of a pair, left first, and the directions for direction elements', () => {
    const blocks = blocksOf('INT. HALL - DAY\n\nBEN\nHi.\n\nMARA ^\nHo.\n\n> THE END <\n\n[[note]]');
    const resolver = createPartResolver(blocks);
    expect(blocks.map((block) => blockParts(block, resolver))).toEqual([[DIRECTIONS_PART_ID], ['BEN', 'MARA'], [], []]);
  });

  it('resolves a joint cue to its members and a speech without a cue to nothing', () => {
    const resolver = createPartResolver(blocksOf('MARA\nA.\n\nBEN\nB.'));
    const unit = (text: string | null) => ({
      character: text === null ? null : { type: 'character', text },
      characterName: '',
      extension: null,
      parts: [],
      tokens: [],
    });
    expect(resolver.ofUnit(unit('Ben & Mara'))).toEqual(['BEN', 'MARA']);
    expect(resolver.ofUnit(unit('THE CROWD'))).toEqual(['THE CROWD']);
    expect(resolver.ofUnit(unit('(O.S.)'))).toEqual([]);
    expect(resolver.ofUnit(unit(null))).toEqual([]);
  });
});

describe('naming a selection of parts', () => {
  it.each([
    [['A', 'B', 'C', 'D'], '4 parts'],
    [[DIRECTIONS_PART_ID, 'MARA'], 'Stage directions, MARA'],
    [['MARA', 'MARA', 'BEN', 'BEN', 'JO'], 'MARA, BEN, JO'],
    [[], ''],
    [null, ''],
  ])('describeParts(%j) is %j', (ids, text) => {
    expect(describeParts(ids)).toBe(text);
  });

  it.each([
    [['DR. WHO?'], ' - DR. WHO'],
    [['A/B', 'C:D'], ' - AB, CD'],
    [['??'], ''],
    [[], ''],
  ])('partsFileSuffix(%j) is %j', (ids, suffix) => {
    expect(partsFileSuffix(ids)).toBe(suffix);
  });

  it('labels and de-duplicates ids', () => {
    expect(partLabel(DIRECTIONS_PART_ID)).toBe('Stage directions');
    expect(partLabel('MARA')).toBe('MARA');
    expect(uniqueParts(['B', '', 'A', 'B'])).toEqual(['B', 'A']);
    expect(uniqueParts(undefined)).toEqual([]);
  });
});
