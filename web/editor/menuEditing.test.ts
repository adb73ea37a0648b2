import { afterEach, describe, expect, it, vi } from 'vitest';
import { history } from '@codemirror/commands';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { holdInput, holdInputExtension, releaseInput } from './heldInput';
import { takeMenuEditCommand } from './menuEditing';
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
      extensions: [history(), holdInputExtension],
    }),
  });
  view.dispatch(view.state.update(view.state.replaceSelection(PASTED), { userEvent: 'input.paste' }));
  view.contentDOM.focus();
  return view;
}

describe('Undo, Redo and Select All from the window’s Edit menu', () => {
  it('take back and bring again a paste in the focused editor, as often as asked', () => {
    const editor = pastedInto();
    expect(document.activeElement).toBe(editor.contentDOM);
    for (let round = 0; round < 2; round++) {
      takeMenuEditCommand('undo');
      expect(editor.state.doc.toString()).toBe(SCRIPT);
      takeMenuEditCommand('redo');
      expect(editor.state.doc.toString()).toBe(SCRIPT + PASTED);
    }
  });

  it('wait, in order, while a long edit holds the editor’s input', () => {
    const editor = pastedInto();
    holdInput(editor);
    takeMenuEditCommand('undo');
    takeMenuEditCommand('redo');
    takeMenuEditCommand('undo');
    expect(editor.state.doc.toString()).toBe(SCRIPT + PASTED);
    releaseInput(editor);
    expect(editor.state.doc.toString()).toBe(SCRIPT);
  });

  it('Select All selects the whole of a script longer than the editor draws', () => {
    const editor = pastedInto();
    const long = Array.from({ length: 5000 }, (_, n) => `INT. ROOM ${n} - DAY\n\nMara waits.\n`).join('\n');
    editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: long }, selection: { anchor: 5 } });
    takeMenuEditCommand('selectAll');
    expect(editor.state.selection.main).toMatchObject({ from: 0, to: long.length });
    expect(editor.state.doc.toString()).toBe(long);
  });

  it('leave the editor alone and go to the engine for another field, and ignore what is neither', () => {
    const editor = pastedInto();
    const field = document.body.appendChild(document.createElement('input'));
    field.focus();
    const execCommand = vi.fn(() => true);
    Object.defineProperty(document, 'execCommand', { value: execCommand, configurable: true });
    try {
      takeMenuEditCommand('redo');
      takeMenuEditCommand('undo');
      takeMenuEditCommand('selectAll');
      takeMenuEditCommand('paste');
      takeMenuEditCommand(null);
      expect(execCommand.mock.calls).toEqual([['redo'], ['undo'], ['selectAll']]);
      expect(editor.state.doc.toString()).toBe(SCRIPT + PASTED);
    } finally {
      Reflect.deleteProperty(document, 'execCommand');
    }
  });
});
