import { describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { classifyLines } from '../screenplay/classifier';
import { classificationStep, lineKindAt, lineKindField } from './lineKinds';
import { LARGE_EDIT_LINES, WHOLE_TEXT_LINES } from './reclassify';

/** Every line's kind, all of them classified. */
function kinds(state: EditorState) {
  const { list, classified } = state.field(lineKindField);
  expect(classified).toBe(state.doc.lines);
  return list.toArray();
}

const VOCABULARY = [
  '', '', '', 'INT. HOUSE - DAY', 'MARA', 'BEN ^', '@McNAB', '(beat)', 'Hello there.', 'She waits.',
  '/* cut', 'still cut', 'done */', '/* inline */ MARA', 'CUT TO:', '> THE END <', '.hallway', '~la la',
  '# Act', '= summary', '[[note]]', 'J', 'INT', 'FADE OUT.', '!Forced.', '   ', 'Title: X',
  // A kept blank line: a speech or action runs on across it.
  '  ', '  ',
  // Opens a boneyard outside one and closes it inside: its kind alone does not tell which.
  '/*/ both',
  // Names and text in other alphabets; a shout that is a name only where a paragraph opens.
  'МАША', 'Маша входит.', 'ジョン', '彼女は走る。', 'BANG!',
  // A lyric carries a speech on when sung in one: its kind alone does not tell which.
  '~la la', '~la la',
  // A note runs over the lines of its paragraph to its "]]"; a stray boneyard end.
  '[[ask Ann', 'about this', 'done]]', '[[a]] [[b', '// cut', '*/',
  // A boneyard opened after a line's words; a transition whose kind waits on the cue under it.
  'She runs. /* cut', 'MARA /* old */', '> BURN TO WHITE', 'CUT TO:',
  // A cue whose boneyard runs on below it: it stands only where words follow the boneyard's end.
  'MARA /* was',
];
const FRAGMENTS = ['\n', '\n\n', 'M', 'A', ' ', '(', ')', '/*', '*/', 'INT. ', 'x', '@', '.', '~', 'Ж', 'ж', '。', '!', '[[', ']]'];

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
        const choice = next(6);
        if (choice >= 4) {
          // Typing at the cursor, as most edits are.
          const at = state.selection.main.head;
          const insert = FRAGMENTS[next(FRAGMENTS.length)];
          state = state.update({ changes: { from: at, insert }, selection: { anchor: at + insert.length } }).state;
        } else if (choice === 0) {
          state = state.update({ selection: { anchor: next(length + 1) } }).state;
        } else {
          const from = next(length + 1);
          const to = choice === 1 ? Math.min(length, from + next(12)) : from;
          const insert = choice === 3 ? '' : FRAGMENTS[next(FRAGMENTS.length)];
          const head = Math.min(from + insert.length, length - (to - from) + insert.length);
          state = state.update({ changes: { from, to, insert }, selection: { anchor: head } }).state;
        }
        const cursor = state.doc.lineAt(state.selection.main.head).number - 1;
        expect(kinds(state), `seed ${seed}, step ${step}`).toEqual(classifyLines(state.doc.toJSON(), cursor));
      }
    }
  });
});

describe('line kinds of a long text with few blank lines, through edits and steps', () => {
  it('equal classifying the whole text with the cursor line', () => {
    // Past the length classified whole after an edit, so edits leave lines to the steps; with one
    // line in forty blank, most stretches between blank lines are longer than an edit looks.
    const WORDS = VOCABULARY.filter((line) => line.trim() !== '');
    for (let seed = 1; seed <= 4; seed++) {
      const next = generator(seed);
      const lines = Array.from({ length: WHOLE_TEXT_LINES + 5_000 }, () => (next(40) === 0 ? '' : WORDS[next(WORDS.length)]));
      let state = EditorState.create({ doc: lines.join('\n'), extensions: [lineKindField] });
      for (let step = 0; step < 12; step++) {
        for (let effect = classificationStep(state); effect; effect = classificationStep(state)) state = state.update({ effects: effect }).state;
        const cursor = state.doc.lineAt(state.selection.main.head).number - 1;
        expect(kinds(state), `seed ${seed}, step ${step}`).toEqual(classifyLines(state.doc.toJSON(), cursor));
        const from = next(state.doc.length + 1);
        const to = Math.min(state.doc.length, from + (next(4) === 0 ? next(2_000) : next(12)));
        const insert = next(3) === 0 ? FRAGMENTS[next(FRAGMENTS.length)] : next(2) === 0 ? '/*/ both\n' : '';
        state = state.update({ changes: { from, to, insert }, selection: { anchor: from + insert.length } }).state;
      }
    }
  });
});

