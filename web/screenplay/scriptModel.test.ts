import { describe, expect, it } from 'vitest';
import { FountainDocument, groupScriptBlocks, normalizeFountainSource } from './scriptModel';
import type { ScriptToken } from './tokenTypes';

describe('normalizeFountainSource', () => {
  it.each([
    ['a heading followed by action gets a blank line', 'INT. HALL - DAY\nShe enters.', 'INT. HALL - DAY\n\nShe enters.'],
    ['a heading followed by a parenthetical does not', 'INT. HALL - DAY\n(later)', 'INT. HALL - DAY\n(later)'],
    ['a heading over capitals gets one too', 'INT. HALL - DAY\nMARA', 'INT. HALL - DAY\n\nMARA'],
    ['a heading over text without case gets one', 'INT. 病院 - 日\nジョンが入院。', 'INT. 病院 - 日\n\nジョンが入院。'],
    ['a heading over a cue gets one, and the cue none more', 'INT. HALL - DAY\nMARA\nHi.', 'INT. HALL - DAY\n\nMARA\nHi.'],
    ['a cue in capitals of another alphabet under text gets one', 'Маша входит.\nМАША\nПривет.', 'Маша входит.\n\nМАША\nПривет.'],
    ['a cue with an extension in lower case gets one', 'She waits.\nMARA (on phone)\nHi.', 'She waits.\n\nMARA (on phone)\nHi.'],
    ['a cue glued under action gets a blank line before it', 'She waits.\nMARA\nHello.', 'She waits.\n\nMARA\nHello.'],
    ['a heading under lower-case text gets none before it', 'She waits.\nINT. HALL', 'She waits.\nINT. HALL'],
    ['a line opening with a full stop stays in its action', 'She waits.\n...\nWell.', 'She waits.\n...\nWell.'],
    ['a last capitals line that the editor shows as action stays', 'She waits.\n...', 'She waits.\n...'],
    ['capitals the editor keeps in action stay there', 'He looks up.\nBANG!\nThe window shatters.', 'He looks up.\nBANG!\nThe window shatters.'],
    ['a capitals line the editor shows as a cue splits', 'He looks up.\nBANG\nThe window shatters.', 'He looks up.\n\nBANG\nThe window shatters.'],
    ['the title page keeps its indented capitals', 'Title:\n    THE LONG NIGHT\nAuthor: A. Writer\n\nShe waits.\nMARA\nHi.', 'Title:\n    THE LONG NIGHT\nAuthor: A. Writer\n\nShe waits.\n\nMARA\nHi.'],
    ['a title-page heading value is not a heading', 'Title: x\n\tINT. HOUSE\n\tdraft', 'Title: x\n\tINT. HOUSE\n\tdraft'],
    ['a heading the tokeniser does not know is forced', 'EXT/INT. HOUSE - DOOR\nShe waits.', '.EXT/INT. HOUSE - DOOR\n\nShe waits.'],
    ['a known heading is not forced', '\nI/E CAR - DAY\n', '\nI/E CAR - DAY\n'],
    ['a heading inside a paragraph is not forced', 'She waits.\nEXT/INT. HOUSE', 'She waits.\nEXT/INT. HOUSE'],
    ['a lyric line is left alone', 'She sings.\n~LA LA', 'She sings.\n~LA LA'],
    ['carriage returns before line feeds are dropped', 'She waits.\r\nMARA\r\nHi.', 'She waits.\n\nMARA\nHi.'],
    ['shouted dialogue stays in its speech', 'MARA\nHello.\nSTOP!', 'MARA\nHello.\nSTOP!'],
    ['shouting after a parenthetical stays too', 'MARA\n(quietly)\nNO!', 'MARA\n(quietly)\nNO!'],
    ['shouting after a forced cue stays too', '@McNAB\nWHAT?', '@McNAB\nWHAT?'],
    ['a new cue after a blank-less action paragraph still splits', 'MARA\nHi.\n\nShe leaves.\nBEN\nWait.', 'MARA\nHi.\n\nShe leaves.\n\nBEN\nWait.'],
    ['capitals the editor shows as dialogue after a parenthetical stay', 'She waits.\n(beat)\nBANG', 'She waits.\n(beat)\nBANG'],
  ])('%s', (_, text, normalized) => {
    expect(normalizeFountainSource(text)).toBe(normalized);
  });

  it('keeps shouted dialogue as dialogue once tokenised', () => {
    const tokens = new FountainDocument('She waits.\nMARA\nHello.\nSTOP!').getTokens();
    expect(tokens.filter((token) => token.type === 'dialogue').map((token) => token.text)).toEqual(['Hello.\nSTOP!']);
    expect(tokens.filter((token) => token.type === 'action').map((token) => token.text)).toEqual(['She waits.']);
  });

  it('keeps the normalised text and the tokens it gave', () => {
    const document = new FountainDocument('She waits.\nMARA\nHi.', (source) => [{ type: 'action', text: source }]);
    expect(document.source).toBe('She waits.\n\nMARA\nHi.');
    expect(document.getTokens()).toEqual([{ type: 'action', text: 'She waits.\n\nMARA\nHi.' }]);
  });
});

const t = (type: string, text?: string, extra: Partial<ScriptToken> = {}): ScriptToken =>
  text === undefined ? { type, ...extra } : { type, text, ...extra };

