// The open text as the screens read it while it is typed: one snapshot per change, handed out by a
// small store, so a keystroke wakes only what shows figures of the text and never the whole page.
// The text itself is the editor's own immutable text, shared and never copied: a snapshot turns it
// into one string only when a reader asks, once per version.

import type { ChangeSet, Text } from '@codemirror/state';
import type { LineKind } from './lineTypes';
import { textDifference } from './preview';
import { lastAtOrBefore } from './lastAtOrBefore';

/** Figures of the text the editor keeps up to date by each edit, so nobody recounts the whole text. */
export interface LiveFigures {
  chars: number;
  words: number;
  lines: number;
  /** The cursor line, 0-based, and its text without the line break. */
  line: number;
  lineText: string;
  /** The cursor line's kind as classifying every line in turn (no cursor rule) gives it. */
  kind: LineKind;
  /** Characters inserted plus removed by the edit that led here; 0 for a cursor move. */
  editSize: number;
  /** True when that edit is a piece of a larger one whose next piece follows at once. */
  piecesFollow?: boolean;
}

/** The edit size of a whole new text: nothing of the text before is kept. */
export const WHOLE_NEW_TEXT = Infinity;

/** A text as a string, or as the editor's own immutable text. */
export type TextContent = string | Text;

/** Editor texts given from outside, as given (a string with "\r\n" stays one). */
const given = new WeakMap<Text, string>();
/** Editor texts given from outside as parts, as read from a file: joined, they read as the text. */
const givenParts = new WeakMap<Text, readonly string[]>();
/** Editor texts that read as a string with other line breaks than the editor's own "\n". */
const keptBreaks = new WeakSet<Text>();
/** The last text turned into a string; only this one is kept, so old versions are never held. */
let last: { doc: Text; text: string } | null = null;
/** The editor's last edit, so the next text is built from the last string around what changed. */
let lastEdit: { after: Text; before: Text; changes: ChangeSet } | null = null;

/** Records that `doc` reads as `text` exactly (as given from outside, line breaks and all). */
export function rememberString(doc: Text, text: string): void {
  given.set(doc, text);
  if (text.includes('\r')) keptBreaks.add(doc);
}

/**
 * Records that `doc` reads as `parts` joined, exactly (line breaks and all). They are joined only
 * when the text is read whole: a 16 MiB join holds the page for a long while.
 */
export function rememberParts(doc: Text, parts: readonly string[]): void {
  givenParts.set(doc, parts);
  if (parts.some((part) => part.includes('\r'))) keptBreaks.add(doc);
}

/** The strings `doc` was given as, which joined read as it, if it was given from outside. */
export function givenPieces(doc: Text): readonly string[] | undefined {
  const text = given.get(doc);
  return text !== undefined ? [text] : givenParts.get(doc);
}

/** The string `doc` was given as, if it was given from outside. */
export function givenString(doc: Text): string | undefined {
  return given.get(doc);
}

/** Records the editor's edit from `before` to `after`; nothing is built until a reader asks. */
export function rememberEdit(after: Text, before: Text, changes: ChangeSet): void {
  lastEdit = { after, before, changes };
}

/** The string of `after`: the string of `before` cut and joined around what `changes` inserted. */
function applyEdit(previous: string, changes: ChangeSet): string {
  let text = '';
  let kept = 0;
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    text += previous.slice(kept, fromA) + inserted.toString();
    kept = toA;
  });
  return text + previous.slice(kept);
}

/**
 * The text as one string, built only when asked. A reader that asks at every version gets each
 * string built from the one before at about the cost of the edit; otherwise it is built whole.
 */
export function contentString(content: TextContent): string {
  if (typeof content === 'string') return content;
  if (last !== null && last.doc === content) return last.text;
  let text = given.get(content) ?? givenParts.get(content)?.join('');
  if (text === undefined) {
    const edit = lastEdit;
    const previous = last;
    text =
      edit !== null && previous !== null && edit.after === content && edit.before === previous.doc && !keptBreaks.has(previous.doc)
        ? applyEdit(previous.text, edit.changes)
        : content.toString();
  }
  last = { doc: content, text };
  return text;
}

/**
 * Whether two texts are the same. Two editor texts share what an edit left alone, skipped whole, so
 * comparing them costs about the size of the edits between them, not the size of the script.
 */
