// The status bar's figures of the editor's text, kept by each edit: the word count is recounted only
// around the changed stretch, and the cursor line's kind is worked out from the nearest blank line
// before it. A keystroke then costs about the size of the edit, not of the script.

import { Annotation, StateField, type ChangeSet, type EditorState, type Text } from '@codemirror/state';
import { classifyLine } from '../screenplay/classifier';
import type { LiveFigures } from '../screenplay/textSource';
import { cursorLineIndex } from './cursorLine';
import { isSpace } from '../screenplay/textFigures';
import type { LineKind } from '../screenplay/lineTypes';
import { classifierStartBefore } from './lineKinds';
import { marksBelowFrom } from './reclassify';
import { countedWords } from './editorText';
import { knownFiguresOf } from './returnToKnown';
import { wordsByParts, wordsInChunks } from './textParts';

/** Every word of `doc`, counted chunk by chunk so the whole text is never built as one string. */
export function countDocWords(doc: Text): number {
  return wordsInChunks(doc.iter());
}

/**
 * Word starts in `parts` read in turn, after a space or not, and at the character after them
 * (`next`, -1 for none): a word is counted where it starts, so one running over from one part to
 * the next is counted once.
 */
function wordStarts(spaceBefore: boolean, parts: Iterable<string>, next: number): number {
  let words = 0;
  let space = spaceBefore;
  for (const part of parts) {
    for (let at = 0; at < part.length; at++) {
      const isSpaceHere = isSpace(part.charCodeAt(at));
      if (!isSpaceHere && space) words++;
      space = isSpaceHere;
    }
  }
  if (next >= 0 && !isSpace(next) && space) words++;
  return words;
}

/** Characters a read takes at least, so that nearby changes share one slice. */
const READ_BLOCK = 1024;

/** Reads a text forward a block at a time. */
class ForwardReader {
  private blockFrom = 0;
  private block = '';
  constructor(private readonly doc: Text) {}

  /** The text from `from` to `to`; each read starts at or after the one before. */
  read(from: number, to: number): string {
    if (from < this.blockFrom || to > this.blockFrom + this.block.length) {
      this.blockFrom = from;
      this.block = this.doc.sliceString(from, Math.max(to, Math.min(this.doc.length, from + READ_BLOCK)));
    }
    return this.block.slice(from - this.blockFrom, to - this.blockFrom);
  }

  /** The code of the character at `at`. */
  charAt(at: number): number {
    return this.read(at, at + 1).charCodeAt(0);
  }

  /**
   * Word starts from `from` to `to` (see `wordStarts`). A stretch longer than a block is walked a
   * line at a time, never made one string: a pasted script is megabytes.
   */
  wordStarts(from: number, to: number, spaceBefore: boolean, next: number): number {
    if (to - from <= READ_BLOCK) return wordStarts(spaceBefore, [this.read(from, to)], next);
    return wordStarts(spaceBefore, this.doc.iterRange(from, to), next);
  }
}

/**
 * The word count after `changes`, given the count before. A word is counted where it starts, and
 * only positions inside a change or just past it can start a word in one text and not the other,
 * so each change is counted again on its own, from the character before it, what it removed and
 * inserted, and the character after it: one pass over the changes, each text read forward, a
 * replace-all in thousands of places costing its changes.
 */
export function updateDocWordCount(words: number, before: Text, after: Text, changes: ChangeSet): number {
  // An edit that takes away most of the text (select all, then a key) is cheaper counted over what
  // is left than over what went: the largest script's 16 MiB were walked for one key. One that puts
  // most of it in (the undo of that) mostly puts back parts counted when they were taken away.
  let changed = 0;
  changes.desc.iterChangedRanges((fromA, toA, fromB, toB) => {
    changed += toA - fromA + (toB - fromB);
  });
  if (changed > after.length / 2) return wordsByParts(after);
  let count = words;
  const removed = new ForwardReader(before);
  const inserted = new ForwardReader(after);
  // Through the bare positions: going through the changes themselves builds each one's inserted
  // text. Changes that touch come merged, so the position just past one is never inside the next.
  changes.desc.iterChangedRanges((fromA, toA, fromB, toB) => {
    const spaceBefore = fromA === 0 || isSpace(removed.charAt(fromA - 1));
    const next = toA < before.length ? removed.charAt(toA) : -1;
    count += inserted.wordStarts(fromB, toB, spaceBefore, next) - removed.wordStarts(fromA, toA, spaceBefore, next);
  });
  return count;
}

