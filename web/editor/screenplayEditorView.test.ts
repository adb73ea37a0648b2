import { afterEach, describe, expect, it, vi } from 'vitest';
import { forEachDiagnostic } from '@codemirror/lint';
import type { EditorView } from '@codemirror/view';
import type { EditorHistoryState } from './editorHandle';
import type { ProofreadingStatus } from './proofreading/proofreader';
import { ScreenplayEditorView, type EditorCallbacks, type EditorSettings } from './screenplayEditorView';
import { fakeChecker } from './testing/fakeChecker';
import { memoryStore } from './testing/memoryStore';
import { press, type, withCursor } from './testing/editorDriver';
import type { Text } from '@codemirror/state';
import { buildEditorText } from './editorText';
import type { LiveFigures } from '../screenplay/textSource';

let editors: ScreenplayEditorView[] = [];

function createEditor(value: string, settings: Partial<EditorSettings> = {}, callbacks: Partial<EditorCallbacks> = {}) {
  const changes: Array<[string, number]> = [];
  const history: EditorHistoryState[] = [];
  const statuses: ProofreadingStatus[] = [];
  const checker = fakeChecker({ helo: 'hello', wrld: 'world' });
  const parent = document.createElement('div');
  document.body.append(parent);
  const editor = new ScreenplayEditorView({
    parent,
    value,
    settings,
    store: memoryStore({ 'quorvallen:writer:proofreading-model-cached': 'true' }),
    loadChecker: async () => checker,
    callbacks: () => ({
      onChange: (text, cursor) => changes.push([text, cursor]),
      onHistoryChange: (state) => history.push(state),
      onProofreadingStatusChange: (status) => statuses.push(status),
      ...callbacks,
    }),
  });
  editors.push(editor);
  return { editor, view: editor.view, changes, history, statuses, checker };
}

function text(editor: ScreenplayEditorView): string {
  return editor.view.state.doc.toString();
}

afterEach(() => {
  editors.forEach((editor) => editor.destroy());
  editors = [];
  vi.useRealTimers();
});

describe('taking the value from the parent', () => {
  it('never lets an echo of its last 16 texts replace newer typing; an older one is text from elsewhere', () => {
    const { editor, view, changes } = createEditor('');
    for (let i = 1; i <= 17; i++) type(view, String.fromCharCode(96 + i));
    const typed = text(editor);
    expect(typed).toBe('abcdefghijklmnopq');

    editor.setValue(changes[1][0]);
    editor.setValue(changes[14][0]);
    expect(text(editor)).toBe(typed);
    editor.setValue(changes[0][0]);
    expect(text(editor)).toBe('a');
  });

  it('after replaceDocument knows only the new text as its own', () => {
    const { editor, view } = createEditor('');
    type(view, 'x');
    editor.replaceDocument('NEW');
    type(view, '!');
    editor.setValue('NEW');
    expect(text(editor)).toBe('!NEW');
    editor.setValue('x');
    expect(text(editor)).toBe('x');
  });

  it('after the parent caught up, takes text from elsewhere as one undoable change, even while read-only', () => {
    const { editor, view, changes, history } = createEditor('Hello');
    editor.setCursor(5);
    type(view, '!');
    editor.setValue('Hello!');
    editor.updateSettings({ readOnly: true });
    editor.setValue('Remote text');
    expect(text(editor)).toBe('Remote text');
    expect(changes.at(-1)?.[0]).toBe('Remote text');
    expect(history.at(-1)).toEqual({ canUndo: true, canRedo: false });

    editor.updateSettings({ readOnly: false });
    editor.undo();
    expect(text(editor)).toBe('Hello!');
  });

  it('changes only what differs, so the cursor before the change stays put', () => {
    const { editor } = createEditor('Hello world');
    editor.setCursor(2);
    editor.setValue('Hello world');
    editor.setValue('Hello world, again');
    expect(text(editor)).toBe('Hello world, again');
    expect(editor.getCursor()).toBe(2);
  });

  it('takes new text after typing that came back to where it began', () => {
    const { editor, view } = createEditor('Hello');
    editor.setCursor(5);
    type(view, '!');
    view.dispatch({ changes: { from: 5, to: 6 }, userEvent: 'delete.backward' });
    expect(text(editor)).toBe('Hello');
    editor.setValue('Remote text');
    expect(text(editor)).toBe('Remote text');
  });

  it('ignores a value equal to its own text', () => {
    const { editor, changes } = createEditor('Same');
    editor.setValue('Same');
    expect(text(editor)).toBe('Same');
    expect(changes).toEqual([]);
  });

  it('takes the value it was created with, handed back, as its own, "\r\n" and all', async () => {
    const value = 'INT. HALL - DAY\r\n\r\nMara waits.\r\n';
    const built = await buildEditorText(value);
    const { editor, view, changes } = createEditor(value);
    expect(view.state.doc).toBe(built);
    editor.setValue(value);
    expect(changes).toEqual([]);
    expect(editor.getHistoryState()).toEqual({ canUndo: false, canRedo: false });
  });
});

