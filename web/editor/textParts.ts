// What the editor knows of each part of a text: its words, and whether a line of it holds a
// boneyard mark. The editor's texts are trees whose parts end on line ends and are shared between
// a text and the texts made from it: the text a cut or a type-over takes away is kept for its undo,
// and the undo puts the same parts back. Known part by part, the 16 MiB script after select all,
// cut and undo costs only the few parts the edits made, where reading its characters again for the
// word count and for an open boneyard above the lines in view held the window 300-500 ms.

import { ViewPlugin, type ViewUpdate } from '@codemirror/view';
import type { Text } from '@codemirror/state';
import { isSpace } from '../screenplay/textFigures';
import { nextTask } from '../shell/nextTask';

/** Words in each part counted so far. Parts never change, so an answer holds as long as the part lives. */
const partWords = new WeakMap<Text, number>();
/** Whether a line of each part holds "/*" or "*\/", for the parts looked at so far. */
const partMarks = new WeakMap<Text, boolean>();

/** Words in `chunks` read in turn, as one text. */
function wordsInChunks(chunks: Iterable<string>): number {
  let words = 0;
  let inWord = false;
  for (const chunk of chunks) {
    for (let at = 0; at < chunk.length; at++) {
      const space = isSpace(chunk.charCodeAt(at));
      if (!space && !inWord) words++;
      inWord = !space;
    }
  }
  return words;
}

/**
 * Every word of `doc`, counted by its parts: parts counted before are not read again. A line end
 * stands between two parts, so no word runs from one into the next and the counts add up.
 */
export function wordsByParts(doc: Text): number {
  let words = partWords.get(doc);
  if (words !== undefined) return words;
  const { children } = doc;
  if (!children) words = wordsInChunks(doc.iter());
  else {
    words = 0;
    for (const child of children) words += wordsByParts(child);
  }
  partWords.set(doc, words);
  return words;
}

/** Whether a line of `part` holds a boneyard mark; parts looked at before are not read again. */
export function holdsMark(part: Text): boolean {
  let marks = partMarks.get(part);
  if (marks !== undefined) return marks;
  const { children } = part;
  marks = false;
  if (!children) {
    for (const line of part.iterLines()) if (line.includes('/*') || line.includes('*/')) marks = true;
  } else {
    for (const child of children) if (holdsMark(child)) marks = true;
  }
  partMarks.set(part, marks);
  return marks;
}

/**
 * Calls `visit` with the lines `from` to `to` (0-based, `to` not included) of `doc` in order,
 * stepping over the parts wholly inside them that hold no boneyard mark: every line with a mark is
 * visited. `first` is the line `doc` starts at in the whole text.
 */
export function visitLinesWithMarks(doc: Text, from: number, to: number, visit: (line: string) => void, first = 0): void {
  const last = first + doc.lines;
  if (to <= first || from >= last) return;
  if (from <= first && last <= to && !holdsMark(doc)) return;
  const { children } = doc;
  if (!children) {
    const lines = doc.iterLines(Math.max(from, first) - first + 1, Math.min(to, last) - first + 1);
    for (let next = lines.next(); !next.done; next = lines.next()) visit(next.value);
    return;
  }
  let at = first;
  for (const child of children) {
    if (at >= to) break;
    visitLinesWithMarks(child, from, to, visit, at);
    at += child.lines;
  }
}

/** The parts of `doc` with no parts of their own and not known yet, in order. */
function unknownLeaves(doc: Text, into: Text[] = []): Text[] {
  if (partWords.has(doc) && partMarks.has(doc)) return into;
  if (!doc.children) into.push(doc);
  else for (const child of doc.children) unknownLeaves(child, into);
  return into;
}

/** How long reading parts goes on before it gives way. */
const STEP_MS = 8;

/**
 * Reads the parts of `doc` not known yet, a few at a time, giving way every `stepMs`; after it
 * `wordsByParts(doc)` and `holdsMark(doc)` only add up. `goOn` answers false to stop.
 */
export async function learnPartsInSteps(doc: Text, goOn: () => boolean, pause: () => Promise<void> = nextTask, stepMs = STEP_MS): Promise<void> {
  // Not in the edit's own task: finding the parts walks the whole tree.
  await pause();
  if (!goOn()) return;
  let stepStart = performance.now();
  for (const leaf of unknownLeaves(doc)) {
    wordsByParts(leaf);
    holdsMark(leaf);
    if (performance.now() - stepStart >= stepMs) {
      await pause();
      if (!goOn()) return;
      stepStart = performance.now();
    }
  }
  wordsByParts(doc);
  holdsMark(doc);
}

/** An edit that takes away this many characters or more has what it took read by parts, for its undo. */
export const LARGE_REMOVAL = 1 << 17;

/** Characters `update` took away. */
function removedBy(update: ViewUpdate): number {
  let removed = 0;
  update.changes.iterChangedRanges((fromA, toA) => {
    removed += toA - fromA;
  });
  return removed;
}

/**
 * After a large stretch is taken away (select all, then cut, Delete or a key), its parts are read
 * in steps, so that the undo that puts them back adds up what is known instead of reading them.
 */
export const learnTakenParts = ViewPlugin.fromClass(
  class {
    private learning: Text | null = null;
    private destroyed = false;
    update(update: ViewUpdate) {
      if (!update.docChanged || removedBy(update) < LARGE_REMOVAL) return;
      const taken = update.startState.doc;
      this.learning = taken;
      void learnPartsInSteps(taken, () => !this.destroyed && this.learning === taken);
    }
    destroy() {
      this.destroyed = true;
    }
  },
);
