import { afterEach, describe, expect, it, vi } from 'vitest';
import { EditorSelection, EditorState, Text, type TransactionSpec } from '@codemirror/state';
import { history, undo } from '@codemirror/commands';
import { longScript } from '../screenplay/testing/longScript';
import { countDocWords, wordCountField } from './liveFigures';
import { boneyardAfterLine, boneyardOpenAfterLines, learnPartsInSteps, wordsByParts } from './textParts';

// A script of many parts, with boneyard marks in a few places.
const SCRIPT = longScript(60)
  .split('\n')
  .map((line, at) => (at === 700 ? `/* ${line}` : at === 1400 ? `${line} */` : at === 2500 ? `  /* aside */ ${line}` : line))
  .join('\n');

/** Whether a boneyard is open after lines `from` to `to`, read one by one. */
const openAfterReading = (doc: Text, from: number, to: number, open: boolean) =>
  doc.toString().split('\n').slice(from, to).reduce((before, line) => boneyardAfterLine(line, before), open);

afterEach(() => vi.restoreAllMocks());

describe('what is known of each part of a text', () => {
  type Edit = (state: EditorState) => TransactionSpec;
  const all = (state: EditorState) => ({ from: 0, to: state.doc.length });
  it.each<[string, Edit[]]>([
    ['a key typed in the middle of a word', [(s) => ({ changes: { from: Math.floor(s.doc.length / 2), insert: 'x' } })]],
    ['select all, then cut', [(s) => ({ changes: all(s) })]],
    ['select all, then a key over it', [(s) => ({ changes: { ...all(s), insert: 'q' } })]],
    ['a paste of the script into its own middle', [(s) => ({ changes: { from: 5000, insert: s.doc } })]],
    ['a word joined to the next line', [(s) => ({ changes: { from: s.doc.line(40).to, to: s.doc.line(41).from } })]],
    ['most of the script taken away, then put back', [(s) => ({ changes: { from: 10, to: s.doc.length - 10 } }), () => ({ changes: { from: 10, insert: SCRIPT.slice(10, -10) } })]],
  ])('counts the words and finds the marks as a reading of the whole text does: %s', (_, edits) => {
    let state = EditorState.create({ doc: SCRIPT, extensions: [wordCountField] });
    for (const edit of edits) {
      state = state.update(edit(state)).state;
      expect(state.field(wordCountField)).toBe(countDocWords(state.doc));
      expect(wordsByParts(state.doc)).toBe(countDocWords(state.doc));
      for (const [from, to] of [[0, state.doc.lines], [650, 2600], [701, 1400], [1, 2], [2499, 2501], [1400, state.doc.lines]]) {
        for (const open of [false, true]) expect(boneyardOpenAfterLines(state.doc, from, to, open)).toBe(openAfterReading(state.doc, from, to, open));
      }
    }
  });

  it('reads again only a few parts when the undo of select all and cut puts the script back', async () => {
    let state = EditorState.create({ doc: longScript(400), extensions: [history(), wordCountField] });
    const words = state.field(wordCountField);
    const taken = state.doc;
    state = state.update({ changes: { from: 0, to: taken.length }, selection: EditorSelection.cursor(0), userEvent: 'delete.cut' }).state;
    // Read while the writer has not undone yet.
    let steps = 0;
    await learnPartsInSteps(taken, () => true, async () => void steps++, 0);
    expect(steps).toBeGreaterThan(10);
    const reads = vi.spyOn(Text.prototype, 'iter');
    const lineReads = vi.spyOn(Text.prototype, 'iterLines');
    undo({ state, dispatch: (tr) => (state = tr.state) });
    expect(state.doc.eq(taken)).toBe(true);
    expect(state.field(wordCountField)).toBe(words);
    expect(boneyardOpenAfterLines(state.doc, 0, state.doc.lines - 3, false)).toBe(openAfterReading(taken, 0, taken.lines - 3, false));
    expect(reads.mock.calls.length + lineReads.mock.calls.length).toBeLessThan(steps / 4);
  });
});
