import { afterEach, describe, expect, it } from 'vitest';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { holdInputExtension } from './heldInput';
import { pasteReadExtension, readPastesFrom, type ClipboardRead } from './largePasteRead';
import './testing/domShims';

// In the program Undo and Redo come through the Edit menu, whose keys (Ctrl+Z, Ctrl+Shift+Z) are
// the menu's: the editor gets an input event asking for them, not a key.
const SCRIPT = 'INT. HALL - DAY\n\nMara waits.';

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
  readPastesFrom(null);
});

function createView(): EditorView {
  view = new EditorView({
    parent: document.body.appendChild(document.createElement('div')),
    state: EditorState.create({
      doc: SCRIPT,
      selection: EditorSelection.single(SCRIPT.length),
      extensions: [history(), holdInputExtension, pasteReadExtension(), keymap.of([...historyKeymap, ...defaultKeymap])],
    }),
  });
  return view;
}

/** A clipboard whose text comes when the test says so, as a slow native answer would. */
function slowClipboard() {
  const answers: ((text: string) => void)[] = [];
  const taken: string[] = [];
  readPastesFrom({
    read: () =>
      new Promise<ClipboardRead>((resolve) =>
        answers.push((text) => resolve({ length: text.length, text: async () => (taken.push(text), text) })),
      ),
  });
  return { answers, taken };
}

function paste(editor: EditorView) {
  const event = new Event('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', { value: { getData: () => '' } });
  editor.contentDOM.dispatchEvent(event);
}

function fromMenu(editor: EditorView, inputType: 'historyUndo' | 'historyRedo') {
  editor.contentDOM.dispatchEvent(new InputEvent('beforeinput', { inputType, bubbles: true, cancelable: true }));
}

function type(editor: EditorView, text: string) {
  editor.dispatch(editor.state.update(editor.state.replaceSelection(text), { userEvent: 'input.type' }));
}

async function until(done: () => boolean) {
  for (let task = 0; task < 1000 && !done(); task++) await new Promise((resolve) => setTimeout(resolve, 0));
  expect(done()).toBe(true);
}

describe('Undo and Redo from the menu right after a paste whose text is still coming', () => {
  it('wait for the paste: Undo takes the paste back and leaves the keys typed before it; Redo brings it again', async () => {
    const { answers, taken } = slowClipboard();
    const editor = createView();
    type(editor, ' Ben knocks.');
    paste(editor);
    fromMenu(editor, 'historyUndo');
    expect(editor.state.doc.toString()).toBe(`${SCRIPT} Ben knocks.`);
    answers[0](' She opens.');
    await until(() => taken.length === 1);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(editor.state.doc.toString()).toBe(`${SCRIPT} Ben knocks.`);
    // The undo took the paste, nothing else: Redo brings it back.
    fromMenu(editor, 'historyRedo');
    expect(editor.state.doc.toString()).toBe(`${SCRIPT} Ben knocks. She opens.`);
  });

  it('Redo held the same way comes after the paste', async () => {
    const { answers, taken } = slowClipboard();
    const editor = createView();
    type(editor, ' Ben knocks.');
    fromMenu(editor, 'historyUndo');
    paste(editor);
    fromMenu(editor, 'historyRedo');
    answers[0](' She opens.');
    await until(() => taken.length === 1);
    await new Promise((resolve) => setTimeout(resolve, 0));
    // The paste cleared what Redo could bring back: it does nothing, as after any edit.
    expect(editor.state.doc.toString()).toBe(`${SCRIPT} She opens.`);
  });
});