export function sameContent(a: TextContent, b: TextContent): boolean {
  if (a === b) return true;
  if (typeof a === 'string' && typeof b === 'string') return false;
  if (typeof a !== 'string' && typeof b !== 'string') {
    const keptA = keptBreaks.has(a);
    // A text read with "\r" never equals one the editor joined with "\n" alone.
    if (keptA !== keptBreaks.has(b)) return false;
    // Not the editor's own `eq`: it stops skipping shared parts where the two trees are grouped
    // differently, as after a large edit, and then reads every line up to the first change.
    if (!keptA) return a.length === b.length && a.lines === b.lines && sharedRun(a, b, 1) === a.length;
  } else {
    const [doc, text] = typeof a === 'string' ? [b as Text, a] : [a, b];
    if (given.get(doc) === text) return true;
    // Read with "\n" alone, an editor text is as long as its string.
    if (!keptBreaks.has(doc) && doc.length !== text.length) return false;
    const parts = givenParts.get(doc);
    if (parts !== undefined && partsLength(parts) !== text.length) return false;
  }
  return contentString(a) === contentString(b);
}

/** How a text reads as a string, a slice at a time: the slices of a row joined are `contentString`'s string. */
export interface ContentReader {
  readonly length: number;
  slice(from: number, to: number): string;
}

/**
 * Reads `content` in slices without ever making its whole string: an editor text is read from its
 * own lines (the string kept for it may be one that slicing would flatten whole first).
 */
export function contentReader(content: TextContent): ContentReader {
  const text = typeof content === 'string' ? content : keptBreaks.has(content) ? given.get(content) : undefined;
  if (text !== undefined) return { length: text.length, slice: (from, to) => text.slice(from, to) };
  // Parts as read from a file are sliced as cheaply as a string, the editor's lines are not.
  const parts = givenParts.get(content as Text);
  if (parts !== undefined) return partsReader(parts);
  const doc = content as Text;
  return { length: doc.length, slice: (from, to) => doc.sliceString(from, to) };
}

function partsLength(parts: readonly string[]): number {
  return parts.reduce((length, part) => length + part.length, 0);
}

/** Reads parts as their joined string would read, a slice at a time, never joining them whole. */
function partsReader(parts: readonly string[]): ContentReader {
  const starts: number[] = [];
  let length = 0;
  for (const part of parts) {
    starts.push(length);
    length += part.length;
  }
  return {
    length,
    slice(from, to) {
      // The last part starting at or before `from`.
      const low = lastAtOrBefore(starts, from);
      let text = '';
      for (let i = low; i < parts.length && starts[i] < to; i++) text += parts[i].slice(Math.max(0, from - starts[i]), to - starts[i]);
      return text;
    },
  };
}

/** A stretch of an editor text still to compare: a part of its tree, or the rest of a leaf's string. */
type Stretch = Text | string;

/** Pushes `node`'s children, with the line breaks between them, so that the first one read is on top. */
function pushChildren(stack: Stretch[], children: readonly Text[], direction: 1 | -1): void {
  for (let i = 0; i < children.length; i++) {
    if (i > 0) stack.push('\n');
    stack.push(children[direction === 1 ? children.length - 1 - i : i]);
  }
}

/**
 * How many characters two editor texts share at their start (`direction` 1) or end (-1). An edit
 * leaves most of the text's tree as it was, and the parts both trees hold are skipped whole, so
 * this costs about the size of the edits between them and the depth of the tree.
 */
function sharedRun(a: Text, b: Text, direction: 1 | -1): number {
  const left: Stretch[] = [a];
  const right: Stretch[] = [b];
  let run = 0;
  for (;;) {
    const x = left.pop();
    const y = right.pop();
    if (x === undefined || y === undefined) return run;
    if (x === y) {
      run += x.length;
    } else if (typeof x !== 'string' && x.children) {
      pushChildren(left, x.children, direction);
      right.push(y);
    } else if (typeof y !== 'string' && y.children) {
      pushChildren(right, y.children, direction);
      left.push(x);
    } else {
      // Two leaves (or what is left of them): at most a few dozen lines each.
      const xs = typeof x === 'string' ? x : x.sliceString(0);
      const ys = typeof y === 'string' ? y : y.sliceString(0);
      if (xs === ys) {
        run += xs.length;
        continue;
      }
      const both = Math.min(xs.length, ys.length);
      for (let i = 0; i < both; i++) {
        const cx = direction === 1 ? xs.charCodeAt(i) : xs.charCodeAt(xs.length - 1 - i);
        const cy = direction === 1 ? ys.charCodeAt(i) : ys.charCodeAt(ys.length - 1 - i);
        if (cx !== cy) return run + i;
      }
      run += both;
      if (xs.length > both) left.push(direction === 1 ? xs.slice(both) : xs.slice(0, xs.length - both));
      if (ys.length > both) right.push(direction === 1 ? ys.slice(both) : ys.slice(0, ys.length - both));
    }
  }
}