describe('line kinds after an edit in many places at once', () => {
  // As a replace-all makes: changes inside lines all over the text, now and then one that breaks or
  // joins lines, with the cursor left where it was or moved.
  it('equal classifying the whole text with the cursor line', () => {
    const words = ['', 'x', 'MARA', 'ma', '(', ')', '@', '/*', '*/', 'INT. ', ' ', '  ', '\n', '^', 'TO:'];
    for (let seed = 1; seed <= 60; seed++) {
      const next = generator(seed);
      const lines = Array.from({ length: 30 + next(60) }, () => VOCABULARY[next(VOCABULARY.length)]);
      let state = EditorState.create({ doc: lines.join('\n'), selection: { anchor: next(lines.length) }, extensions: [lineKindField] });
      for (let step = 0; step < 12; step++) {
        const { doc } = state;
        const changes: { from: number; to: number; insert: string }[] = [];
        for (let number = 1; number <= doc.lines; number++) {
          if (next(3) !== 0) continue;
          const line = doc.line(number);
          const from = line.from + next(line.length + 1);
          const to = Math.min(line.to, from + next(4));
          const insert = words[next(words.length)];
          if (insert === '\n' && next(4) !== 0) continue;
          changes.push({ from, to, insert });
        }
        const moved = next(4) === 0;
        const tr = state.update({ changes });
        const anchor = moved ? next(tr.state.doc.length + 1) : tr.state.selection.main.head;
        state = moved ? tr.state.update({ selection: { anchor } }).state : tr.state;
        const cursor = state.doc.lineAt(state.selection.main.head).number - 1;
        expect(kinds(state), `seed ${seed}, step ${step}`).toEqual(classifyLines(state.doc.toJSON(), cursor));
      }
    }
  });
});

describe('line kinds after typing inside a line', () => {
  // Each edit keeps the cursor on its line; the kinds must still follow the whole-text rules.
  it.each<[string, string, number, { from: number; to?: number; insert?: string }]>([
    ['a lone cue losing a capital', 'Action.\n\nJO\n', 11, { from: 10, to: 11 }],
    ['a lone cue gaining a capital', 'Action.\n\nJ\n', 10, { from: 10, insert: 'O' }],
    ['a cue becoming a keyword in the making', 'Action.\n\nI\n', 10, { from: 10, insert: 'N' }],
    ['dialogue turning into a parenthetical', 'MARA\nwait)\n\nAfter.', 5, { from: 5, insert: '(' }],
    ['an action line opening a boneyard', 'Go.\n\nx\nMARA\nHi.', 5, { from: 5, insert: '/*' }],
    ['a line inside a boneyard closing it', 'Go.\n/* cut\nstill\nMARA\nHi.', 14, { from: 14, insert: '*/' }],
  ])('%s', (_, text, cursor, change) => {
    let state = EditorState.create({ doc: text, selection: { anchor: cursor }, extensions: [lineKindField] });
    state.field(lineKindField);
    const head = change.from + (change.insert?.length ?? 0);
    state = state.update({ changes: change, selection: { anchor: head } }).state;
    const line = state.doc.lineAt(state.selection.main.head).number - 1;
    expect(kinds(state)).toEqual(classifyLines(state.doc.toJSON(), line));
  });
});

