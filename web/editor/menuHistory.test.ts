import { afterEach, describe, expect, it, vi } from 'vitest';
import { history } from '@codemirror/commands';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { holdInput, holdInputExtension, releaseInput } from './heldInput';
import { takeMenuHistoryStep } from './menuHistory';
import { joinsUndoStep } from './replaceAll';
import './testing/domShims';

const SCRIPT = 'INT. HALL - DAY\n\nMara waits.';
const PASTED = '\n\nBEN\nShe opens.';

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
  document.body.replaceChildren();
});

/** The editor as the program makes it for this: its history and its held input, a paste made in it. */
function pastedInto(): EditorView {
  view = new EditorView({
    parent: document.body.appendChild(document.createElement('div')),
    state: EditorState.create({
      doc: SCRIPT,
      selection: EditorSelection.single(SCRIPT.length),
      extensions: [history({ joinToEvent: joinsUndoStep }), holdInputExtension],
    }),
  });
  view.dispatch(view.state.update(view.state.replaceSelection(PASTED), { userEvent: 'input.paste' }));
  view.contentDOM.focus();
  return view;
}

describe('Undo and Redo from the window’s Edit menu', () => {
  it('take back and bring again a paste in the focused editor, as often as asked', () => {
    const editor = pastedInto();
    expect(document.activeElement).toBe(editor.contentDOM);
    for (let round = 0; round < 2; round++) {
      takeMenuHistoryStep('undo');
      expect(editor.state.doc.toString()).toBe(SCRIPT);
      takeMenuHistoryStep('redo');
      expect(editor.state.doc.toString()).toBe(SCRIPT + PASTED);
    }
  });

  it('wait, in order, while a long edit holds the editor’s input', () => {
    const editor = pastedInto();
    holdInput(editor);
    takeMenuHistoryStep('undo');
    takeMenuHistoryStep('redo');
    takeMenuHistoryStep('undo');
    expect(editor.state.doc.toString()).toBe(SCRIPT + PASTED);
    releaseInput(editor);
    expect(editor.state.doc.toString()).toBe(SCRIPT);
  });

  it('leave the editor alone and go to the engine for another field, and ignore what is neither', () => {
    const editor = pastedInto();
    const field = document.body.appendChild(document.createElement('input'));
    field.focus();
    const execCommand = vi.fn(() => true);
    Object.defineProperty(document, 'execCommand', { value: execCommand, configurable: true });
    try {
      takeMenuHistoryStep('redo');
      takeMenuHistoryStep('undo');
      takeMenuHistoryStep('paste');
      takeMenuHistoryStep(null);
      expect(execCommand.mock.calls).toEqual([['redo'], ['undo']]);
      expect(editor.state.doc.toString()).toBe(SCRIPT + PASTED);
    } finally {
      Reflect.deleteProperty(document, 'execCommand');
    }
  });
});
