// The scene list and the editor's gutter put each scene on the same line under the same number.
import { afterEach, describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { parseFountainDocument } from '../screenplay/parse';
import { classifyLines } from '../screenplay/classifier';
import { sceneStarts } from '../screenplay/sceneLines';
import { classificationStep, lineKindExtension, lineKindField } from './lineKinds';
import { sceneMarkers, sceneNumbersIn, screenplayLayoutExtension } from './screenplayLayout';

let view: EditorView | null = null;

afterEach(() => {
  view?.destroy();
  view = null;
});

/** [scene number, 1-based line] of every number the gutter shows. */
function gutterScenes(text: string): Array<[number, number]> {
  view = new EditorView({
    state: EditorState.create({ doc: text, extensions: [lineKindExtension(), screenplayLayoutExtension()] }),
    parent: document.body,
  });
  const shown: Array<[number, number]> = [];
  const { doc } = view.state;
  sceneMarkers(view).between(0, doc.length, (from, _to, marker) => {
    shown.push([Number(marker.label), doc.lineAt(from).number]);
  });
  return shown;
}

function listScenes(text: string): Array<[number, number]> {
  return parseFountainDocument(text).scenes.map((scene) => [scene.sceneNo, scene.lineNumber]);
}

describe('scene numbers in the gutter and the scene list', () => {
  it.each([
    ['plain headings', 'INT. A - DAY\n\nOne.\n\nEXT. B - NIGHT\n\nTwo.', [[1, 1], [2, 5]]],
    ['forced headings', 'Action.\n\n.HALLWAY\n\nMore.\n\n.hallway #12#\n\nEnd.', [[1, 3], [2, 7]]],
    ['a heading in a boneyard', 'INT. A - DAY\n\n/*\nINT. B - DAY\n\n*/\n\nINT. C - DAY\n', [[1, 1], [2, 8]]],
    ['a boneyard on a line of its own', 'INT. A - DAY\n\n/* INT. B - DAY */\n\nINT. C - DAY /* x */\n\nEXT. D - DAY', [[1, 1], [2, 5], [3, 7]]],
    ['a heading in a note', 'INT. A - DAY\n\n[[INT. B - DAY]]\n\nINT. C - DAY\n', [[1, 1], [2, 5]]],
    ['a title page', 'Title: INT. HOUSE - DAY\nAuthor: Me\n\nINT. A - DAY\n\nText.', [[1, 4]]],
    ['section and synopsis lines', '# Act One\n\nINT. A - DAY\n\n## INT. B - DAY\n\n= INT. C - DAY\n\nEXT. D - NIGHT', [[1, 3], [2, 9]]],
    ['scene numbers written in the heading', 'INT. A - DAY #1A#\n\nText.\n\nEXT. B - DAY #2#\n\nINT. C - DAY #1A#', [[1, 1], [2, 5], [3, 7]]],
    ['carriage returns', 'INT. A - DAY\r\n\r\nText.\r\n\r\nINT. B - DAY\r\n', [[1, 1], [2, 5]]],
    ['the same heading twice', 'INT. HALL - DAY\n\nx\n\nINT. HALL - DAY\n\ny', [[1, 1], [2, 5]]],
  ])('%s', (_, text, expected) => {
    expect(listScenes(text)).toEqual(expected);
    expect(gutterScenes(text)).toEqual(expected);
  });

  // The tokeniser sees fewer headings than the line classifier here; the list still puts each of
  // its scenes on a line the gutter numbers.
  it.each([
    ['a heading inside a note of several lines', 'INT. A - DAY\n\n[[\nINT. B - DAY\n]]\n\nINT. C - DAY\n'],
    ['a heading with no blank line before it', 'Some action.\nINT. A - DAY\n\nText.\n\nINT. B - DAY'],
  ])('%s', (_, text) => {
    const numbered = new Set(gutterScenes(text).map(([, line]) => line));
    for (const [, line] of listScenes(text)) expect(numbered.has(line)).toBe(true);
  });
});

describe('scene numbers on lines the steps have not reached', () => {
  const SCENE = ['INT. HOUSE - DAY', '', 'She waits.', '', 'MARA', '(beat)', 'Hello there.', '', 'EXT. YARD - NIGHT', '', 'BEN', 'What?', ''];
  const SCRIPT = Array.from({ length: 60_000 }, (_, index) => SCENE[index % SCENE.length]).join('\n');
  // A large paste at the top whose lines are certain, one with a heading right under a cue (it is
  // dialogue there, and only classifying the lines tells), and one that opens a boneyard for good.
  const CERTAIN = Array.from({ length: 12_000 }, (_, index) => SCENE[(index + 3) % SCENE.length]).join('\n') + '\n';
  const UNDER_A_CUE = `${CERTAIN}MARA\nINT. SHIP - DAY\n\n`;
  const BONEYARD = `${CERTAIN}/* cut\n`;

  const step = (state: EditorState) => {
    for (let effect = classificationStep(state); effect; effect = classificationStep(state)) state = state.update({ effects: effect }).state;
    return state;
  };
  const whole = (state: EditorState) => [...sceneStarts(classifyLines(state.doc.toJSON()))].map(({ index, sceneNo }): [number, number] => [index, sceneNo]);
  /** The numbers a screen of 60 lines from line `first` (0-based) shows. */
  const shown = (state: EditorState, first: number) =>
    sceneNumbersIn(state, [{ from: state.doc.line(first + 1).from, to: state.doc.line(Math.min(state.doc.lines, first + 60)).to }]);
  /** Looks enough for a count to reach the end of these texts, a stretch at a time. */
  const LOOKS = 5;
  const within = (numbers: [number, number][], first: number) => numbers.filter(([index]) => index >= first && index < first + 60);

  it.each([
    ['certain lines pasted at the top', CERTAIN, true],
    ['a heading under a cue pasted at the top', UNDER_A_CUE, false],
    ['a "/*" that nothing closes pasted at the top', BONEYARD, false],
  ])('%s: drawn at once only where certain, and never a wrong number', (_, paste, drawnAtOnce) => {
    let state = step(EditorState.create({ doc: SCRIPT, extensions: [lineKindField] }));
    state = state.update({ changes: { from: 0, insert: paste } }).state;
    const { classified } = state.field(lineKindField);
    expect(classified, 'the steps have lines left').toBeLessThan(state.doc.lines);
    const expected = whole(state);
    const below = Math.floor((classified + state.doc.lines) / 2);
    for (const first of [Math.max(0, classified - 30), below, state.doc.lines - 60]) {
      // Each look counts a stretch further down (the editor looks again at every step).
      let numbers = shown(state, first);
      for (let look = 1; look < LOOKS; look++) {
        for (const number of numbers) expect(expected, `lines ${first} on, look ${look}`).toContainEqual(number);
        numbers = shown(state, first);
      }
      if (drawnAtOnce) expect(numbers, `lines ${first} on`).toEqual(within(expected, first));
    }
    if (!drawnAtOnce) expect(shown(state, below)).toEqual([]);
    state = step(state);
    expect(shown(state, below)).toEqual(within(expected, below));
  });

  it('at open, far down the script before any step', () => {
    const state = EditorState.create({ doc: SCRIPT, extensions: [lineKindField] });
    expect(state.field(lineKindField).classified).toBeLessThan(1_000);
    const first = state.doc.lines - 60;
    for (let look = 1; look < LOOKS; look++) shown(state, first);
    expect(shown(state, first)).toEqual(within(whole(state), first));
  });
});
