import { afterEach, describe, expect, it } from 'vitest';
import { defaultKeymap, history, historyKeymap, isolateHistory, undo } from '@codemirror/commands';
import { Compartment, EditorSelection, EditorState, type Transaction } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { countDocWords, wordCountField } from './liveFigures';
import { largePasteExtension, pasteInSteps, PASTE_AT_ONCE } from './largePaste';
import { joinsUndoStep, morePiecesFollow, replaceAllInStepsExtension } from './replaceAll';

const SCRIPT = ['INT. HALL - DAY', '', 'Mara waits by the door.', '', 'MARA', 'Where were you?', ''].join('\n');
/** Scenes with single line breaks, just over `chars` long. */
function pasted(chars: number): string {
  const lines: string[] = [];
  for (let n = 0, length = 0; length < chars; n++) {
    const line = [`INT. KITCHEN ${n} - NIGHT`, 'BEN', `It is scene ${n} already.`][n % 3];
    lines.push(line);
    length += line.length + 1;
  }
  return lines.join('\n');
}
/** Three pieces' worth. */
const LARGE = pasted(2 * PASTE_AT_ONCE + 1000);

const readOnly = new Compartment();
let views: EditorView[] = [];

function createView(selection: EditorSelection) {
  const transactions: Transaction[] = [];
  const view = new EditorView({
    parent: document.body.appendChild(document.createElement('div')),
    state: EditorState.create({
      doc: SCRIPT,
      selection,
      extensions: [
        history({ joinToEvent: joinsUndoStep }),
        replaceAllInStepsExtension,
        largePasteExtension,
        readOnly.of([]),
        wordCountField,
        keymap.of([...historyKeymap, ...defaultKeymap]),
        EditorState.allowMultipleSelections.of(true),
      ],
    }),
    dispatchTransactions: (trs, target) => {
      transactions.push(...trs);
      target.update(trs);
    },
  });
  views.push(view);
  return { view, transactions };
}

afterEach(() => {
  for (const view of views) view.destroy();
  views = [];
});

function paste(view: EditorView, text: string) {
  const event = new Event('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', { value: { getData: (type: string) => (type === 'text/plain' ? text : '') } });
  view.contentDOM.dispatchEvent(event);
}

/** A key as the engine gives it: typed into the text when nothing in the editor takes it. */
function press(view: EditorView, key: string, init: KeyboardEventInit = {}) {
  if (view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init })) && key.length === 1) {
    view.dispatch(view.state.update(view.state.replaceSelection(key), { userEvent: 'input.type' }));
  }
}

/** Waits task by task until `done`. */
async function until(done: () => boolean) {
  for (let task = 0; task < 1000 && !done(); task++) await new Promise((resolve) => setTimeout(resolve, 0));
  expect(done()).toBe(true);
}

const inWords = (at: number) => SCRIPT.indexOf('waits') + at;

