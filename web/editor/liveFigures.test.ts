import { describe, expect, it } from 'vitest';
import { EditorSelection, EditorState, Text, type ChangeSpec } from '@codemirror/state';
import { classifyTextLines } from '../screenplay/preview';
import { countWords } from '../screenplay/textFigures';
import { longScript } from '../screenplay/testing/longScript';
import { readLiveFigures, wordCountField, wordsAddedByCounted } from './liveFigures';
import { textInSlices } from './editorText';
import { lineKindExtension } from './lineKinds';

const SMALL = [
  'INT. HALL - DAY',
  '',
  'MARA',
  '(quietly)',
  'Where were you?',
  '',
  '/* cut this',
  'JOHN',
  'and this */',
  'JOHN',
  'Out.',
  '',
  'BOB',
  '',
  'She leaves.',
].join('\n');

/** Every match of `pattern` replaced by `insert`, in one set of changes, as a replace-all makes. */
const everywhere = (doc: Text, pattern: RegExp, insert: string): ChangeSpec[] =>
  [...doc.toString().matchAll(pattern)].map((match) => ({ from: match.index, to: match.index + match[0].length, insert }));

type Edit = [string, (doc: Text) => { changes: ChangeSpec; cursor: number }];

const at = (doc: Text, line: number, column = Infinity) => Math.min(doc.line(line).from + column, doc.line(line).to);

const EDITS: Edit[] = [
  ['a letter typed inside a word', (doc) => ({ changes: { from: at(doc, 5, 3), insert: 'x' }, cursor: at(doc, 5, 4) })],
  ['a space splitting a word', (doc) => ({ changes: { from: at(doc, 5, 2), insert: ' ' }, cursor: at(doc, 5, 3) })],
  ['a space removed, joining two words', (doc) => ({ changes: { from: at(doc, 5, 5), to: at(doc, 5, 6) }, cursor: at(doc, 5, 5) })],
  ['a line break inside a word', (doc) => ({ changes: { from: at(doc, 11, 1), insert: '\n' }, cursor: at(doc, 11, 1) + 1 })],
  ['two lines joined', (doc) => ({ changes: { from: at(doc, 4), to: doc.line(5).from }, cursor: at(doc, 4) })],
  ['a boneyard opened', (doc) => ({ changes: { from: doc.line(3).from, insert: '/* ' }, cursor: at(doc, 10) })],
  ['a boneyard closed early', (doc) => ({ changes: { from: at(doc, 7), insert: ' */' }, cursor: at(doc, 8) })],
  ['a blank line filled', (doc) => ({ changes: { from: doc.line(12).from, insert: 'more' }, cursor: at(doc, 13) })],
  ['a cue followed by a blank line', (doc) => ({ changes: { from: at(doc, 15), insert: '\n\nANNA\n' }, cursor: doc.length + 7 })],
  ['everything replaced', (doc) => ({ changes: { from: 0, to: doc.length, insert: 'New  text\n\nHERE' }, cursor: 4 })],
  ['two changes at once', (doc) => ({ changes: [{ from: 0, insert: 'a b ' }, { from: doc.length, insert: ' c d' }], cursor: 0 })],
  ['a letter replaced by spaces all over the text', (doc) => ({ changes: everywhere(doc, /e/g, ' '), cursor: 0 })],
  ['spaces removed all over the text, joining words', (doc) => ({ changes: everywhere(doc, / (?=\S)|\n(?=\n)/g, ''), cursor: 0 })],
  ['a word replaced by two all over the text', (doc) => ({ changes: everywhere(doc, /the|a/gi, 'a b'), cursor: 5 })],
  ['the cursor moved only', (doc) => ({ changes: [], cursor: at(doc, 13) })],
];

function start(text: string): EditorState {
  return EditorState.create({ doc: text, extensions: [lineKindExtension(), wordCountField] });
}

describe('the figures the editor keeps by each edit', () => {
  it.each(EDITS)('match counting the whole text again after %s', (_, edit) => {
    for (const text of [SMALL, longScript(2)]) {
      let state = start(text);
      // Several rounds, so each edit lands on figures that were themselves kept by edits.
      for (let round = 0; round < 3; round++) {
        const { changes, cursor } = edit(state.doc);
        const tr = state.update({ changes });
        state = tr.state.update({ selection: EditorSelection.cursor(Math.min(cursor, tr.state.doc.length)) }).state;
        const whole = state.doc.toString();
        const figures = readLiveFigures(state, 0);
        const line = state.doc.lineAt(state.selection.main.head);
        expect(figures).toEqual({
          chars: whole.length,
          words: countWords(whole),
          lines: whole.split('\n').length,
          line: line.number - 1,
          lineText: line.text,
          kind: classifyTextLines(whole)[line.number - 1],
          editSize: 0,
        });
      }
    }
  });

  it('gives every line the kind a pass over the whole text gives, wherever the cursor is', () => {
    const state = start(SMALL);
    const kinds = classifyTextLines(SMALL);
    for (let line = 1; line <= state.doc.lines; line++) {
      const moved = state.update({ selection: EditorSelection.cursor(state.doc.line(line).from) }).state;
      expect(readLiveFigures(moved, 0).kind, `line ${line}`).toBe(kinds[line - 1]);
    }
  });
});

