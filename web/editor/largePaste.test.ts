import { afterEach, describe, expect, it } from 'vitest';
import { defaultKeymap, history, historyKeymap, undo } from '@codemirror/commands';
import { Compartment, EditorSelection, EditorState, type Transaction } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { countDocWords, wordCountField } from './liveFigures';
import { holdInputExtension } from './heldInput';
import { largePasteExtension, PASTE_AT_ONCE } from './largePaste';
import { joinsUndoStep } from './replaceAll';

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
const LARGE = pasted(PASTE_AT_ONCE + 1000);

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
        holdInputExtension,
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
    await until(() => view.state.doc.length !== SCRIPT.length);
    const expected = SCRIPT.slice(0, from) + text.replaceAll('\r\n', '\n') + SCRIPT.slice(to);
    expect(view.state.doc.toString()).toBe(expected);
    expect(view.state.selection.main.head).toBe(expected.length - (SCRIPT.length - to));
    expect(transactions.filter((tr) => tr.docChanged).map((tr) => tr.isUserEvent('input.paste'))).toEqual([true]);
    expect(view.state.field(wordCountField)).toBe(countDocWords(view.state.doc));
    undo(view);
    expect(view.state.doc.toString()).toBe(SCRIPT);
  });

  it('holds keys typed while its text is built, and types them after it as an undo step of their own', async () => {
    const { view } = createView(EditorSelection.single(SCRIPT.length));
    paste(view, LARGE);
    for (const key of ['x', 'y', 'ArrowLeft', 'z']) press(view, key);
    expect(view.state.doc.toString()).toBe(SCRIPT);
    await until(() => view.state.doc.length !== SCRIPT.length);
    const withPaste = SCRIPT + LARGE;
    expect(view.state.doc.toString()).toBe(`${withPaste}xzy`);
    for (const text of [`${withPaste}xy`, withPaste, SCRIPT]) {
      undo(view);
      expect(view.state.doc.toString()).toBe(text);
    }
  });

  it('is not put in when the editor becomes read-only meanwhile', async () => {
    const { view } = createView(EditorSelection.single(0));
    paste(view, LARGE);
    view.dispatch({ effects: readOnly.reconfigure([EditorState.readOnly.of(true)]) });
    for (let task = 0; task < 50; task++) await new Promise((resolve) => setTimeout(resolve, 0));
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
