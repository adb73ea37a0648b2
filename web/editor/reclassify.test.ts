import { describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { classifyLines } from '../screenplay/classifier';
import { lineKindField } from './lineKinds';

const VOCABULARY = [
  '', '', '', 'INT. HOUSE - DAY', 'MARA', 'BEN ^', '@McNAB', '(beat)', 'Hello there.', 'She waits.',
  '/* cut', 'still cut', 'done */', '/* inline */ MARA', 'CUT TO:', '> THE END <', '.hallway', '~la la',
  '# Act', '= summary', '[[note]]', 'J', 'INT', 'FADE OUT.', '!Forced.', '   ', 'Title: X',
];
const FRAGMENTS = ['\n', '\n\n', 'M', 'A', ' ', '(', ')', '/*', '*/', 'INT. ', 'x', '@', '.', '~'];

/** A small deterministic generator, so a failure repeats. */
function generator(seed: number) {
  let state = seed >>> 0;
  return (limit: number) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state % limit;
  };
}

describe('line kinds after edits and cursor moves', () => {
  it('always equal classifying the whole text with the cursor line', () => {
    for (let seed = 1; seed <= 40; seed++) {
      const next = generator(seed);
      const lines = Array.from({ length: 30 + next(40) }, () => VOCABULARY[next(VOCABULARY.length)]);
      let state = EditorState.create({ doc: lines.join('\n'), extensions: [lineKindField] });
      for (let step = 0; step < 60; step++) {
        const length = state.doc.length;
        const choice = next(4);
        if (choice === 0) {
          state = state.update({ selection: { anchor: next(length + 1) } }).state;
        } else {
          const from = next(length + 1);
          const to = choice === 1 ? Math.min(length, from + next(12)) : from;
          const insert = choice === 3 ? '' : FRAGMENTS[next(FRAGMENTS.length)];
          const head = Math.min(from + insert.length, length - (to - from) + insert.length);
          state = state.update({ changes: { from, to, insert }, selection: { anchor: head } }).state;
        }
        const cursor = state.doc.lineAt(state.selection.main.head).number - 1;
        expect(state.field(lineKindField), `seed ${seed}, step ${step}`).toEqual(classifyLines(state.doc.toJSON(), cursor));
      }
    }
  });
});