/**
 * How many characters differ between two texts: the longer length less what they share at either
 * end. Two editor texts are compared by their trees, never made into strings.
 */
export function contentDifference(a: TextContent, b: TextContent): number {
  if (a === b) return 0;
  const longer = Math.max(a.length, b.length);
  const shorter = Math.min(a.length, b.length);
  if (typeof a !== 'string' && typeof b !== 'string' && !keptBreaks.has(a) && !keptBreaks.has(b)) {
    const prefix = sharedRun(a, b, 1);
    return longer - prefix - Math.min(sharedRun(a, b, -1), shorter - prefix);
  }
  // A text given in parts is compared a slice at a time: made one string, it would hold the page.
  if ((typeof a !== 'string' && givenParts.has(a)) || (typeof b !== 'string' && givenParts.has(b))) {
    // Read with its own line breaks, which may make it longer than the editor's text.
    const [x, y] = [contentReader(a), contentReader(b)];
    const least = Math.min(x.length, y.length);
    const prefix = sharedReadRun(x, y, 1, least);
    return Math.max(x.length, y.length) - prefix - sharedReadRun(x, y, -1, least - prefix);
  }
  return textDifference(contentString(a), contentString(b));
}

/** Characters compared a slice at a time by `sharedReadRun`. */
const COMPARED_AT_ONCE = 1 << 16;

/** How many characters, up to `most`, two readers share at their start (`direction` 1) or end (-1). */
function sharedReadRun(a: ContentReader, b: ContentReader, direction: 1 | -1, most: number): number {
  let run = 0;
  while (run < most) {
    const size = Math.min(COMPARED_AT_ONCE, most - run);
    const [x, y] =
      direction === 1
        ? [a.slice(run, run + size), b.slice(run, run + size)]
        : [a.slice(a.length - run - size, a.length - run), b.slice(b.length - run - size, b.length - run)];
    if (x !== y) {
      let same = 0;
      while (same < size && (direction === 1 ? x.charCodeAt(same) === y.charCodeAt(same) : x.charCodeAt(size - 1 - same) === y.charCodeAt(size - 1 - same))) same++;
      return run + same;
    }
    run += size;
  }
  return run;
}

/** The 0-based line that `offset` stands on; a line ends at "\n", "\r\n" or "\r", as in the editor. */
export function lineAtOffset(content: TextContent, offset: number): number {
  const at = Math.min(Math.max(0, offset), content.length);
  if (typeof content !== 'string') return content.lineAt(at).number - 1;
  let line = 0;
  for (let index = 0; index < at; index++) {
    const code = content.charCodeAt(index);
    if (code === 10 || (code === 13 && content.charCodeAt(index + 1) !== 10)) line++;
  }
  return line;
}

export interface TextSnapshot {
  /** The whole text as one string, built when first read. */
  readonly text: string;
  readonly content: TextContent;
  readonly cursor: number;
  /** Counts the changes of the text (not of the cursor). */
  readonly version: number;
  /** Present when the editor reported the change with its figures. */
  readonly figures: LiveFigures | null;
}

export interface TextSource {
  subscribe(listener: () => void): () => void;
  /** The same object until the text or the cursor changes. */
  snapshot(): TextSnapshot;
}

function snapshotOf(content: TextContent, cursor: number, version: number, figures: LiveFigures | null): TextSnapshot {
  return {
    get text() {
      return contentString(content);
    },
    content,
    cursor,
    version,
    figures,
  };
}

/** A text source fed by hand: a new snapshot on each real change, listeners told when asked. */
export class TextStore implements TextSource {
  private current: TextSnapshot;
  private readonly listeners = new Set<() => void>();
  private told: TextSnapshot;

  constructor(text: TextContent, cursor = 0) {
    this.current = snapshotOf(text, cursor, 0, null);
    this.told = this.current;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): TextSnapshot => this.current;

  /** Takes the text and cursor without telling anyone yet; answers whether anything changed. */
  set(text: TextContent, cursor: number, figures: LiveFigures | null = null): boolean {
    const before = this.current;
    const sameText = before.content === text || (typeof text === 'string' && typeof before.content === 'string' && before.content === text);
    if (sameText && before.cursor === cursor && figures === null) return false;
    const version = sameText ? before.version : before.version + 1;
    this.current = snapshotOf(text, cursor, version, figures);
    return true;
  }

  /** Tells the listeners, once per snapshot. */
  notify(): void {
    if (this.told === this.current) return;
    this.told = this.current;
    for (const listener of [...this.listeners]) listener();
  }
}
