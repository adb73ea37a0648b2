import { describe, expect, it } from 'vitest';
import {
  ageFromText,
  buildBreakdown,
  countCast,
  countWords,
  cutActionClauses,
  describeCast,
  mergeCharacterProfiles,
  normalizeCue,
  scriptStats,
} from './cast';
import type { CastMember, CharacterProfile } from './castTypes';
import type { ScriptToken } from './tokenTypes';

const cue = (text: string): ScriptToken => ({ type: 'character', text });
const cues = (...texts: string[]) => texts.map(cue);
const person = (name: string, lines = 1): CastMember => ({ name, lines, kind: 'person', members: [] });

describe('normalizeCue', () => {
  it.each([
    ['Mara (V.O.)', 'MARA'],
    ['MARA ^', 'MARA'],
    [' mara ', 'MARA'],
    ["MARA (V.O.) (CONT'D)", 'MARA'],
    ['DR.  OKAFOR', 'DR. OKAFOR'],
    // Letters whose capitals no face has stay as typed, so the sheet shows no boxes.
    ['ნინო (V.O.)', 'ნინო'],
    ['Kaʂa', 'KAʂA'],
    // Letters with their accents as marks count as the composed letters a reader sees.
    ['JOSE\u0301', 'JOS\u00c9'],
    ['(O.S.)', ''],
    ['', ''],
    [undefined, ''],
  ])('%j gives %j', (text, key) => {
    expect(normalizeCue(text)).toBe(key);
  });
});

describe('countCast', () => {
  const summary = (members: CastMember[]) => members.map((member) => [member.name, member.lines, member.kind]);

  it.each([
    ['no cues', [], []],
    [
      'a joint cue counts for each speaker who also speaks alone',
      cues('MARA', 'BEN', 'MARA & BEN', 'Ben and Mara'),
      [
        ['BEN', 3, 'person'],
        ['MARA', 3, 'person'],
      ],
    ],
    [
      'persons come before groups',
      cues('ALL', 'ALL', 'ALL', 'MARA'),
      [
        ['MARA', 1, 'person'],
        ['ALL', 3, 'group'],
      ],
    ],
    [
      'a joint cue with a silent partner is a person of its own',
      cues('MARA', 'MARA AND THE DOG'),
      [
        ['MARA', 1, 'person'],
        ['MARA AND THE DOG', 1, 'person'],
      ],
    ],
    [
      'ties are ordered by name; collective words need a word boundary',
      cues('ZOE', 'ALLISON', 'EVERYONE (O.S.)', 'ZOE (V.O.)', 'ALLISON'),
      [
        ['ALLISON', 2, 'person'],
        ['ZOE', 2, 'person'],
        ['EVERYONE', 1, 'group'],
      ],
    ],
    [
      'a name typed with a composed letter and with letter and mark is one, shown as first typed',
      cues('JOSE\u0301', 'JOS\u00c9 (V.O.)', 'Jos\u00e9', 'ZOE'),
      [
        ['JOSE\u0301', 3, 'person'],
        ['ZOE', 1, 'person'],
      ],
    ],
    [
      'a joint cue finds its speakers however either was typed',
      cues('JOS\u00c9', 'ZOE', 'JOSE\u0301 & ZOE'),
      [
        ['JOS\u00c9', 2, 'person'],
        ['ZOE', 2, 'person'],
      ],
    ],
    [
      'cues full of pattern characters neither throw nor mismatch',
      cues('WHO?', 'A+B', 'C:\\', 'WHO?', '[X]'),
      [
        ['WHO?', 2, 'person'],
        ...['A+B', 'C:\\', '[X]'].sort((a, b) => a.localeCompare(b)).map((name) => [name, 1, 'person']),
      ],
    ],
  ])('%s', (_, tokens, expected) => {
    expect(summary(countCast(tokens))).toEqual(expected);
  });

  it('skips cues without text and other tokens', () => {
    expect(countCast([{ type: 'character' }, { type: 'dialogue', text: 'MARA' }, cue('MARA')])).toEqual([person('MARA')]);
  });
});

