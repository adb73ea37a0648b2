import { describe, expect, it } from 'vitest';
import {
  SCENE_HEADING_PATTERN,
  canStartCue,
  classifyLine,
  classifyLines,
  createLineState,
  isLoneCue,
  isPartialKeyword,
  looksLikeCue,
  stripDualMarker,
} from './classifier';
import type { LineKind } from './lineTypes';

/** Each line followed by a blank one, so no line leans on its neighbour. */
function spaced(lines: string[]): string[] {
  return lines.flatMap((line) => [line, '']);
}
function spacedKinds(kinds: LineKind[]): LineKind[] {
  return kinds.flatMap((kind): LineKind[] => [kind, 'empty']);
}

describe('classifyLines', () => {
  const cases: Array<{ name: string; lines: string[]; cursor?: number | null; kinds: LineKind[] }> = [
    {
      name: 'boneyard across lines, then a fresh speech',
      lines: ['/* a', 'still hidden', 'done */', 'MARA', 'Hi'],
      kinds: ['boneyard', 'boneyard', 'boneyard', 'character', 'dialogue'],
    },
    {
      name: 'boneyard closed on its own line, the words after it taking the line',
      lines: ['/* aside */ MARA', 'Hi.', '/* aside */', 'Under it.'],
      kinds: ['character', 'dialogue', 'boneyard', 'action'],
    },
    { name: 'a lone "/*/" closed below opens a boneyard', lines: ['/*/', 'MARA', '*/'], kinds: ['boneyard', 'boneyard', 'boneyard'] },
    { name: 'a lone "/*/" closed by nothing is text', lines: ['/*/ cut', 'MARA', 'Hi.'], kinds: ['action', 'character', 'dialogue'] },
    {
      name: 'parenthetical under action opens speech',
      lines: ['She waits.', '(beat)', 'Then goes.'],
      kinds: ['action', 'parenthetical', 'dialogue'],
    },
    { name: 'parenthetical in a speech', lines: ['ANN', '(beat)', 'Hi.', '(soft)'], kinds: ['character', 'parenthetical', 'dialogue', 'parenthetical'] },
    { name: 'forced cue', lines: ['', '@McNAB', 'Right.'], kinds: ['empty', 'character', 'dialogue'] },
    { name: 'space after @ is not forced', lines: ['', '@ MARA', 'Right.'], kinds: ['empty', 'action', 'action'] },
    { name: '@^ alone is not a cue', lines: ['', '@^', 'x'], kinds: ['empty', 'action', 'action'] },
    { name: 'forced heading after blank', lines: ['', '.hallway'], kinds: ['empty', 'scene-heading'] },
    { name: 'forced heading under action', lines: ['She runs.', '.hallway'], kinds: ['action', 'action'] },
    { name: 'an ellipsis opening a paragraph is action, as it prints', lines: ['', '...', 'Well.'], kinds: ['empty', 'action', 'action'] },
    { name: 'ellipsis alone is action', lines: ['', '...'], cursor: null, kinds: ['empty', 'action'] },
    { name: 'lone cue, cursor elsewhere', lines: ['', 'MARA'], cursor: 0, kinds: ['empty', 'action'] },
    { name: 'lone cue, cursor on it', lines: ['', 'MARA'], cursor: 1, kinds: ['empty', 'character'] },
    { name: 'two capitals with cursor', lines: ['', 'JO'], cursor: 1, kinds: ['empty', 'character'] },
    { name: 'one capital with cursor', lines: ['', 'J'], cursor: 1, kinds: ['empty', 'action'] },
    { name: 'partial keyword with cursor', lines: ['', 'INT'], cursor: 1, kinds: ['empty', 'action'] },
    { name: 'partial transition with cursor', lines: ['', 'CUT TO'], cursor: 1, kinds: ['empty', 'action'] },
    {
      name: 'cursor on the new blank line after a cue',
      lines: ['', 'MARA', ''],
      cursor: 2,
      kinds: ['empty', 'character', 'empty'],
    },
    { name: 'cue glued under action with blank after', lines: ['She waits.', 'MARA', ''], cursor: 1, kinds: ['action', 'action', 'empty'] },
    {
      name: 'cue under action with speech after stands',
      lines: ['She waits.', 'MARA', 'Hello.'],
      kinds: ['action', 'character', 'dialogue'],
    },
    { name: 'a cue that falls does not start speech', lines: ['', 'BANG', ''], kinds: ['empty', 'action', 'empty'] },
    { name: 'tab-indented cue', lines: ['', '\tMARA', 'Hi.'], kinds: ['empty', 'character', 'dialogue'] },
    { name: 'dual cue', lines: ['', 'BEN ^', 'No.'], kinds: ['empty', 'character', 'dialogue'] },
    {
      name: 'transitions and their near misses',
      lines: spaced(['FADE OUT.', 'fade in', 'FADE IN:', '> THE END <', '> BURN TO WHITE', '!CUT TO:', 'Fade To:', 'SLOW TO:']),
      kinds: spacedKinds(['transition', 'transition', 'action', 'action', 'transition', 'transition', 'action', 'transition']),
    },
    {
      name: 'headings',
      lines: spaced(['INT. HOUSE - DAY', 'int - yard', 'INT.HOUSE', 'INTERIOR HOUSE', 'EST HOUSE', 'EST. HOUSE', 'I./E. CAR']),
      kinds: spacedKinds(['scene-heading', 'scene-heading', 'action', 'action', 'action', 'scene-heading', 'scene-heading']),
    },
    {
      name: 'marks at line start',
      lines: ['~La la', '# Act one', '= Synopsis', '===', '[[note]]', '// aside', 'note: this', '!LOUD', 'Note: this'],
      kinds: ['lyrics', 'section', 'synopsis', 'synopsis', 'note', 'note', 'note', 'action', 'action'],
    },
    {
      name: 'parenthetical and lyrics win over dialogue, and the speech goes on after a lyric',
      lines: ['', 'MARA', '(softly)', 'Hush.', '~A song', 'More.'],
      kinds: ['empty', 'character', 'parenthetical', 'dialogue', 'lyrics', 'dialogue'],
    },
    { name: 'no lines', lines: [], kinds: [] },
  ];

  it.each(cases)('$name', ({ lines, cursor, kinds }) => {
    expect(classifyLines(lines, cursor ?? null)).toEqual(kinds);
  });
});

