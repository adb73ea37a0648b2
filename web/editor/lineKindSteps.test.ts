import { afterEach, describe, expect, it, vi } from 'vitest';
import { EditorState } from '@codemirror/state';
import * as classifier from '../screenplay/classifier';
import { STEP_LINES, classificationStep, lineKindAt, lineKindField } from './lineKinds';
import { plainLineKind } from './liveFigures';
import { WHOLE_TEXT_LINES } from './reclassify';
import { classifyTextLines } from '../screenplay/preview';
import type { LineKind } from '../screenplay/lineTypes';

// Every call of the classifier, by how many lines it was handed: the work an edit or a step does.
vi.mock('../screenplay/classifier', async (original) => {
  const actual = await original<typeof import('../screenplay/classifier')>();
  return { ...actual, classifyLines: vi.fn(actual.classifyLines) };
});
const classifyLines = vi.mocked(classifier.classifyLines);
const { classifyLines: wholeClassification } = await vi.importActual<typeof import('../screenplay/classifier')>('../screenplay/classifier');

/** The most lines the classifier was handed at once since the last call. */
function largestRun(): number {
  const largest = Math.max(0, ...classifyLines.mock.calls.map(([lines]) => lines.length));
  classifyLines.mockClear();
  return largest;
}

afterEach(() => classifyLines.mockClear());

// A long script without boneyard marks: only the marks a case puts in open or close one.
const SCENE = ['INT. HOUSE - DAY', '', 'She waits.', '', 'MARA', '(beat)', 'Hello there.', '', 'BEN', 'What?', ''];
const LINES = 3 * WHOLE_TEXT_LINES;
const SCRIPT = Array.from({ length: LINES }, (_, index) => SCENE[index % SCENE.length]);

const whole = (state: EditorState) => wholeClassification(state.doc.toJSON(), state.doc.lineAt(state.selection.main.head).number - 1);

/** Takes every step as the editor would without a time limit, checking that none classifies more than its lines. */
function stepAll(state: EditorState): EditorState {
  largestRun();
  for (let effect = classificationStep(state); effect; effect = classificationStep(state)) {
    expect(largestRun(), 'lines one step classifies').toBeLessThanOrEqual(STEP_LINES + 2);
    state = state.update({ effects: effect }).state;
  }
  return state;
}

/** The kinds a screen showing `count` lines from line `first` (0-based) would draw. */
function shown(state: EditorState, first: number, count = 40) {
  return Array.from({ length: count }, (_, offset) => lineKindAt(state, first + offset + 1));
}

const lineStart = (lines: readonly string[], index: number) => lines.slice(0, index).reduce((sum, line) => sum + line.length + 1, 0);