describe('describeCast', () => {
  const described = (names: string[], lines: string[]) =>
    describeCast(names.map((name) => person(name)), lines).map(({ name, intro, age, gender }) => ({ name, intro, age, gender }));

  it.each([
    ['a parenthesised introduction', ['MARA'], ['MARA (30s, sharp) enters.'], { intro: '30s, sharp', age: '30s', gender: 'unknown' }],
    ['a bare number in parentheses', ['MARA'], ['MARA (8) hides.'], { intro: '8', age: 'child', gender: 'unknown' }],
    [
      'an introduction after a comma, action cut off',
      ['BEN'],
      ['BEN, a 34-year-old man, waits.'],
      { intro: 'a 34-year-old man', age: '30s', gender: 'male' },
    ],
    ['actions cut, description kept', ['MARA'], ['MARA, late 20s, tired, walks in.'], { intro: 'late 20s, tired', age: 'late 20s', gender: 'unknown' }],
    ['an "is" introduction', ['NINA'], ['Nina is a retired actress.'], { intro: 'a retired actress', age: undefined, gender: 'female' }],
    ['age and gender from the name', ['OLD MAN'], ['The OLD MAN sleeps.'], { intro: undefined, age: '60s+', gender: 'male' }],
    ['a reflexive decides the gender', ['SAM'], ['Sam himself opens the door.', 'Later SAM himself pours a drink.', 'Sam herself? Never.'], { intro: undefined, age: undefined, gender: 'male' }],
    ['mixed gender words decide nothing', ['ROBIN'], ['ROBIN (a woman dressed as a man) waits.'], { intro: 'a woman dressed as a man', age: undefined, gender: 'unknown' }],
    ['a name inside a longer word is no mention', ['AL'], ['ALAN (40s) waits.', 'Palace, al fresco.'], { intro: undefined, age: undefined, gender: 'unknown' }],
    ['a mark-filled name is matched literally', ['WHO?'], ['WHO? (50s) appears.', 'WHOM (20s) too.'], { intro: '50s', age: '50s', gender: 'unknown' }],
    ['a name with a plus sign', ['A+B'], ['AAB (9) waits.', 'A+B (twins) wave.'], { intro: 'twins', age: undefined, gender: 'unknown' }],
    ['a name ending in a backslash', ['C:\\'], ['C:\\ (40s) hums.'], { intro: '40s', age: '40s', gender: 'unknown' }],
    ['a combining mark continues a word', ['ANA'], ['ANA\u0301 (60s) sits.', 'Ana (30s) stands.'], { intro: '30s', age: '30s', gender: 'unknown' }],
    ['accented names match in any case', ['LÉA'], ['Léa (30s) stands.'], { intro: '30s', age: '30s', gender: 'unknown' }],
    ['a name typed with a mark matches its composed letter', ['JOSE\u0301'], ['Jos\u00e9 (40s) waits.'], { intro: '40s', age: '40s', gender: 'unknown' }],
  ])('%s', (_, names, lines, expected) => {
    expect(described(names as string[], lines as string[])[0]).toEqual({ name: (names as string[])[0], ...expected });
  });

  it('skips a comma introduction that names another character', () => {
    expect(described(['MARA', 'BEN'], ['MARA, BEN and the dog run.'])[0].intro).toBeUndefined();
  });

  it('takes reflexives only from lines that mention no one else', () => {
    const result = described(['SAM', 'JO'], ['Sam herself and Jo herself argue.', 'Sam herself waits.', 'Sam himself goes.', 'Sam himself stays.']);
    expect(result[0].gender).toBe('male');
  });

  it('leaves groups as they are', () => {
    const group: CastMember = { name: 'ALL', lines: 2, kind: 'group', members: [] };
    expect(describeCast([group], ['ALL (shouting) rise.'])).toEqual([group]);
  });
});