describe('classifyLine', () => {
  it('keeps an all-capitals line under action as a cue until the whole-text rule decides', () => {
    const state = createLineState();
    expect(classifyLine('She waits.', state)).toBe('action');
    expect(classifyLine('MARA', state)).toBe('character');
    expect(state.previousKind).toBe('character');
  });

  it('starts from the kind it is given', () => {
    expect(classifyLine('Hello.', createLineState('character'))).toBe('dialogue');
    expect(classifyLine('.hall', createLineState('action'))).toBe('action');
  });
});

describe('line helpers', () => {
  it.each([
    ['MARA ^', { text: 'MARA', dual: true }],
    ['MARA^  ', { text: 'MARA', dual: true }],
    ['MARA', { text: 'MARA', dual: false }],
    ['MA^RA ', { text: 'MA^RA ', dual: false }],
  ])('stripDualMarker(%j)', (text, result) => {
    expect(stripDualMarker(text)).toEqual(result);
  });

  it.each([
    ['MARA (V.O.)', true],
    ["O'BRIEN, JR.", true],
    ['BEN ^', true],
    ['^', false],
    ['', false],
    ['Mara', false],
    ['MARÍA', true],
    ['WHO?', true],
    ['$ANTAGONIST', true],
    ['МАШA', true],
    ['Маша', false],
    ['ΓΙΑΝΝΗΣ (V.O.)', true],
    ['ジョン', true],
    ['约翰', true],
    ['彼女は部屋に入る。', false],
    ['ジョン（20）が入院', true],
    ['アレクサンドル・セルゲーエヴィチ・プーシキン', false],
    ['FADE IN:', false],
    ['CUT TO BLACK.', false],
    ['2', false],
    ['...', false],
  ])('looksLikeCue(%j) is %s', (text, expected) => {
    expect(looksLikeCue(text)).toBe(expected);
  });

  it.each([
    ['I', false],
    ['IN', true],
    ['INT./', true],
    ['FADE TO BL', true],
    ['SLOW TO', true],
    ['MARA', false],
    ['int', false],
  ])('isPartialKeyword(%j) is %s', (text, expected) => {
    expect(isPartialKeyword(text)).toBe(expected);
  });

  it('isLoneCue looks at the next line', () => {
    expect(isLoneCue('  MARA ', undefined)).toBe(true);
    expect(isLoneCue('MARA', '   ')).toBe(true);
    expect(isLoneCue('MARA', 'Hi.')).toBe(false);
    expect(isLoneCue('Mara', '')).toBe(false);
    // Tabs count as spaces, as in classifyLine.
    for (const line of ['MARA\tSMITH', '\tMARA', 'MARA\t(V.O.)']) {
      expect(isLoneCue(line, ''), line).toBe(true);
      expect(classifyLine(line, createLineState()), line).toBe('character');
    }
  });

  it.each([
    ['MARA', true, true],
    ['MARA', false, false],
    ['INT', true, false],
    ['BEN ^', true, true],
    ['INT. HALL', true, false],
    ['@mara', true, true],
  ])('canStartCue(%j, %s) is %s', (line, blank, expected) => {
    expect(canStartCue(line, blank)).toBe(expected);
  });

  it('scene heading pattern', () => {
    for (const yes of ['INT. HOUSE - DAY', 'int - yard', 'INT./EXT. CAR', 'I/E CAR', 'E/I. X', 'EXT—ROAD', 'ext/int x'])
      expect(SCENE_HEADING_PATTERN.test(yes), yes).toBe(true);
    for (const no of ['INT.HOUSE', 'INTERIOR HOUSE', 'EST HOUSE', 'INT.', 'EXT', 'INTO THE NIGHT'])
      expect(SCENE_HEADING_PATTERN.test(no), no).toBe(false);
  });
});