describe('groupScriptBlocks', () => {
  it('gives nothing for no tokens', () => {
    expect(groupScriptBlocks([])).toEqual({ titlePage: null, blocks: [] });
  });

  it('builds the title page from repeated and listed keys', () => {
    const { titlePage, blocks } = groupScriptBlocks([
      t('title', 'A', { is_title: true }),
      t('title', 'B', { is_title: true }),
      t('author', 'X', { is_title: true }),
      t('authors', 'Y\n Z \n', { is_title: true }),
      t('draft_date', '1 May', { is_title: true }),
      t('contact_info', 'Here', { is_title: true }),
      t('format', 'Feature', { is_title: true }),
      t('__proto__', 'odd key', { is_title: true }),
      t('scene_heading', 'INT. HALL'),
    ]);
    expect(titlePage).toMatchObject({
      title: 'A\nB',
      authors: ['X', 'Y', 'Z'],
      draftDate: '1 May',
      contact: 'Here',
      credit: null,
      rest: { format: 'Feature' },
    });
    expect(Object.hasOwn(titlePage!.rest, '__proto__')).toBe(true);
    expect(blocks.map((block) => block.kind)).toEqual([...Array(8).fill('title_field'), 'element']);
  });

  it('takes title-field types as title fields only before the body starts', () => {
    const { titlePage, blocks } = groupScriptBlocks([t('title', 'Early'), t('action', 'Go.'), t('title', 'Late')]);
    expect(titlePage?.title).toBe('Early');
    expect(blocks.map((block) => block.kind)).toEqual(['title_field', 'element', 'element']);
  });

  it('makes one unit per speech with the cue name and extension', () => {
    const { blocks } = groupScriptBlocks([
      t('dialogue_begin'),
      t('character', "MARA (V.O.) (CONT'D)"),
      t('parenthetical', '(softly)'),
      t('dialogue', 'Hi.'),
      t('lyrics', 'La'),
      t('dialogue_end'),
      t('character', '(V.O.)'),
      t('dialogue', 'Who?'),
    ]);
    expect(blocks).toHaveLength(2);
    const [first, second] = blocks;
    if (first.kind !== 'dialogue' || second.kind !== 'dialogue') throw new Error('expected speeches');
    expect(first.unit.characterName).toBe('MARA');
    expect(first.unit.extension).toBe("(V.O.) (CONT'D)");
    expect(first.unit.parts.map((part) => part.type)).toEqual(['parenthetical', 'dialogue', 'lyrics']);
    expect(first.unit.tokens.map((token) => token.type)).toEqual(['character', 'parenthetical', 'dialogue', 'lyrics']);
    expect(second.unit).toMatchObject({ characterName: '(V.O.)', extension: null });
  });

  it('groups a side-by-side pair into two columns', () => {
    const { blocks } = groupScriptBlocks([
      t('dual_dialogue_begin'),
      t('dialogue_begin', undefined, { dual: 'left' }),
      t('character', 'MARA'),
      t('dialogue', 'Hi.'),
      t('dialogue_end'),
      t('dialogue_begin', undefined, { dual: 'right' }),
      t('character', 'BEN ^'),
      t('dialogue', 'Ho.'),
      t('dialogue_end'),
      t('dual_dialogue_end'),
      t('action', 'After.'),
    ]);
    expect(blocks.map((block) => block.kind)).toEqual(['dual_dialogue', 'element']);
    const dual = blocks[0];
    if (dual.kind !== 'dual_dialogue') throw new Error('expected a pair');
    expect(dual.columns.map((column) => column.map((unit) => unit.characterName))).toEqual([['MARA'], ['BEN']]);
  });

  it('gives plain speeches when the second cue is missing', () => {
    const { blocks } = groupScriptBlocks([
      t('dual_dialogue_begin'),
      t('dialogue_begin', undefined, { dual: 'left' }),
      t('character', 'MARA'),
      t('dialogue', 'Hi.'),
      t('dialogue_end'),
      t('dual_dialogue_end'),
    ]);
    expect(blocks.map((block) => block.kind)).toEqual(['dialogue']);
  });

  it('ends a side-by-side group at a scene heading, which becomes an element', () => {
    const { blocks } = groupScriptBlocks([
      t('dual_dialogue_begin'),
      t('dialogue_begin', undefined, { dual: 'left' }),
      t('character', 'MARA'),
      t('dialogue', 'Hi.'),
      t('dialogue_end'),
      t('scene_heading', 'INT. HALL'),
      t('dialogue_begin', undefined, { dual: 'right' }),
      t('character', 'BEN'),
      t('dialogue', 'Ho.'),
      t('dialogue_end'),
      t('dual_dialogue_end'),
    ]);
    expect(blocks.map((block) => (block.kind === 'element' ? block.token.type : block.kind))).toEqual([
      'dialogue',
      'scene_heading',
      'dialogue',
    ]);
  });

  it('opens a speech without a cue for stray speech lines', () => {
    const { blocks } = groupScriptBlocks([t('dialogue_begin'), t('dialogue', 'Orphan.'), t('dialogue_end')]);
    expect(blocks).toEqual([
      { kind: 'dialogue', unit: { character: null, characterName: '', extension: null, parts: [t('dialogue', 'Orphan.')], tokens: [t('dialogue', 'Orphan.')] } },
    ]);
  });

  it('groups classifier tokens, which have no speech markers', () => {
    const { blocks } = groupScriptBlocks([t('character', 'MARA'), t('parenthetical', '(beat)'), t('dialogue', 'Hi.'), t('action', 'Go.')]);
    expect(blocks.map((block) => block.kind)).toEqual(['dialogue', 'element']);
  });
});
