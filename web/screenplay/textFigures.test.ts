import { describe, expect, it } from 'vitest';
import { classifyTextLines } from './preview';
import { countWords, lineKindAt, updateWordCount } from './textFigures';

const SCRIPT = [
  'INT. KITCHEN - NIGHT',
  '',
  'Rain against the window.',
  '',
  'MARA',
  '(quietly)',
  'I made the cake.',
  '',
  '/* An older beat,',
  '',
  'kept for now. */',
  '',
  'BEN',
  'Thanks.',
  '',
  'CUT TO:',
].join('\n');

const at = (needle: string) => SCRIPT.indexOf(needle);

/** Each edit: replace `length` characters at `from` with `insert`. */
const EDITS: [string, number, number, string][] = [
  ['a letter typed inside a word', at('cake') + 2, 0, 'x'],
  ['a space splitting a word', at('cake') + 2, 0, ' '],
  ['a space removed, joining two words', at(' the cake'), 1, ''],
  ['a word typed at the start', 0, 0, 'Hello '],
  ['a word typed at the end', SCRIPT.length, 0, ' THE END'],
  ['a line break making a cue of an action line', at('Rain'), 0, 'BEN\n'],
  ['the boneyard opened earlier, changing the lines after', at('Rain'), 0, '/* '],
  ['the boneyard closed off', at(' */'), 3, ''],
  ['several lines pasted', at('BEN'), 0, 'NINA\nHello there.\n\nNINA (CONT\'D)\nAgain.\n\n'],
  ['a stretch across lines deleted', at('(quietly)'), at('BEN') - at('(quietly)'), ''],
  ['everything deleted', 0, SCRIPT.length, ''],
  ['a no-break space and a tab between words', at('the window'), 1, '\u00a0\t'],
  ['text typed into an empty line', at('\n\nMARA') + 1, 0, 'EXT. ROOF - DAY'],
];

const apply = (text: string, [, from, length, insert]: (typeof EDITS)[number]) =>
  text.slice(0, from) + insert + text.slice(from + length);

const fullWordCount = (text: string) => (text.trim() ? text.trim().split(/\s+/).length : 0);
const eachLineKind = (text: string) => text.split('\n').map((_, line) => lineKindAt(text, line));

describe('figures of the text', () => {
  it.each(EDITS)('match a full count after %s', (...edit) => {
    const next = apply(SCRIPT, edit);
    const words = updateWordCount(updateWordCount(null, SCRIPT), next);
    expect(words.words).toBe(fullWordCount(next));
    expect(eachLineKind(next)).toEqual(classifyTextLines(next));
  });

  it('match a full count after a run of edits, one built on the other', () => {
    let text = SCRIPT;
    let words = updateWordCount(null, text);
    for (const edit of EDITS.slice(0, -3)) {
      text = apply(text, [edit[0], Math.min(edit[1], text.length), Math.min(edit[2], Math.max(text.length - edit[1], 0)), edit[3]]);
      words = updateWordCount(words, text);
      expect(words.words).toBe(fullWordCount(text));
      expect(eachLineKind(text)).toEqual(classifyTextLines(text));
    }
  });

  it('count words as runs between any white space', () => {
    expect([countWords(''), countWords('  \n\t'), countWords(' one  two\nthree\u2003four ')]).toEqual([0, 0, 4]);
  });
});