describe('a large paste', () => {
  it.each<[string, EditorSelection, string]>([
    // [what, the selection pasted over, the text pasted]
    ['at a cursor inside a word', EditorSelection.single(inWords(2)), LARGE],
    ['over a selection', EditorSelection.single(inWords(0), inWords(9)), LARGE],
    ['over a selection made backwards', EditorSelection.single(inWords(9), inWords(0)), LARGE],
    ['with Windows line breaks', EditorSelection.single(SCRIPT.length), LARGE.replaceAll('\n', '\r\n')],
  ])('comes in whole %s after its task, as one undo step, the cursor after it', async (_, selection, text) => {
    const { view, transactions } = createView(selection);
    const { from, to } = selection.main;
    paste(view, text);
    // Not in the paste's task: its text is built in steps.
    expect(view.state.doc.toString()).toBe(SCRIPT);
    await until(() => view.state.doc.length === SCRIPT.length - (to - from) + text.replaceAll('\r\n', '\n').length);
    const expected = SCRIPT.slice(0, from) + text.replaceAll('\r\n', '\n') + SCRIPT.slice(to);
    expect(view.state.doc.toString()).toBe(expected);
    expect(view.state.selection.main.head).toBe(expected.length - (SCRIPT.length - to));
    // In pieces, the first a paste, each but the last telling that more follow.
    const pieces = transactions.filter((tr) => tr.docChanged);
    expect(pieces.map((tr) => [tr.isUserEvent('input.paste'), morePiecesFollow({ transactions: [tr] })])).toEqual([
      [true, true],
      [false, true],
      [false, false],
    ]);
    expect(view.state.field(wordCountField)).toBe(countDocWords(view.state.doc));
    undo(view);
    expect(view.state.doc.toString()).toBe(SCRIPT);
  });

  it('holds keys typed while its text is built, and types them after it as an undo step of their own', async () => {
    const { view } = createView(EditorSelection.single(SCRIPT.length));
    paste(view, LARGE);
    for (const key of ['x', 'y', 'ArrowLeft', 'z']) press(view, key);
    expect(view.state.doc.toString()).toBe(SCRIPT);
    await until(() => view.state.doc.length === SCRIPT.length + LARGE.length + 3);
    const withPaste = SCRIPT + LARGE;
    expect(view.state.doc.toString()).toBe(`${withPaste}xzy`);
    for (const text of [`${withPaste}xy`, withPaste, SCRIPT]) {
      undo(view);
      expect(view.state.doc.toString()).toBe(text);
    }
  });

  /** Runs `act` once, before the second piece. */
  const beforeSecondPiece = (view: EditorView, act: (view: EditorView) => void) => {
    let pieces = 0;
    return { pause: async () => undefined, piecePause: async () => void (pieces++ === 0 && act(view)) };
  };

  it.each<[string, (view: EditorView) => void, string, number]>([
    // [what happens between the pieces, the text around the paste, the undo steps that take the paste back]
    ['a click elsewhere', (view) => view.dispatch({ selection: EditorSelection.cursor(0), userEvent: 'select.pointer' }), SCRIPT, 1],
    // Its own undo step, which the pieces before it and after it are not joined across.
    ['text from elsewhere above it', (view) => view.dispatch({ changes: { from: 0, insert: 'FADE IN:\n' }, annotations: isolateHistory.of('full') }), `FADE IN:\n${SCRIPT}`, 3],
  ])('comes in whole and in one place after %s', async (_, act, around, steps) => {
    const { view } = createView(EditorSelection.single(SCRIPT.length));
    await pasteInSteps(view, LARGE, beforeSecondPiece(view, act));
    expect(view.state.doc.toString()).toBe(around + LARGE);
    expect(view.state.selection.main.head).toBe(around.length + LARGE.length);
    for (let step = 0; step < steps; step++) undo(view);
    expect(view.state.doc.toString()).toBe(steps === 1 ? around : SCRIPT);
  });

  it('stops where it is, as one undo step, when the editor becomes read-only, and is not put in at all when it was before the first', async () => {
    const { view } = createView(EditorSelection.single(SCRIPT.length));
    const refuse = (v: EditorView) => v.dispatch({ effects: readOnly.reconfigure([EditorState.readOnly.of(true), EditorState.transactionFilter.of((tr) => (tr.docChanged ? [] : tr))]) });
    expect(await pasteInSteps(view, LARGE, beforeSecondPiece(view, refuse))).toBe(true);
    const partial = view.state.doc.toString();
    expect(partial.length).toBeGreaterThan(SCRIPT.length);
    expect(LARGE.startsWith(partial.slice(SCRIPT.length))).toBe(true);
    view.dispatch({ effects: readOnly.reconfigure([]) });
    undo(view);
    expect(view.state.doc.toString()).toBe(SCRIPT);

    refuse(view);
    expect(await pasteInSteps(view, LARGE, { pause: async () => undefined })).toBe(false);
    expect(view.state.doc.toString()).toBe(SCRIPT);
  });

  it.each<[string, EditorSelection, string]>([
    ['a paste under the limit', EditorSelection.single(inWords(2)), pasted(PASTE_AT_ONCE - 100)],
    ['a large paste into several selections', EditorSelection.create([EditorSelection.cursor(0), EditorSelection.cursor(inWords(2))]), LARGE],
  ])('is the editor own paste, in its task: %s', (_, selection, text) => {
    const { view, transactions } = createView(selection);
    paste(view, text);
    expect(view.state.doc.length).toBe(SCRIPT.length + text.length * selection.ranges.length);
    expect(transactions.filter((tr) => tr.docChanged)).toHaveLength(1);
  });
});