describe('an unclosed boneyard in a long script', () => {
  // Each case: the text before, made whole by the steps, and the edit; or no edit, for the text at open.
  const opened = ['/* cut', ...SCRIPT];
  const FAR = Math.floor(LINES * 0.7);
  it.each<[string, readonly string[], ((lines: readonly string[]) => { from: number; to?: number; insert?: string }) | null, number]>([
    ['opened on line 1, at open', opened, null, 0],
    ['opened by typing at the top', SCRIPT, () => ({ from: 0, insert: '/*' }), 0],
    ['opened on line 1, closed by typing far below', opened, (lines) => ({ from: lineStart(lines, FAR), insert: '*/ ' }), FAR],
    ['opened on line 1, taken away', opened, () => ({ from: 0, to: 2 }), 0],
    ['opened on line 1, typed into far below', opened, (lines) => ({ from: lineStart(lines, FAR) + 2, insert: 'x' }), FAR],
    ['closed far below, the closing mark taken away', [...opened.slice(0, FAR), 'end */', ...opened.slice(FAR)], (lines) => ({ from: lineStart(lines, FAR), to: lineStart(lines, FAR) + 6 }), FAR],
  ])('%s: the lines in view right at once, no step past its lines, all kinds at the end as a whole classification', (_, lines, edit, cursorLine) => {
    let state = EditorState.create({ doc: lines.join('\n'), selection: { anchor: lineStart(lines, cursorLine) }, extensions: [lineKindField] });
    state.field(lineKindField);
    expect(largestRun(), 'lines classified at open').toBeLessThanOrEqual(STEP_LINES);
    if (edit) {
      state = stepAll(state);
      const change = edit(lines);
      state = state.update({ changes: change, selection: { anchor: change.from + (change.insert?.length ?? 0) } }).state;
      state.field(lineKindField);
      expect(largestRun(), 'lines the edit classified').toBeLessThanOrEqual(STEP_LINES);
    }
    const expected = whole(state);
    const cursor = state.doc.lineAt(state.selection.main.head).number - 1;
    // The lines at the cursor, half way down and at the end, as the screen draws them, and the
    // cursor line's element name, before any step.
    for (const first of [Math.max(0, cursor - 20), Math.floor(state.doc.lines / 2), state.doc.lines - 40]) {
      expect(shown(state, first), `lines ${first} on`).toEqual(expected.slice(first, first + 40));
    }
    expect(plainLineKind(state, cursor), 'the element name').toBe(classifyTextLines(state.doc.toString())[cursor]);
    state = stepAll(state);
    expect(state.field(lineKindField).classified).toBe(state.doc.lines);
    expect(state.field(lineKindField).list.toArray()).toEqual(expected);
  });

  it('is classified in runs of lines by the steps that have a time to keep', () => {
    let state = stepAll(EditorState.create({ doc: SCRIPT.join('\n'), extensions: [lineKindField] }));
    state = state.update({ changes: { from: 0, insert: '/*' } }).state;
    largestRun();
    for (let effect = classificationStep(state, 1); effect; effect = classificationStep(state, 1)) {
      expect(largestRun(), 'lines one run classifies').toBeLessThanOrEqual(1_002);
      state = state.update({ effects: effect }).state;
    }
    expect(state.field(lineKindField).list.toArray()).toEqual(whole(state));
  });
});

describe('a long stretch with no blank line', () => {
  // Each text runs 60,000 lines without a blank line outside its first few: steps cannot wait for one.
  const STRETCH = 2 * WHOLE_TEXT_LINES;
  const stretch = (make: (index: number) => string) => Array.from({ length: STRETCH }, (_, index) => make(index));
  // A script pasted with single line breaks: headings, cues, parentheticals and action run together.
  const PASTED = stretch((index) => SCENE[index % SCENE.length] || 'She turns.');
  const SPEECH = ['MARA', ...stretch((index) => (index % 7 === 3 ? '(quietly)' : `Line ${index} of a long speech.`))];
  const NOTE = ['[[ a note left open', ...stretch((index) => `more of the note ${index}`)];
  const TITLE_PAGE = ['Title: The Long Night', ...stretch((index) => (index % 2 ? '    by Mara Quint' : `Draft ${index}: notes`))];
  const HEAD = SCRIPT.slice(0, 2_000);
  const CASES: [string, readonly string[], number | null][] = [
    // name, the text, and the line at which the stretch is pasted into a script made whole first (null: the text at open).
    ['pasted with single line breaks, at open', PASTED, null],
    ['pasted with single line breaks into a script', PASTED, 1_200],
    ['a speech, at open', SPEECH, null],
    ['a speech pasted into a script', SPEECH, 1_200],
    ['a note, at open', NOTE, null],
    ['a title page, at open', TITLE_PAGE, null],
  ];
  it.each(CASES)('%s: no step past its lines, all kinds at the end as a whole classification', (_, text, pasteAt) => {
    const lines = pasteAt === null ? text : HEAD;
    let state = EditorState.create({ doc: lines.join('\n'), extensions: [lineKindField] });
    state.field(lineKindField);
    expect(largestRun(), 'lines classified at open').toBeLessThanOrEqual(STEP_LINES);
    if (pasteAt !== null) {
      state = stepAll(state);
      const from = lineStart(lines, pasteAt);
      const insert = text.join('\n') + '\n';
      state = state.update({ changes: { from, insert }, selection: { anchor: from + insert.length } }).state;
      state.field(lineKindField);
      expect(largestRun(), 'lines the paste classified').toBeLessThanOrEqual(STEP_LINES + 2);
    }
    const expected = whole(state);
    const cursor = state.doc.lineAt(state.selection.main.head).number - 1;
    expect(shown(state, Math.max(0, cursor - 20)), 'the lines at the cursor').toEqual(expected.slice(Math.max(0, cursor - 20), Math.max(0, cursor - 20) + 40));
    state = stepAll(state);
    expect(state.field(lineKindField).classified).toBe(state.doc.lines);
    expect(state.field(lineKindField).list.toArray()).toEqual(expected);
    // Typing in the middle of the stretch classifies around the edit only.
    const middle = Math.floor(state.doc.lines / 2);
    const from = state.doc.line(middle + 1).from;
    for (const insert of ['\n', 'MARA\n', '/*']) {
      state = state.update({ changes: { from, insert }, selection: { anchor: from + insert.length } }).state;
      state.field(lineKindField);
      expect(largestRun(), `lines typing ${JSON.stringify(insert)} classified`).toBeLessThanOrEqual(STEP_LINES + 2);
      state = stepAll(state);
      expect(state.field(lineKindField).list.toArray(), `after typing ${JSON.stringify(insert)}`).toEqual(whole(state));
    }
  });

  it('is classified in runs of lines by the steps that have a time to keep', () => {
    let state = EditorState.create({ doc: [...HEAD, ...PASTED].join('\n'), extensions: [lineKindField] });
    expect(state.field(lineKindField).classified).toBeLessThan(HEAD.length);
    largestRun();
    for (let effect = classificationStep(state, 1); effect; effect = classificationStep(state, 1)) {
      expect(largestRun(), 'lines one run classifies').toBeLessThanOrEqual(1_002);
      state = state.update({ effects: effect }).state;
    }
    expect(state.field(lineKindField).list.toArray()).toEqual(whole(state));
  });
});

