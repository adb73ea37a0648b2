import { afterEach, describe, expect, it } from 'vitest';
import { EditorSelection } from '@codemirror/state';
import { cueWaitingField } from './cueWaiting';
import { ScreenplayEditorView } from './screenplayEditorView';
import { memoryStore } from './testing/memoryStore';
import { parseCursor, press, type, withCursor } from './testing/editorDriver';

let editors: ScreenplayEditorView[] = [];

function editorAt(marked: string, anchor?: number) {
  const { doc, cursor } = parseCursor(marked);
  const parent = document.createElement('div');
  document.body.append(parent);
  const editor = new ScreenplayEditorView({
    parent,
    value: doc,
    settings: { screenplayLayoutEnabled: false },
    store: memoryStore(),
    callbacks: () => ({ onChange: () => undefined }),
  });
  editor.view.dispatch({ selection: EditorSelection.single(anchor ?? cursor, cursor) });
  editors.push(editor);
  return editor.view;
}

afterEach(() => {
  editors.forEach((editor) => editor.destroy());
  editors = [];
});

/** A step is a key, or "type:" and text typed at the cursor. */
function run(view: ReturnType<typeof editorAt>, steps: string[]) {
  for (const step of steps) {
    if (step.startsWith('type:')) type(view, step.slice(5));
    else press(view, step);
  }
}

