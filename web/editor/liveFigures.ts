// The status bar's figures of the editor's text, kept by each edit: the word count is recounted only
// around the changed stretch, and the cursor line's kind is worked out from the nearest blank line
// before it. A keystroke then costs about the size of the edit, not of the script.

import { StateField, type ChangeSet, type EditorState, type Text } from '@codemirror/state';
import { classifyLine, createLineState } from '../screenplay/classifier';
import type { LiveFigures } from '../screenplay/textSource';
import { cursorLineIndex } from './cursorLine';
import { countWords, isSpace } from '../screenplay/textFigures';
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

/** How far a word runs on to the left of `pos` (`step` -1) or to its right (`step` 1) on its line. */
function wordReach(doc: Text, pos: number, step: -1 | 1): number {
  const line = doc.lineAt(pos);
  const text = line.text;
  let at = pos - line.from;
  let reach = 0;
  if (step < 0) {
    while (at > 0 && !isSpace(text.charCodeAt(at - 1))) {
      at--;
      reach++;
    }
  } else {
    while (at < text.length && !isSpace(text.charCodeAt(at))) {
      at++;
      reach++;
    }
  }
  return reach;
}

/**
 * The word count after `changes`, given the count before: only the stretch from the first to the
 * last change, widened to white space on both sides, is counted again in the old and the new text.
 */
export function updateDocWordCount(words: number, before: Text, after: Text, changes: ChangeSet): number {
  let fromA = Infinity;
  let toA = -1;
  let fromB = Infinity;
  let toB = -1;
  changes.iterChangedRanges((changeFromA, changeToA, changeFromB, changeToB) => {
    fromA = Math.min(fromA, changeFromA);
    toA = Math.max(toA, changeToA);
    fromB = Math.min(fromB, changeFromB);
    toB = Math.max(toB, changeToB);
  });
  if (toA < 0) return words;
  // The text outside the stretch is the same in both, so it widens by the same amounts in both.
  const left = wordReach(before, fromA, -1);
  const right = wordReach(before, toA, 1);
  const removed = countWords(before.sliceString(fromA - left, toA + right));
  const added = countWords(after.sliceString(fromB - left, toB + right));
  return words - removed + added;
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
