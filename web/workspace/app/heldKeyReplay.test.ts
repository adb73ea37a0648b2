// Keys held while the editor loaded are typed into it in the order they came, each doing in the
// script what it does when pressed there: characters through the typing helpers, editing and
// moving keys through the key bindings.
import { afterEach, describe, expect, it } from 'vitest';
import { EditorSelection } from '@codemirror/state';
import { ScreenplayEditorView } from '../../editor/screenplayEditorView';
import { memoryStore } from '../../editor/testing/memoryStore';
import { parseCursor, withCursor } from '../../editor/testing/editorDriver';
import type { HeldKey } from '../../shell/heldKeys';
import { replayHeldKeys } from './heldKeyReplay';

let editor: ScreenplayEditorView | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
  document.body.replaceChildren();
});

function held(key: string, modifiers: Partial<HeldKey> = {}): HeldKey {
  return { key, code: '', shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, ...modifiers };
}

/** The keys of `text`, one a character, with [Name] for a named key. */
function keysOf(text: string): HeldKey[] {
  return Array.from(text.matchAll(/\[(\w+)\]|./gsu), ([whole, name]) => held(name ?? whole));
}

function replayed(marked: string, keys: HeldKey[]): string {
  const { doc, cursor } = parseCursor(marked);
  const parent = document.createElement('div');
  document.body.append(parent);
  editor = new ScreenplayEditorView({ parent, value: doc, store: memoryStore(), callbacks: () => ({}) });
  editor.view.dispatch({ selection: EditorSelection.cursor(cursor) });
  replayHeldKeys(editor.view, keys);
  return withCursor(editor.view);
}

describe('replayHeldKeys', () => {
  it.each([
    ['characters, Backspace and arrows, in order', '|INT. A - DAY', 'Hex[Backspace]d[ArrowLeft]l[ArrowRight] ', 'Held |INT. A - DAY'],
    ['Delete, and a Backspace after arrows', 'ab|cd', '[Delete]x[ArrowLeft][ArrowLeft][Backspace]', '|bxd'],
    ['Tab on a blank line awaits a cue, typed in capitals', 'INT. A - DAY\n\n|', '[Tab]mara', 'INT. A - DAY\n\nMARA|'],
    ['Enter after a heading leaves the blank line the next element needs', 'INT. A - DAY|', '[Enter]Rain.', 'INT. A - DAY\n\nRain.|'],
    ['characters beyond one code unit', '|', 'é😀', 'é😀|'],
    ['a named key the editor has no binding for is dropped', 'a|', '[PageDown]b', 'ab|'],
  ])('%s', (_, start, keys, expected) => {
    expect(replayed(start, keysOf(keys))).toBe(expected);
  });
});