// A "/*" or "[[" is a mark only when something below closes it: an edit far from the mark that
// adds or takes away its end changes the lines from the mark on, and only those are classified.
describe('a mark closed or left open by an edit away from it', () => {
  const FAR = Math.floor(LINES * 0.7);
  const NOTE = ['She runs.', '[[ask Ann', 'about the door', 'and the key', '', 'After.'];
  const closingNote = (lines: readonly string[]) => ({ from: lineStart(lines, 4) - 1, insert: ']]' });
  const splittingNote = (lines: readonly string[]) => ({ from: lineStart(lines, 3) - 1, insert: '\n' });
  const withEnd = ['/* cut', ...SCRIPT.slice(0, FAR), 'end */', ...SCRIPT.slice(FAR)];
  const takingEnd = (lines: readonly string[]) => ({ from: lineStart(lines, FAR + 1), to: lineStart(lines, FAR + 2) - 1 });
  it.each<[string, readonly string[], (lines: readonly string[]) => { from: number; to?: number; insert?: string }, number, LineKind[], LineKind[]]>([
    ['a note closed on its paragraph\'s last line', [...NOTE, ...SCRIPT], closingNote, 1, ['action', 'action', 'action'], ['note', 'note', 'note']],
    ['a closed note split by a blank line', [...NOTE.slice(0, 3), 'and the key]]', ...NOTE.slice(4), ...SCRIPT], splittingNote, 1, ['note', 'note', 'note'], ['action', 'action', 'empty']],
    ['a boneyard\'s only end taken away far below', withEnd, takingEnd, 0, ['boneyard', 'boneyard', 'boneyard'], ['action', 'action', 'empty']],
    ['a boneyard closed by typing far below', ['/* cut', ...SCRIPT], (lines) => ({ from: lineStart(lines, FAR), insert: '*/' }), 0, ['action', 'action', 'empty'], ['boneyard', 'boneyard', 'boneyard']],
  ])('%s: the mark\'s lines change at once, all kinds as a whole classification', (_, lines, edit, first, before, after) => {
    let state = stepAll(EditorState.create({ doc: lines.join('\n'), extensions: [lineKindField] }));
    expect(shown(state, first, 3), 'before the edit').toEqual(before);
    const change = edit(lines);
    state = state.update({ changes: change, selection: { anchor: change.from + (change.insert?.length ?? 0) } }).state;
    state.field(lineKindField);
    expect(largestRun(), 'lines the edit classified').toBeLessThanOrEqual(STEP_LINES + 2);
    expect(shown(state, first, 3), 'after the edit').toEqual(after);
    state = stepAll(state);
    expect(state.field(lineKindField).list.toArray()).toEqual(whole(state));
  });
});