describe('screenplay typing keys', () => {
  it.each([
    // blank lines
    ['blank, Tab awaits a cue', 'Action.\n\n|', ['Tab'], 'Action.\n\n|', 3],
    ['blank, Tab twice stops waiting', 'Action.\n\n|', ['Tab', 'Tab'], 'Action.\n\n|', null],
    ['blank, Shift-Tab stops waiting', 'Action.\n\n|', ['Tab', 'Shift-Tab'], 'Action.\n\n|', null],
    ['blank, Enter is plain', 'Action.\n\n|', ['Enter'], 'Action.\n\n\n|', null],
    ['blank in a boneyard, Tab does nothing', '/* old\n|\n*/', ['Tab'], '/* old\n|\n*/', null],
    ['blank in a boneyard, Shift-Tab does nothing', '/* old\n|\n*/', ['Shift-Tab'], '/* old\n|\n*/', null],
    ['blank in a boneyard, Enter is plain', '/* old\n|\n*/', ['Enter'], '/* old\n\n|\n*/', null],
    // the waiting line
    ['waiting, typed text is capitalised and Enter makes the cue', 'Action.\n\n|', ['Tab', 'type:mara', 'Enter'], 'Action.\n\nMARA\n|', null],
    ['waiting right under action, Enter sets the cue apart', 'Action.\n|', ['Tab', 'type:mara', 'Enter'], 'Action.\n\nMARA\n|', null],
    ['waiting with text, Tab converts by its kind', '\n|', ['Tab', 'type:mara', 'Tab'], '\n.MARA|', null],
    // action
    ['action, Tab makes a cue', '\nmara|', ['Tab'], '\nMARA|', null],
    ['action, Tab under action sets the cue apart', 'Action.\nmara|', ['Tab'], 'Action.\n\nMARA|', null],
    ['action, Shift-Tab makes a forced transition', '\nmara|', ['Shift-Tab'], '\n> MARA|', null],
    ['action, Enter gives two breaks', 'Some action.|', ['Enter'], 'Some action.\n\n|', null],
    ['action that can start a cue, Enter gives one break', '\nJ|', ['Enter'], '\nJ\n|', null],
    // character
    ['cue, Tab makes a heading set apart from what follows', '\nKITCHEN|\nMore.', ['Tab'], '\n.KITCHEN|\n\nMore.', null],
    ['cue, Shift-Tab makes forced action', '\nMARA|\nHello.', ['Shift-Tab'], '\n!MARA|\nHello.', null],
    ['cue, Enter gives one break', '\nMARA|', ['Enter'], '\nMARA\n|', null],
    // scene heading
    ['heading, Tab makes a transition', 'INT. HOUSE - DAY|', ['Tab'], '> INT. HOUSE - DAY|', null],
    ['heading, Shift-Tab makes a forced cue', 'INT. HOUSE - DAY|', ['Shift-Tab'], '@INT. HOUSE - DAY|', null],
    ['heading, Enter gives two breaks', 'INT. HOUSE - DAY|', ['Enter'], 'INT. HOUSE - DAY\n\n|', null],
    // transition
    ['transition, Tab makes forced action', '\nFADE OUT.|', ['Tab'], '\n!FADE OUT.|', null],
    ['transition, Shift-Tab makes a forced heading', '\nFADE OUT.|', ['Shift-Tab'], '\n.FADE OUT.|', null],
    ['transition, Enter gives two breaks', '\nCUT TO:|', ['Enter'], '\nCUT TO:\n\n|', null],
    // dialogue and parenthetical
    ['dialogue, Tab wraps it in parentheses', '\nMARA\nHello.|', ['Tab'], '\nMARA\n(Hello.)|', null],
    ['dialogue, Shift-Tab does the same', '\nMARA\nHello.|', ['Shift-Tab'], '\nMARA\n(Hello.)|', null],
    ['dialogue, Enter gives two breaks', '\nMARA\nHello.|', ['Enter'], '\nMARA\nHello.\n\n|', null],
    ['parenthetical, Tab unwraps it', '\nMARA\n( softly )|', ['Tab'], '\nMARA\nsoftly|', null],
    ['parenthetical, Shift-Tab does the same', '\nMARA\n(softly)|', ['Shift-Tab'], '\nMARA\nsoftly|', null],
    ['parenthetical, Enter gives one break', '\nMARA\n(softly)|', ['Enter'], '\nMARA\n(softly)\n|', null],
    // kinds outside the cycle
    ['lyrics, Tab does nothing', '~La la|', ['Tab'], '~La la|', null],
    ['section, Shift-Tab does nothing', '# Act One|', ['Shift-Tab'], '# Act One|', null],
    ['synopsis, Tab does nothing', '= The plan|', ['Tab'], '= The plan|', null],
    ['note, Tab does nothing', '[[fix this]]|', ['Tab'], '[[fix this]]|', null],
    ['boneyard, Tab does nothing', '/* cut|\n*/', ['Tab'], '/* cut|\n*/', null],
    ['lyrics, Enter is plain', '~La la|', ['Enter'], '~La la\n|', null],
    // where Enter stays plain
    ['inside a line, Enter is plain', 'Some| action.', ['Enter'], 'Some\n|action.', null],
    ['in the title page, Enter is plain', 'Title: Big Fish|', ['Enter'], 'Title: Big Fish\n|', null],
  ])('%s', (_name, start, steps, expected, waitingLine) => {
    const view = editorAt(start);
    run(view, steps);
    expect(withCursor(view)).toBe(expected);
    expect(view.state.field(cueWaitingField)).toBe(waitingLine);
  });

  it('indents and unindents a selection over several lines', () => {
    const view = editorAt('one\ntwo|', 0);
    press(view, 'Tab');
    expect(view.state.doc.toString()).toBe('  one\n  two');
    press(view, 'Shift-Tab');
    expect(view.state.doc.toString()).toBe('one\ntwo');
  });

  it('always takes Tab, even when nothing changes, but leaves it to move the focus while read-only', () => {
    expect(press(editorAt('# Act One|'), 'Tab')).toBe(true);
    const view = editorAt('\nmara|');
    editors[1].updateSettings({ readOnly: true });
    expect(press(view, 'Tab')).toBe(false);
    expect(view.state.doc.toString()).toBe('\nmara');
  });

  it('Tab twice on a lower-case word: first a cue, then a forced heading', () => {
    const view = editorAt('\nkitchen|');
    press(view, 'Tab');
    expect(withCursor(view)).toBe('\nKITCHEN|');
    press(view, 'Tab');
    expect(withCursor(view)).toBe('\n.KITCHEN|');
  });

  it('stops waiting when the cursor leaves the line, and follows the line through edits above it', () => {
    const view = editorAt('Top.\n\n|');
    press(view, 'Tab');
    view.dispatch({ changes: { from: 0, insert: 'More.\n' } });
    expect(view.state.field(cueWaitingField)).toBe(4);
    view.dispatch({ selection: { anchor: 0 } });
    expect(view.state.field(cueWaitingField)).toBe(null);
  });

  it('shows the CHARACTER placeholder on the empty waiting line', () => {
    const view = editorAt('\n|');
    press(view, 'Tab');
    const placeholder = view.contentDOM.querySelector('.cm-cue-placeholder');
    expect(placeholder?.textContent).toBe('CHARACTER');
    expect(placeholder?.getAttribute('aria-hidden')).toBe('true');
    type(view, 'm');
    expect(view.contentDOM.querySelector('.cm-cue-placeholder')).toBe(null);
  });

  it('with screenplay typing off, Tab indents and Enter is plain', () => {
    const view = editorAt('\nmara|');
    const editor = editors[0];
    editor.updateSettings({ screenplayTypingEnabled: false });
    press(view, 'Tab');
    expect(view.state.doc.toString()).toBe('\n  mara');
    press(view, 'Enter');
    expect(view.state.doc.toString()).toBe('\n  mara\n  ');
  });
});
