import { describe, expect, it } from 'vitest';
import { EditorState, Text } from '@codemirror/state';
import { contentString, lineAtOffset, rememberEdit, rememberString, sameContent, TextStore } from './textSource';

/** An editor state typed into, each edit recorded as the editor records it. */
function edits(start: string, changes: Array<{ from: number; to?: number; insert: string }>): Text[] {
  let state = EditorState.create({ doc: start });
  const docs = [state.doc];
  for (const change of changes) {
    const tr = state.update({ changes: change });
    rememberEdit(tr.state.doc, state.doc, tr.changes);
    state = tr.state;
    docs.push(state.doc);
  }
  return docs;
}

describe('the text as a string', () => {
  it('is the editor text joined, whether every version is read or only some', () => {
    const changes = [
      { from: 0, insert: 'INT. ' },
      { from: 5, insert: 'HOUSE\n\n' },
      { from: 2, to: 4, insert: 'X' },
      { from: 0, to: 3, insert: '' },
    ];
    const everyOne = edits('DAY', changes);
    for (const doc of everyOne) expect(contentString(doc)).toBe(doc.toString());
    const someOnly = edits('DAY', changes);
    expect(contentString(someOnly[1])).toBe(someOnly[1].toString());
    expect(contentString(someOnly[4])).toBe(someOnly[4].toString());
  });

  it('keeps the line breaks of a text given from outside until it is edited', () => {
    const [given, edited] = edits('A\r\nB', [{ from: 1, insert: '!' }]);
    rememberString(given, 'A\r\nB');
    expect(contentString(given)).toBe('A\r\nB');
    expect(contentString(edited)).toBe('A!\nB');
  });
});

describe('sameContent', () => {
  it.each<[string, () => [string | Text, string | Text], boolean]>([
    ['two strings', () => ['abc', 'abc'], true],
    ['an edit and its undoing', () => {
      const [a, , c] = edits('abc', [{ from: 1, insert: 'x' }, { from: 1, to: 2, insert: '' }]);
      return [a, c];
    }, true],
    ['an edit of the same length', () => {
      const [a, b] = edits('abc', [{ from: 1, to: 2, insert: 'x' }]);
      return [a, b];
    }, false],
    ['a text read with "\\r\\n" and the editor\'s own', () => {
      const doc = Text.of(['A', 'B']);
      rememberString(doc, 'A\r\nB');
      return [doc, Text.of(['A', 'B'])];
    }, false],
    ['a string and the editor text it reads as', () => [Text.of(['A', 'B']), 'A\nB'], true],
  ])('%s', (_, pair, same) => {
    const [a, b] = pair();
    expect(sameContent(a, b)).toBe(same);
  });
});

describe('TextStore', () => {
  it('counts a new text as a new version, a cursor move as none', () => {
    const store = new TextStore('a');
    const [first, second] = edits('a', [{ from: 1, insert: 'b' }]);
    expect(store.set(first, 0)).toBe(true);
    expect(store.snapshot().version).toBe(1);
    expect(store.set(first, 1)).toBe(true);
    expect(store.snapshot().version).toBe(1);
    expect(store.set(first, 1)).toBe(false);
    store.set(second, 2);
    expect(store.snapshot()).toMatchObject({ text: 'ab', cursor: 2, version: 2 });
  });
});

describe('lineAtOffset', () => {
  it.each<[string, number, number]>([
    ['a\nb\r\nc\rd', 0, 0],
    ['a\nb\r\nc\rd', 2, 1],
    ['a\nb\r\nc\rd', 5, 2],
    ['a\nb\r\nc\rd', 7, 3],
    ['a\nb', 99, 1],
    ['a\nb', -5, 0],
  ])('in %j at %i is line %i, in a string as in the editor', (text, offset, line) => {
    expect(lineAtOffset(text, offset)).toBe(line);
    const doc = EditorState.create({ doc: text }).doc;
    const docOffset = Math.min(Math.max(0, offset), doc.length);
    // The editor counts "\r\n" as one character; compare at the same place in its text.
    if (!text.includes('\r')) expect(lineAtOffset(doc, docOffset)).toBe(line);
  });
});
