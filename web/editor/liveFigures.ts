// The status bar's figures of the editor's text, kept by each edit: the word count is recounted only
// around the changed stretch, and the cursor line's kind is worked out from the nearest blank line
// before it. A keystroke then costs about the size of the edit, not of the script.

import { StateField, type ChangeSet, type EditorState, type Text } from '@codemirror/state';
import { classifyLine, createLineState } from '../screenplay/classifier';
import type { LiveFigures } from '../screenplay/textSource';
import { cursorLineIndex } from './cursorLine';
import { isSpace } from '../screenplay/textFigures';
import type { LineKind } from '../screenplay/lineTypes';
import { freshLineBefore } from './lineKinds';
import { countedWords } from './editorText';

/** Every word of `doc`, counted chunk by chunk so the whole text is never built as one string. */
export function countDocWords(doc: Text): number {
  let words = 0;
  let inWord = false;
  for (const chunk of doc.iter()) {
    for (let at = 0; at < chunk.length; at++) {
      const space = isSpace(chunk.charCodeAt(at));
      if (!space && !inWord) words++;
      inWord = !space;
    }
  }
  return words;
}

/** Words starting in `text` from index `first` on: a non-space after a space, or at index 0. */
function wordStarts(text: string, first: number): number {
  let words = 0;
  let spaceBefore = first === 0 || isSpace(text.charCodeAt(first - 1));
  for (let at = first; at < text.length; at++) {
    const space = isSpace(text.charCodeAt(at));
    if (!space && spaceBefore) words++;
    spaceBefore = space;
  }
  return words;
}

/** Characters a read of the old text takes at least, so that nearby changes share one slice. */
const READ_BLOCK = 1024;

/**
 * The word count after `changes`, given the count before. A word is counted where it starts, and
 * only positions inside a change or just past it can start a word in one text and not the other,
 * so each change is counted again on its own, from the old text around it and its inserted text:
 * a replace-all in thousands of places costs its changes, not the stretch from the first to the
 * last, and the old text is read forward a block at a time.
 */
export function updateDocWordCount(words: number, before: Text, _after: Text, changes: ChangeSet): number {
  let count = words;
  let blockFrom = 0;
  let block = '';
  // Changes that touch come merged, so the position just past one is never inside the next.
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    const from = Math.max(0, fromA - 1);
    const to = Math.min(before.length, toA + 1);
    if (from < blockFrom || to > blockFrom + block.length) {
      blockFrom = from;
      block = before.sliceString(from, Math.max(to, Math.min(before.length, from + READ_BLOCK)));
    }
    // The character before the change (if any), the removed text, and the one after it (if any).
    const around = block.slice(from - blockFrom, to - blockFrom);
    const lead = fromA - from;
    const next = toA < before.length ? around.slice(-1) : '';
    count += wordStarts(around.slice(0, lead) + inserted.toString() + next, lead) - wordStarts(around, lead);
  });
  return count;
}

/** The word count of the editor's text; a text built in steps was counted on the way. */
export const wordCountField = StateField.define<number>({
  create: (state) => countedWords(state.doc) ?? countDocWords(state.doc),
  update: (words, tr) => (tr.docChanged ? updateDocWordCount(words, tr.startState.doc, tr.state.doc, tr.changes) : words),
});

/**
 * The kind of line `index` (0-based) as classifying every line in turn with no cursor rule gives
 * it, from the kinds the editor keeps with its cursor rule. Both agree on which lines are blank
 * outside a boneyard (the rule only turns cues into action), and after such a line the classifier
 * starts afresh, so only the lines from there to `index` are classified.
 */
export function plainLineKind(state: EditorState, index: number): LineKind {
  const { doc } = state;
  const lineState = createLineState();
  let kind: LineKind = 'empty';
  for (let at = freshLineBefore(state, index); at <= index; at++) kind = classifyLine(doc.line(at + 1).text, lineState);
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
  changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    size += toA - fromA + (toB - fromB);
  });
  return size;
}