describe('the text it reports', () => {
  it('is always the whole text, whatever the edit', () => {
    const { editor, view, changes } = createEditor('INT. HALL - DAY\n\nMara waits.\n\nMARA\nHello.');
    const edits: Array<() => void> = [
      () => view.dispatch({ changes: { from: 4, insert: 'x' } }),
      () => view.dispatch({ changes: [{ from: 0, insert: 'A\nB' }, { from: 10, to: 14, insert: '' }, { from: view.state.doc.length, insert: '\nEnd' }] }),
      () => view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: 'all new' } }),
      () => editor.undo(),
      () => editor.redo(),
      () => editor.setValue('From\r\nelsewhere'),
      () => view.dispatch({ changes: { from: 2, insert: '\n\n' } }),
    ];
    for (const edit of edits) {
      edit();
      expect(changes.at(-1)?.[0]).toBe(text(editor));
    }
  });
});

describe('creation', () => {
  it('never reads the page selection, which would lay the page out before its first paint', () => {
    const read = vi.spyOn(document, 'getSelection');
    const { view } = createEditor('INT. HALL - DAY\n\nMara waits.');
    expect(read).not.toHaveBeenCalled();
    expect(view.dom.isConnected).toBe(true);
    read.mockRestore();
  });
});

describe('replaceDocument', () => {
  it('takes the text built ahead in steps and reports it with its figures', async () => {
    const reports: Array<[Text, LiveFigures | null]> = [];
    const { editor, view } = createEditor('Old', {}, { onTextChange: (doc, _cursor, figures) => reports.push([doc, figures]) });
    const next = 'INT. HALL - DAY\n\nMara waits by the door.\n';
    const built = await buildEditorText(next, { sliceChars: 8 });
    editor.replaceDocument(next, 0, { allowWhileReadOnly: true });
    expect(view.state.doc).toBe(built);
    expect(reports).toEqual([[built, expect.objectContaining({ chars: next.length, words: 9, lines: 4, line: 0, kind: 'scene-heading' })]]);
  });

  it('is ignored while read-only unless allowed, and starts a fresh history', () => {
    const { editor, view, changes, history } = createEditor('Old text');
    editor.setCursor(8);
    type(view, '.');
    editor.updateSettings({ readOnly: true });
    editor.replaceDocument('Ignored');
    expect(text(editor)).toBe('Old text.');

    editor.replaceDocument('New text', 4, { allowWhileReadOnly: true });
    expect(text(editor)).toBe('New text');
    expect(editor.getCursor()).toBe(4);
    expect(changes.at(-1)).toEqual(['New text', 4]);
    expect(history.at(-1)).toEqual({ canUndo: false, canRedo: false });
    expect(editor.getHistoryState()).toEqual({ canUndo: false, canRedo: false });
  });

  it('keeps typing mode, layout, read-only and the spelling check in force', async () => {
    vi.useFakeTimers();
    const { editor, view, statuses, checker } = createEditor('', {
      screenplayTypingEnabled: false,
      screenplayLayoutEnabled: true,
      proofreadingEnabled: true,
    });
    editor.updateSettings({ screenplayTypingEnabled: true, readOnly: true });
    await vi.advanceTimersByTimeAsync(0);

    editor.replaceDocument('\nmara\n\nWe say helo.', 5, { allowWhileReadOnly: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(view.dom.classList.contains('cm-screenplay-layout')).toBe(true);
    expect(view.contentDOM.getAttribute('aria-readonly')).toBe('true');
    expect(checker.checkedTexts.at(-1)).toBe('\nmara\n\nWe say helo.');
    expect(statuses.at(-1)).toEqual({ state: 'ready', count: 1 });
    const marked: string[] = [];
    forEachDiagnostic(view.state, (_d, from, to) => marked.push(view.state.sliceDoc(from, to)));
    expect(marked).toEqual(['helo']);

    type(view, 'x');
    expect(text(editor)).toBe('\nmara\n\nWe say helo.');

    editor.updateSettings({ readOnly: false });
    expect(press(view, 'Tab')).toBe(true);
    expect(withCursor(view)).toBe('\nMARA|\n\nWe say helo.');
  });
});

describe('the editor handle', () => {
  it('clamps the cursor and the line it jumps to', () => {
    const { editor, view } = createEditor('one\ntwo\nthree');
    editor.setCursor(-5);
    expect(editor.getCursor()).toBe(0);
    editor.setCursor(1000);
    expect(editor.getCursor()).toBe(13);
    editor.jumpToLine(0, { focus: false });
    expect(editor.getCursor()).toBe(0);
    editor.jumpToLine(2, { focus: false });
    expect(editor.getCursor()).toBe(4);
    editor.jumpToLine(99, { focus: false });
    expect(withCursor(view)).toBe('one\ntwo\n|three');
  });

  it('takes Mod-S even without a save handler, and runs the handler when there is one', () => {
    const { view } = createEditor('Text');
    expect(press(view, 'Mod-s')).toBe(true);
    const onManualSave = vi.fn();
    const second = createEditor('Text', {}, { onManualSave });
    expect(press(second.view, 'Mod-s')).toBe(true);
    expect(onManualSave).toHaveBeenCalledTimes(1);
  });

  it('reports changes, cursor moves and the history; undo and redo do nothing while read-only', () => {
    const { editor, view, changes, history } = createEditor('ab');
    type(view, 'c');
    editor.setCursor(1);
    expect(changes).toEqual([
      ['cab', 1],
      ['cab', 1],
    ]);
    expect(history.at(-1)).toEqual({ canUndo: true, canRedo: false });
    editor.updateSettings({ readOnly: true });
    editor.undo();
    expect(text(editor)).toBe('cab');
    editor.updateSettings({ readOnly: false });
    editor.undo();
    expect(text(editor)).toBe('ab');
    expect(history.at(-1)).toEqual({ canUndo: false, canRedo: true });
    editor.redo();
    expect(text(editor)).toBe('cab');
  });

  it('does nothing, or answers defaults, once destroyed', () => {
    const { editor } = createEditor('Text');
    editor.destroy();
    expect(editor.getCursor()).toBe(0);
    expect(editor.getHistoryState()).toEqual({ canUndo: false, canRedo: false });
    expect(() => editor.replaceDocument('x')).not.toThrow();
  });

  it('keeps read-only content focusable and announced as read-only', () => {
    const { editor, view } = createEditor('Text', { readOnly: true });
    expect(view.contentDOM.getAttribute('tabindex')).toBe('0');
    expect(view.contentDOM.getAttribute('contenteditable')).toBe('false');
    type(view, 'x');
    expect(text(editor)).toBe('Text');
    expect(view.contentDOM.getAttribute('aria-label')).toBe('Screenplay editor');
    expect(view.contentDOM.getAttribute('spellcheck')).toBe('false');
  });
});

describe('a key refused while read-only', () => {
  const REASON = 'Being edited on Laptop. Take over to change this.';

  function keyDown(view: EditorView, init: KeyboardEventInit): KeyboardEvent {
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    view.contentDOM.dispatchEvent(event);
    return event;
  }

  const notice = (view: EditorView) => view.dom.querySelector<HTMLElement>('.writer-readonly-notice');

  it.each<[string, KeyboardEventInit, boolean]>([
    ['a letter', { key: 'x' }, true],
    ['a space', { key: ' ' }, true],
    ['Enter', { key: 'Enter' }, true],
    ['Backspace', { key: 'Backspace' }, true],
    ['Delete', { key: 'Delete' }, true],
    ['paste', { key: 'v', ctrlKey: true }, true],
    ['undo', { key: 'z', ctrlKey: true }, true],
    ['cut, which still copies', { key: 'x', ctrlKey: true }, true],
    ['an arrow', { key: 'ArrowLeft' }, false],
    ['copy', { key: 'c', ctrlKey: true }, false],
    ['a menu key', { key: 'f', altKey: true }, false],
    ['Shift alone', { key: 'Shift', shiftKey: true }, false],
  ])('%s: shows the reason at the cursor unless it would not change the text', (_name, init, shows) => {
    const { editor, view } = createEditor('Text', {
      readOnly: true,
      readOnlyNotice: { reason: REASON, action: { label: 'Take over editing', run: vi.fn() } },
    });
    const event = keyDown(view, init);
    expect(text(editor)).toBe('Text');
    expect(notice(view)?.textContent ?? null).toBe(shows ? `${REASON}Take over editing` : null);
    if (shows) expect(notice(view)?.getAttribute('role')).toBe('alert');
    // Refused keys go nowhere else; a cut goes on to the editor's own copy.
    if (shows) expect(event.defaultPrevented).toBe(!(init.ctrlKey === true && init.key === 'x'));
  });

  it('offers the way out, goes on Escape or a cursor move, and is not there once writable', () => {
    const run = vi.fn();
    const { editor, view } = createEditor('Text', {
      readOnly: true,
      readOnlyNotice: { reason: REASON, action: { label: 'Take over editing', run } },
    });
    keyDown(view, { key: 'a' });
    notice(view)?.querySelector('button')?.click();
    expect(run).toHaveBeenCalledTimes(1);
    expect(notice(view)).toBeNull();

    keyDown(view, { key: 'a' });
    keyDown(view, { key: 'Escape' });
    expect(notice(view)).toBeNull();
    keyDown(view, { key: 'a' });
    editor.setCursor(1);
    expect(notice(view)).toBeNull();

    // A take-over under way: the button says so and cannot be pressed.
    editor.updateSettings({ readOnlyNotice: { reason: REASON, action: { label: 'Taking over…' } } });
    keyDown(view, { key: 'a' });
    const button = notice(view)?.querySelector('button');
    expect(button?.textContent).toBe('Taking over…');
    expect(button?.disabled).toBe(true);

    editor.updateSettings({ readOnly: false, readOnlyNotice: null });
    expect(notice(view)).toBeNull();
    keyDown(view, { key: 'a' });
    expect(notice(view)).toBeNull();
  });
});