/**
 * How many words replacing `from` to `to` of `doc` with `insert` adds (fewer than none when it takes
 * some away), the characters either side left as they are.
 */
export function wordsAddedBy(doc: Text, from: number, to: number, insert: string): number {
  const lead = from > 0 ? 1 : 0;
  const trail = to < doc.length ? 1 : 0;
  const around = doc.sliceString(from - lead, to + trail);
  const spaceBefore = lead === 0 || isSpace(around.charCodeAt(0));
  const next = trail ? around.charCodeAt(around.length - 1) : -1;
  return wordStarts(spaceBefore, [insert], next) - wordStarts(spaceBefore, [around.slice(lead, around.length - trail)], next);
}

/** Word starts in a text of `words` words on its own, from `first` to `last`, between the given neighbours. */
function wordStartsOfCounted(words: number, first: number, last: number, spaceBefore: boolean, next: number): number {
  // Its first word runs on from the word before; the word after starts after its last space.
  return words - (!spaceBefore && !isSpace(first) ? 1 : 0) + (next >= 0 && !isSpace(next) && isSpace(last) ? 1 : 0);
}

/**
 * How many words replacing `from` to `to` of `doc` with `insert` adds, given the words `insert`
 * holds on its own (counted as it was built), and those of the stretch replaced if counted ahead:
 * only the characters at their ends are read again.
 */
export function wordsAddedByCounted(doc: Text, from: number, to: number, insert: Text, insertWords: number, removedWords?: number): number {
  const reader = new ForwardReader(doc);
  const spaceBefore = from === 0 || isSpace(reader.charAt(from - 1));
  const next = to < doc.length ? reader.charAt(to) : -1;
  const removed =
    removedWords === undefined || to === from
      ? reader.wordStarts(from, to, spaceBefore, next)
      : wordStartsOfCounted(removedWords, reader.charAt(from), reader.charAt(to - 1), spaceBefore, next);
  if (insert.length === 0) return wordStarts(spaceBefore, [], next) - removed;
  const first = insert.sliceString(0, 1).charCodeAt(0);
  const last = insert.sliceString(insert.length - 1).charCodeAt(0);
  return wordStartsOfCounted(insertWords, first, last, spaceBefore, next) - removed;
}

/**
 * Words an edit adds, worked out by whoever made it as it was made: a replace-all's changes take
 * in the text between its matches, and counting through them would read the whole script again.
 */
export const wordsAdded = Annotation.define<number>();

/** The word count of the editor's text; a text built in steps was counted on the way. */
export const wordCountField = StateField.define<number>({
  create: (state) => countedWords(state.doc) ?? countDocWords(state.doc),
  update: (words, tr) => {
    if (!tr.docChanged) return words;
    const known = knownFiguresOf(tr)?.words;
    if (known !== undefined) return known;
    const added = tr.annotation(wordsAdded);
    return added !== undefined ? words + added : updateDocWordCount(words, tr.startState.doc, tr.state.doc, tr.changes);
  },
});

/**
 * The kind of line `index` (0-based) as classifying every line in turn with no cursor rule gives
 * it, from the kinds the editor keeps with its cursor rule. The rule only turns into action a cue
 * with a blank line or nothing after it, which the blank line's kind does not see, so the state
 * the editor's kinds leave at a line is the plain classification's too, and only the lines from
 * there to `index` are classified.
 */
export function plainLineKind(state: EditorState, index: number): LineKind {
  const { doc } = state;
  const { line: start, restart } = classifierStartBefore(state, index);
  const lineState = { ...restart };
  const below = marksBelowFrom(doc, start);
  let kind: LineKind = 'empty';
  for (let at = start; at <= index; at++, below.index++) kind = classifyLine(doc.line(at + 1).text, lineState, below);
  return kind;
}

/** The figures of `state`'s text and cursor; `editSize` is the size of the edit that led to it. */
export function readLiveFigures(state: EditorState, editSize: number): LiveFigures {
  const { doc } = state;
  const index = cursorLineIndex(state);
  const line = doc.line(index + 1);
  return {
    chars: doc.length,
    words: state.field(wordCountField),
    lines: doc.lines,
    line: index,
    lineText: line.text,
    kind: plainLineKind(state, index),
    editSize,
  };
}

/** Characters inserted plus removed by `changes`. */
export function editSize(changes: ChangeSet): number {
  let size = 0;
  changes.desc.iterChangedRanges((fromA, toA, fromB, toB) => {
    size += toA - fromA + (toB - fromB);
  });
  return size;
}