describe('a long text at open', () => {
  /** The kinds before the classified line must be the whole text's, whatever is still to come. */
  function expectClassifiedRight(state: EditorState, label: string) {
    const { list, classified } = state.field(lineKindField);
    expect(list.length, label).toBe(state.doc.lines);
    const cursor = state.doc.lineAt(state.selection.main.head).number - 1;
    const whole = classifyLines(state.doc.toJSON(), cursor);
    expect([...list.kinds(0, classified)], label).toEqual(whole.slice(0, classified));
  }

  const step = (state: EditorState) => {
    const effect = classificationStep(state);
    return effect ? state.update({ effects: effect }).state : state;
  };

  it('is classified from the top in steps, and edits on either side of the classified part keep it right', () => {
    for (let seed = 1; seed <= 3; seed++) {
      const next = generator(seed);
      const lines = Array.from({ length: WHOLE_TEXT_LINES + 5_000 }, () => VOCABULARY[next(VOCABULARY.length)]);
      let state = EditorState.create({ doc: lines.join('\n'), extensions: [lineKindField] });
      expect(state.field(lineKindField).classified).toBeLessThan(state.doc.lines / 4);
      expectClassifiedRight(state, `seed ${seed}, at open`);
      for (let round = 0; round < 40; round++) {
        const choice = next(4);
        if (choice === 0) {
          state = step(state);
        } else if (choice === 1) {
          state = state.update({ selection: { anchor: next(state.doc.length + 1) } }).state;
        } else {
          // Near the end of the classified part most of the time, anywhere now and then.
          const { classified } = state.field(lineKindField);
          const near = Math.max(1, Math.min(state.doc.lines, classified + next(41) - 20));
          const line = state.doc.line(next(4) === 0 ? 1 + next(state.doc.lines) : near);
          const at = line.from + next(line.length + 1);
          const insert = FRAGMENTS[next(FRAGMENTS.length)];
          const to = next(4) === 0 ? Math.min(state.doc.length, at + next(200)) : at;
          state = state.update({ changes: { from: at, to, insert }, selection: { anchor: at + insert.length } }).state;
        }
        expectClassifiedRight(state, `seed ${seed}, round ${round}`);
      }
      for (let effect = classificationStep(state); effect; effect = classificationStep(state)) state = state.update({ effects: effect }).state;
      expect(kinds(state), `seed ${seed}, all classified`).toEqual(classifyLines(state.doc.toJSON(), state.doc.lineAt(state.selection.main.head).number - 1));
    }
  });

  it('answers the kind of a line not classified yet from the blank line above it', () => {
    const scene = ['INT. HOUSE - DAY', '', 'She waits.', '', 'MARA', '(quietly)', 'Hello.', ''];
    const text = Array.from({ length: WHOLE_TEXT_LINES / scene.length + 10 }, () => scene.join('\n')).join('\n');
    const state = EditorState.create({ doc: text, extensions: [lineKindField] });
    const last = state.doc.lines - 8;
    expect(state.field(lineKindField).classified).toBeLessThan(last);
    const whole = classifyLines(state.doc.toJSON(), 0);
    for (let number = last; number < last + 8; number++) expect(lineKindAt(state, number)).toBe(whole[number - 1]);
  });
});

describe('a replace-all over a long text', () => {
  // Lines without boneyard marks, so that a boneyard the replacement opens stays open until the
  // text closes it.
  const PLAIN = ['', '', 'INT. HOUSE - DAY', 'MARA', '(beat)', 'Hello there.', 'She waits.', 'CUT TO:', '!Forced.', '# Act', '[[note]]', 'J'];
  const LINES = 3 * LARGE_EDIT_LINES;

  /** A text of `LINES` lines, with `marks` put at given lines (0-based). */
  function text(marks: Record<number, string>) {
    const next = generator(7);
    return Array.from({ length: LINES }, (_, index) => marks[index] ?? PLAIN[next(PLAIN.length)]).join('\n');
  }

  // In steps of the editor's own kind: runs of lines for as long as a step's time allows.
  const stepAll = (state: EditorState) => {
    for (let effect = classificationStep(state, 1); effect; effect = classificationStep(state, 1)) state = state.update({ effects: effect }).state;
    return state;
  };

  it.each<[string, string, RegExp, string]>([
    ['a word replaced everywhere', text({}), /She/g, 'He'],
    ['a boneyard opened near the top, closed near the end', text({ 20: 'Q', [LINES - 30]: 'Q', [LINES - 10]: 'end */' }), /^Q$/gm, '/* cut'],
    ['a boneyard opened, closed by another match', text({ 20: 'Q1', [LINES - 30]: 'Q2' }), /Q1|Q2/g, '/*'],
    ['a boneyard over most of the text taken away', text({ 20: '/* cut', [LINES - 10]: 'end */' }), /\/\* cut|Hello there\./g, 'Cut.'],
    ['lines added all over', text({}), /She waits\./g, 'She\n\nwaits.'],
    ['lines joined all over', text({}), /!Forced\.\n/g, ''],
  ])('%s: the lines in view right at once, every line after the steps as a whole classification', (_, doc, pattern, insert) => {
    let state = stepAll(EditorState.create({ doc, selection: { anchor: 5 }, extensions: [lineKindField] }));
    const changes = [...doc.matchAll(pattern)].map((match) => ({ from: match.index, to: match.index + match[0].length, insert }));
    state = state.update({ changes }).state;
    const whole = classifyLines(state.doc.toJSON(), state.doc.lineAt(state.selection.main.head).number - 1);
    const { list, classified } = state.field(lineKindField);
    expect(classified, 'the rest left to the steps').toBeLessThan(state.doc.lines);
    expect([...list.kinds(0, classified)]).toEqual(whole.slice(0, classified));
    // Lines not classified yet, as a screen would show them, far below the first change.
    for (const first of [Math.floor(state.doc.lines / 2), state.doc.lines - 40]) {
      const shown = Array.from({ length: 40 }, (_, offset) => lineKindAt(state, first + offset + 1));
      expect(shown, `lines ${first} on`).toEqual(whole.slice(first, first + 40));
    }
    expect(kinds(stepAll(state))).toEqual(whole);
  });
});