describe('age and clause helpers', () => {
  it.each([
    ['mid-30s', 'mid 30s'],
    ["40's", '40s'],
    ['a 100 year old sage', '100s'],
    ['a 15-year-old', 'teens'],
    ['  7 ', 'child'],
    ['elderly', '60s+'],
    ['teenage', 'teens'],
    ['a toddler', 'child'],
    ['youthful', '20s'],
    ['(0)', undefined],
    ['tall', undefined],
  ])('ageFromText(%j) is %j', (text, age) => {
    expect(ageFromText(text)).toBe(age);
  });

  it.each([
    ['late 20s, tired, walks in', 'late 20s, tired'],
    ['full of hope', 'full of hope'],
    ['sharp, grabs the bag, runs', 'sharp'],
    ['waits', ''],
  ])('cutActionClauses(%j) is %j', (text, cut) => {
    expect(cutActionClauses(text)).toBe(cut);
  });
});

describe('statistics and breakdown', () => {
  const tokens: ScriptToken[] = [
    { type: 'scene_heading', text: 'INT. HALL' },
    { type: 'action', text: 'MARA (30s) waits here.' },
    { type: 'character', text: 'MARA' },
    { type: 'dialogue', text: 'Hi   there.' },
    { type: 'action', text: '' },
    { type: 'scene_heading', text: 'EXT. YARD' },
  ];

  it('counts scenes, lines and words', () => {
    expect(scriptStats(tokens)).toEqual({ sceneCount: 2, pageCount: 1, totalLines: 2, totalWords: 6 });
    expect(scriptStats([])).toEqual({ sceneCount: 0, pageCount: 1, totalLines: 0, totalWords: 0 });
    expect(scriptStats([{ type: 'action', text: 'word '.repeat(251) }]).pageCount).toBe(2);
  });

  it('builds the breakdown with a given page count and a default title', () => {
    const breakdown = buildBreakdown(tokens, { pageCount: 7 });
    expect(breakdown.title).toBe('Unknown Title');
    expect(breakdown.stats.pageCount).toBe(7);
    expect(breakdown.characters).toEqual([{ ...person('MARA'), intro: '30s', age: '30s', gender: 'unknown' }]);
    expect(buildBreakdown([], { title: 'Night' })).toMatchObject({ title: 'Night', characters: [], stats: { pageCount: 1 } });
  });

  it.each([
    ['', 0],
    [null, 0],
    ['  one two — three 4 ', 4],
  ])('countWords(%j) is %d', (text, count) => {
    expect(countWords(text)).toBe(count);
  });
});

describe('mergeCharacterProfiles', () => {
  const breakdown = buildBreakdown([cue('MARA'), cue('BEN'), { type: 'action', text: 'BEN, a tall man, waits.' }]);
  const profile = (overrides: Partial<CharacterProfile>): CharacterProfile => ({
    cue_name: 'MARA',
    canonical_name: 'Mara Lind',
    gender: null,
    age_range: null,
    description: null,
    background: null,
    ...overrides,
  });

  it('applies a profile keyed by any form of the cue and keeps derived values for empty fields', () => {
    const merged = mergeCharacterProfiles(breakdown, [
      profile({ cue_name: 'mara (v.o.)', age_range: 'early 30s', background: 'Grew up by the sea.' }),
      profile({ cue_name: 'BEN', canonical_name: 'Ben', gender: null, description: 'A quiet giant.' }),
    ]);
    expect(merged.characters.find((member) => member.name === 'MARA')).toMatchObject({
      canonicalName: 'Mara Lind',
      age: 'early 30s',
      background: 'Grew up by the sea.',
      gender: 'unknown',
    });
    expect(merged.characters.find((member) => member.name === 'BEN')).toMatchObject({
      canonicalName: 'Ben',
      intro: 'A quiet giant.',
      gender: 'male',
    });
    expect(merged.stats).toEqual(breakdown.stats);
  });

  it('leaves characters without a profile unchanged', () => {
    expect(mergeCharacterProfiles(breakdown, [profile({ cue_name: 'NOBODY' })])).toEqual(breakdown);
  });
});
