import { afterEach, describe, expect, it, vi } from 'vitest';
import { history } from '@codemirror/commands';
import { search, SearchQuery, setSearchQuery } from '@codemirror/search';
import { EditorSelection, EditorState, StateEffect, Transaction } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import * as classifier from '../screenplay/classifier';
import { historyCommandsInSteps, historyInStepsExtension } from './historyInSteps';
import { holdInputExtension } from './heldInput';
import { classificationStep, lineKindField } from './lineKinds';
import { countDocWords, wordCountField } from './liveFigures';
import { replaceAllInSteps, replaceAllInStepsExtension } from './replaceAll';
import { inPlaceSpanningSearch } from './testing/inPlaceSearchWorker';
import './testing/domShims';

// Every call of the classifier, by how many lines it was handed: the work an undo piece does.
vi.mock('../screenplay/classifier', async (original) => {
  const actual = await original<typeof import('../screenplay/classifier')>();
  return { ...actual, classifyLines: vi.fn(actual.classifyLines) };
});
const classifyLines = vi.mocked(classifier.classifyLines);
const { classifyLines: wholeClassification } = await vi.importActual<typeof import('../screenplay/classifier')>('../screenplay/classifier');

let views: EditorView[] = [];
afterEach(() => {
  for (const view of views) view.destroy();
  views = [];
  document.body.replaceChildren();
  classifyLines.mockClear();
});

const cursorLine = (state: EditorState) => state.doc.lineAt(state.selection.main.head).number - 1;

/** The editor's kinds once its steps are through, and its word count, against the whole text counted and classified afresh. */
function expectFiguresOfWholeText(view: EditorView, what: string) {
  for (let effect = classificationStep(view.state); effect; effect = classificationStep(view.state)) view.dispatch({ effects: effect });
  const { state } = view;
  expect(state.field(lineKindField).list.toArray(), `${what}: line kinds`).toEqual(wholeClassification(state.doc.toJSON(), cursorLine(state)));
  expect(state.field(wordCountField), `${what}: word count`).toBe(countDocWords(state.doc));
}

/** An editor on `text` with the line kinds, word count, history and replace-all, its kinds classified whole, the cursor at `cursor`. */
function editorOn(text: string, cursor: number) {
  const commands = historyCommandsInSteps(async () => undefined);
  const view = new EditorView({
    parent: document.body.appendChild(document.createElement('div')),
    state: EditorState.create({
      doc: text,
      selection: EditorSelection.cursor(cursor),
      extensions: [history({ minDepth: 400 }), historyInStepsExtension(commands), holdInputExtension, search({ top: true }), replaceAllInStepsExtension, lineKindField, wordCountField],
    }),
  });
  views.push(view);
  const pieces = { count: 0 };
  view.dispatch({ effects: StateEffect.appendConfig.of(EditorView.updateListener.of((update) => void (update.docChanged && pieces.count++))) });
  for (let effect = classificationStep(view.state); effect; effect = classificationStep(view.state)) view.dispatch({ effects: effect });
  return { view, commands, pieces };
}

/** Undoes or redoes the step on top and waits until all its pieces are through. */
async function walk(view: EditorView, command: (view: EditorView) => boolean) {
  const before = view.state.doc;
  expect(command(view)).toBe(true);
  for (let wait = 0; wait < 1000; wait++) await new Promise((resolve) => setTimeout(resolve, 0));
  expect(view.state.doc).not.toBe(before);
}

const repeat = (scene: readonly string[], times: number) => Array.from({ length: times }, (_, n) => [...scene, `Scene ${n} ends.`, ''].join('\n')).join('\n');

const DUAL = ['INT. KITCHEN - DAY', '', 'Mara and the boy talk over each other.', '', 'MARA', 'Get the door.', '', 'BOY ^', 'Get the dog.', ''];
const BONEYARD = ['EXT. FIELD - NIGHT', '', 'The wind. OPEN the gate.', '', 'MARA', 'Where is the dog?', '', 'SHUT the barn.', ''];
const CUES = ['INT. CAR - NIGHT', '', 'The road.', '', 'MARA', '(quietly)', 'Turn the radio down.', '', 'THEO', 'No.', ''];

describe('Undo and Redo of a replace all in pieces give the figures of the whole text counted again', () => {
  // [what, text, search, replace, the cursor's line]
  it.each<[string, string, string, string, number]>([
    ['a word in dual dialogue', repeat(DUAL, 1200), 'the', 'teh', 40],
    ['cues in dual dialogue made lower case', repeat(DUAL, 1200), 'BOY ^', 'boy ^', 7],
    ['boneyards opened by the replacement', repeat(BONEYARD, 1200), 'OPEN', '/*', 100],
    ['boneyards closed by the replacement', `/* cut from here\n${repeat(BONEYARD, 1200)}`, 'SHUT', '*/', 3],
    ['boneyards opened and closed, the last left open', repeat(BONEYARD, 1200).replace(/SHUT/g, '*/ SHUT'), 'OPEN', '/*', 250],
    ['cues turned to action', repeat(CUES, 1200), 'MARA', 'Mara', 200],
    ['cues made of action, the cursor on one', repeat(CUES, 1200).replace(/THEO/g, 'Theo'), 'Theo', 'THEO', 8],
    ['words split and joined', repeat(CUES, 1200), ' the ', 'the', 0],
  ])('%s', async (what, text, query, replacement, line) => {
    const { view, commands, pieces } = editorOn(text, text.split('\n').slice(0, line).join('\n').length);
    view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: query, replace: replacement })) });
    expect(await replaceAllInSteps(view, { stepMs: Infinity, pieceChars: 2000, pause: async () => undefined, spanning: inPlaceSpanningSearch() })).toBe(true);
    expectFiguresOfWholeText(view, `${what}, replaced`);
    const replaced = view.state.doc.toString();

    classifyLines.mockClear();
    pieces.count = 0;
    await walk(view, commands.undo);
    expect(pieces.count, 'pieces undone').toBeGreaterThan(2);
    expect(view.state.doc.toString()).toBe(text);
    // Each piece takes back the figures its text had: none classifies its stretch again.
    expect(Math.max(0, ...classifyLines.mock.calls.map(([lines]) => lines.length)), 'lines an undo piece classified').toBeLessThan(100);
    expectFiguresOfWholeText(view, `${what}, undone`);

    await walk(view, commands.redo);
    expect(view.state.doc.toString()).toBe(replaced);
    expectFiguresOfWholeText(view, `${what}, redone`);
  });

  it('counts afresh when text from elsewhere came in after the replacement', async () => {
    const text = repeat(CUES, 1200);
    const { view, commands } = editorOn(text, 0);
    view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: 'MARA', replace: 'Mara' })) });
    await replaceAllInSteps(view, { stepMs: Infinity, pieceChars: 2000, pause: async () => undefined, spanning: inPlaceSpanningSearch() });
    // Not the writer's edit: the history moves its events over it, and the texts they return to differ.
    // Of the same length, so that only the text tells it apart: the heading becomes action, a word more.
    view.dispatch({ changes: { from: 0, to: 4, insert: 'in t' }, annotations: Transaction.addToHistory.of(false) });
    await walk(view, commands.undo);
    expect(view.state.doc.toString()).toBe(`in t${text.slice(4)}`);
    expectFiguresOfWholeText(view, 'undone after text from elsewhere');
    await walk(view, commands.redo);
    expectFiguresOfWholeText(view, 'redone after text from elsewhere');
  });
});