/** `count` lines of words, about 40 characters each: long enough that a change over them is read a line at a time. */
const lines = (count: number, word = 'glass') => Array.from({ length: count }, (_, i) => `Rain runs down the ${word}; Ben watches ${i}.`).join('\n');
/** One line of `count` words and no line break. */
const oneLine = (count: number) => Array.from({ length: count }, (_, i) => `word${i}`).join(' ');
const LONG = lines(400);

// [what, the text before, the change's start and end in it, what it inserts]
const LONG_CHANGES: Array<[string, string, number, number, string]> = [
  ['a long paste between two words', LONG, LONG.indexOf(' down'), LONG.indexOf(' down'), ` ${lines(300, 'pane')} `],
  ['a long paste inside a word, its ends joining the word', LONG, LONG.indexOf('lass'), LONG.indexOf('lass'), `${lines(300, 'pane')}x`],
  ['a long paste starting and ending with spaces inside a word', LONG, LONG.indexOf('lass'), LONG.indexOf('lass'), ` \n${lines(300)}\n `],
  ['a long paste at the very start', LONG, 0, 0, lines(300)],
  ['a long paste at the very end, after a word', LONG, LONG.length, LONG.length, `more${lines(300)}`],
  ['a long paste over a long selection, both ends inside words', LONG, 100, LONG.length - 100, oneLine(900)],
  ['a long line with no break pasted over a word', LONG, LONG.indexOf('Rain', 500), LONG.indexOf('Rain', 500) + 4, oneLine(900)],
  ['a long stretch taken away, joining two words', LONG, LONG.indexOf('Ben', 50) + 1, LONG.indexOf('Ben', 10000) + 1, ''],
  ['a long paste of other white space', LONG, LONG.indexOf('glass'), LONG.indexOf('glass'), `\u00a0${lines(300).replaceAll(' ', '\u3000')}\u2003`],
  ['a long paste of letters outside the first plane', LONG, 7, 7, `😀${'😀 é '.repeat(2000)}😀`],
];

describe('the word count of long changes', () => {
  it.each(LONG_CHANGES)('matches counting the whole text again: %s', async (_, before, from, to, insert) => {
    const after = before.slice(0, from) + insert + before.slice(to);
    let state = start(before).update({ changes: { from, to, insert } }).state;
    expect(state.field(wordCountField)).toBe(countWords(after));
    // And taken back.
    state = state.update({ changes: { from, to: from + insert.length, insert: before.slice(from, to) } }).state;
    expect(state.field(wordCountField)).toBe(countWords(before));

    // The same, from the words counted as the pasted text was built, its slices cut at line breaks.
    const built = await textInSlices(insert, { sliceChars: 1000, pause: async () => undefined });
    expect(built.doc.toString()).toBe(insert);
    expect(countWords(before) + wordsAddedByCounted(Text.of(before.split('\n')), from, to, built.doc, built.words)).toBe(countWords(after));
  });
});

describe('the word count when most of the text goes', () => {
  const BIG = lines(20000);
  // [what, what is left of the text before, start and end of what goes, what goes in]
  const TAKEN: Array<[string, number, number, string]> = [
    ['everything taken away', 0, BIG.length, ''],
    ['everything but a word taken away', BIG.indexOf('Ben') + 3, BIG.length, ''],
    ['everything replaced by a key', 0, BIG.length, 'x'],
    ['all but the first and last lines replaced, joining words', 20, BIG.length - 20, 'mid word'],
  ];
  it.each(TAKEN)('counts what is left, never reading what went: %s', (_, from, to, insert) => {
    const state = start(BIG);
    const before = state.doc;
    // What went is never read again.
    let read = 0;
    const own = before as Text & { iterRange: Text['iterRange']; sliceString: Text['sliceString'] };
    const { iterRange, sliceString } = own;
    own.iterRange = (a, b) => ((read += Math.abs((b ?? before.length) - a)), iterRange.call(before, a, b));
    own.sliceString = (a, b, sep) => ((read += (b ?? before.length) - a), sliceString.call(before, a, b, sep));
    const after = state.update({ changes: { from, to, insert } }).state;
    const text = BIG.slice(0, from) + insert + BIG.slice(to);
    expect(after.field(wordCountField)).toBe(countWords(text));
    expect(read).toBeLessThan(BIG.length / 100);
  });
});
