import { describe, expect, it } from 'vitest';
import { EditorState, Text } from '@codemirror/state';
import { textDifference } from './preview';
import {
  contentDifference,
  contentReader,
  contentString,
  lineAtOffset,
  rememberEdit,
  rememberParts,
  rememberString,
  sameContent,
  TextStore,
  type TextContent,
} from './textSource';

/** An editor state typed into, each edit recorded as the editor records it. */
function edits(start: string, changes: Array<{ from: number; to?: number; insert: string } | Array<{ from: number; to?: number; insert: string }>>): Text[] {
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
    ['a string and an editor text of another length', () => ['A\nBC', Text.of(['A', 'B'])], false],
    ['an editor text given as "\r\n" and its string', () => {
      const doc = Text.of(['A', 'B']);
      rememberString(doc, 'A\r\nB');
      return [doc, 'A\r\nB'];
    }, true],
  ])('%s', (_, pair, same) => {
    const [a, b] = pair();
    expect(sameContent(a, b)).toBe(same);
  });
});

/** The leaves of an editor text's tree, in order. */
function leavesOf(doc: Text, into: Text[] = []): Text[] {
  if (doc.children === null) into.push(doc);
  else for (const child of doc.children) leavesOf(child, into);
  return into;
}

/** Counts every read of the lines of `leaves` from now on. */
function countLineReads(leaves: readonly Text[]): { reads: number } {
  const counter = { reads: 0 };
  for (const leaf of leaves) {
    const lines = (leaf as unknown as { text: string[] }).text;
    Object.defineProperty(leaf, 'text', {
      get() {
        counter.reads++;
        return lines;
      },
    });
  }
  return counter;
}

/** A long script as a file's text reaches the editor: its slices appended, each at a line break. */
function builtInSlices(lines: number, slices: number): Text {
  let doc = Text.empty;
  const each = Math.ceil(lines / slices);
  for (let start = 0; start < lines; start += each) {
    const slice = Text.of([...Array.from({ length: Math.min(each, lines - start) }, (_, n) => `Line ${start + n} of the script.`), '']);
    doc = doc.length === 0 ? slice : doc.replace(doc.length - 1, doc.length, slice);
  }
  return doc;
}

describe('sameContent after a large edit of the same length', () => {
  // A move leaves the length and the line count as they were, and regroups the tree around it.
  const MOVES: Array<[string, (doc: Text) => Array<{ from: number; to?: number; insert?: Text | string }>, boolean]> = [
    ['a block dragged a few lines up', (doc) => [{ from: doc.line(29996).from, insert: doc.slice(doc.line(30001).from, doc.line(40001).from) }, { from: doc.line(30001).from, to: doc.line(40001).from }], false],
    ['a block dragged far down', (doc) => [{ from: doc.line(5001).from, to: doc.line(15001).from }, { from: doc.line(50001).from, insert: doc.slice(doc.line(5001).from, doc.line(15001).from) }], false],
    ['a block dragged onto itself', (doc) => [{ from: doc.line(30001).from, to: doc.line(40001).from, insert: doc.slice(doc.line(30001).from, doc.line(40001).from) }], true],
    ['five characters retyped as others', (doc) => [{ from: doc.line(30001).from, to: doc.line(30001).from + 5, insert: 'LINE!' }], false],
  ];

  it.each(MOVES)('%s: answers as the whole strings do, reading none of the lines both share', (_, changes, same) => {
    const saved = builtInSlices(60000, 20);
    const moved = EditorState.create({ doc: saved }).update({ changes: changes(saved) }).state.doc;
    expect(moved.length).toBe(saved.length);
    const kept = new Set(leavesOf(saved));
    const shared = leavesOf(moved).filter((leaf) => kept.has(leaf));
    expect(shared.length).toBeGreaterThan(kept.size * 0.9);
    const counter = countLineReads(shared);
    expect(sameContent(moved, saved)).toBe(same);
    expect(sameContent(saved, moved)).toBe(same);
    // Only the leaves where the two trees part may be read; the editor's own comparison read over 100,000.
    expect(counter.reads).toBeLessThan(20);
    expect(moved.toString() === saved.toString()).toBe(same);
  });
});

/** A text given from outside as the editor keeps it: its lines, with the string it came as. */
function given(text: string): Text {
  const doc = Text.of(text.split(/\r\n?|\n/));
  rememberString(doc, text);
  return doc;
}

/** Texts whose reading in slices must give their string exactly. */
const READ_CASES: Array<[string, () => TextContent]> = [
  ['a string', () => 'INT. HALL - DAY\n\nShe waits. 😀\n'],
  ['an editor text', () => Text.of(['INT. HALL - DAY', '', 'She waits. 😀', ''])],
  ['a text given with "\r\n"', () => given('INT. HALL\r\n\r\nShe 😀 waits.\r\n')],
  ['a text given with a lone "\r"', () => given('A\rB\nC')],
  ['a text given with "\n" alone', () => given('A\n\n😀😀\nB')],
  ['an edited text given with "\r\n"', () => edits('A\r\nB😀C\r\n', [{ from: 3, insert: '😀' }])[1]],
  ['an empty editor text', () => Text.empty],
  ['an editor text of many leaves', () => Text.of(Array.from({ length: 3000 }, (_, line) => `line ${line} 😀`))],
];

describe('reading a text in slices', () => {
  it.each(READ_CASES)('gives %s exactly, whatever the slice size, astral characters cut or not', (_, make) => {
    const content = make();
    const whole = contentString(content);
    for (const size of [1, 2, 3, 7, 64, 1 << 19]) {
      const reader = contentReader(content);
      expect(reader.length).toBe(whole.length);
      const slices: string[] = [];
      for (let from = 0; from < reader.length; from += size) slices.push(reader.slice(from, Math.min(reader.length, from + size)));
      expect(slices.join('')).toBe(whole);
    }
  });
});

describe('contentDifference', () => {
  // A short text is a few leaves; a long one a tree whose nodes an edit splits and regroups.
  const lines = (count: number) => Array.from({ length: count }, (_, line) => `line ${line}`).join('\n');
  const everyTenth = (text: string) =>
    Array.from({ length: Math.floor(text.length / 997) }, (_, i) => ({ from: i * 997, to: i * 997 + 3, insert: 'MIA\n' }));
  describe.each([
    ['a short text', lines(400)],
    ['a long text', lines(60_000)],
  ])('in %s', (_, start) => {
    it.each<[string, Array<{ from: number; to?: number; insert: string } | Array<{ from: number; to?: number; insert: string }>>]>([
      ['no edit', []],
      ['a character typed in the middle', [{ from: 1800, insert: 'x' }]],
      ['a paste at the start', [{ from: 0, insert: 'PASTED\n'.repeat(300) }]],
      ['a cut at the end', [{ from: 2000, to: start.length, insert: '' }]],
      ['edits far apart', [{ from: 5, insert: 'a' }, { from: 3000, insert: 'b' }]],
      ['a paste and its undoing', [{ from: 100, insert: 'X\n'.repeat(600) }, { from: 100, to: 1300, insert: '' }]],
      ['a line joined', [{ from: 6, to: 7, insert: '' }]],
      ['a run repeated next to itself', [{ from: 0, to: 0, insert: 'line 0\n' }]],
      ['everything replaced', [{ from: 0, to: start.length, insert: 'Another text.' }]],
      ['many changes in one edit, lines added', [everyTenth(start)]],
      ['a long stretch cut from the middle and put back', [{ from: 1000, to: start.length - 1000, insert: '' }, { from: 1000, insert: start.slice(1000, -1000) }]],
    ])('between two editor texts counts as between their strings: %s', (_, changes) => {
      const docs = edits(start, changes);
      const [first, last] = [docs[0], docs[docs.length - 1]];
      const expected = textDifference(first.toString(), last.toString());
      expect(contentDifference(first, last)).toBe(expected);
      expect(contentDifference(last, first)).toBe(expected);
      expect(contentDifference(first.toString(), last)).toBe(expected);
      // The same texts with trees of their own, sharing no part.
      const apart = Text.of(last.toString().split('\n'));
      expect(contentDifference(first, apart)).toBe(expected);
      expect(contentDifference(apart, first)).toBe(expected);
      // Given in parts as a file is read, "\n" or "\r\n" kept, compared without making it one string.
      for (const lineBreak of ['\n', '\r\n']) {
        const [a, b] = [first.toString(), last.toString()].map((text) => text.replaceAll('\n', lineBreak));
        const third = Math.floor(b.length / 3);
        const parts = Text.of(b.split(/\r?\n/));
        rememberParts(parts, [b.slice(0, third), b.slice(third, 2 * third), b.slice(2 * third)]);
        expect(contentDifference(a, parts)).toBe(textDifference(a, b));
        expect(contentDifference(parts, a)).toBe(textDifference(a, b));
      }
    });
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
