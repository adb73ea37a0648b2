// What the editor knows of each part of a text: its words, and whether a boneyard is open after
// it, with one open before it or not. The editor's texts are trees whose parts end on line ends and are shared between
// a text and the texts made from it: the text a cut or a type-over takes away is kept for its undo,
// and the undo puts the same parts back. Known part by part, the 16 MiB script after select all,
// cut and undo costs only the few parts the edits made, where reading its characters again for the
// word count and for an open boneyard above the lines in view held the window 300-500 ms.

import { ViewPlugin, type ViewUpdate } from '@codemirror/view';
import type { Text } from '@codemirror/state';
import { isSpace } from '../screenplay/textFigures';
import { leavesBoneyardMark } from '../screenplay/classifier';
import { nextTask } from '../shell/nextTask';

/** Words in each part counted so far. Parts never change, so an answer holds as long as the part lives. */
const partWords = new WeakMap<Text, number>();

/** Words in `chunks` read in turn, as one text. */
export function wordsInChunks(chunks: Iterable<string>): number {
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

/** Whether a boneyard is open after `line`, given whether one was before it. */
export function boneyardAfterLine(line: string, open: boolean): boolean {
  if (open ? !line.includes('*/') : !line.includes('/*')) return open;
  // As the classifier reads it: after an end, the words left may open another.
  let text = line.trim();
  for (;;) {
    // A "/*" opens one wherever it stands on the line, as the print reads it.
    if (!open) {
      const opening = text.indexOf('/*');
      if (opening < 0) return false;
      text = text.slice(opening);
    }
    const close = text.indexOf('*/', open ? 0 : 2);
    if (close < 0) return true;
    open = false;
    text = text.slice(close + 2).trim();
  }
}

/** Whether a boneyard is open after a part: [with none open before it, with one open before it]. */
type Carry = readonly [boolean, boolean];
/** What each part does to an open boneyard, for the parts read so far. */
const partCarry = new WeakMap<Text, Carry>();

/** What `part` does to an open boneyard; parts read before are not read again. */
function carryOf(part: Text): Carry {
  let carry = partCarry.get(part);
  if (carry) return carry;
  let closedBefore = false;
  let openBefore = true;
  const { children } = part;
  if (!children) {
    // A line without a mark leaves it as it is.
    for (const line of part.iterLines()) {
      if (!line.includes('/*') && !line.includes('*/')) continue;
      closedBefore = boneyardAfterLine(line, closedBefore);
      openBefore = boneyardAfterLine(line, openBefore);
    }
  } else {
    for (const child of children) {
      const after = carryOf(child);
      closedBefore = after[closedBefore ? 1 : 0];
      openBefore = after[openBefore ? 1 : 0];
    }
  }
  partCarry.set(part, (carry = [closedBefore, openBefore]));
  return carry;
}

/**
 * Whether a boneyard is open after lines `from` to `to` (0-based, `to` not included) of `doc`,
 * given whether one is before them: the parts wholly inside them are taken by what they do,
 * read once. `first` is the line `doc` starts at in the whole text.
 */
export function boneyardOpenAfterLines(doc: Text, from: number, to: number, open: boolean, first = 0): boolean {
  const last = first + doc.lines;
  if (to <= first || from >= last) return open;
  if (from <= first && last <= to) return carryOf(doc)[open ? 1 : 0];
  const { children } = doc;
  if (!children) {
    const lines = doc.iterLines(Math.max(from, first) - first + 1, Math.min(to, last) - first + 1);
    for (let next = lines.next(); !next.done; next = lines.next()) open = boneyardAfterLine(next.value, open);
    return open;
  }
  let at = first;
  for (const child of children) {
    if (at >= to) break;
    open = boneyardOpenAfterLines(child, from, to, open, at);
    at += child.lines;
  }
  return open;
}

/** The parts of `doc` with no parts of their own and not known yet, in order. */
function unknownLeaves(doc: Text, into: Text[] = []): Text[] {
  if (partWords.has(doc) && partCarry.has(doc)) return into;
  if (!doc.children) into.push(doc);
  else for (const child of doc.children) unknownLeaves(child, into);
  return into;
}

/** How long reading parts goes on before it gives way. */
const STEP_MS = 8;

/**
 * Reads the parts of `doc` not known yet, a few at a time, giving way every `stepMs`; after it
 * `wordsByParts(doc)` and `boneyardOpenAfterLines` over it only add up. `goOn` answers false to stop.
 */
export async function learnPartsInSteps(doc: Text, goOn: () => boolean, pause: () => Promise<void> = nextTask, stepMs = STEP_MS): Promise<void> {
  // Not in the edit's own task: finding the parts walks the whole tree.
  await pause();
  if (!goOn()) return;
  let stepStart = performance.now();
  for (const leaf of unknownLeaves(doc)) {
    wordsByParts(leaf);
    carryOf(leaf);
    if (performance.now() - stepStart >= stepMs) {
      await pause();
      if (!goOn()) return;
      stepStart = performance.now();
    }
  }
  wordsByParts(doc);
  carryOf(doc);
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

/** The last line of each part holding "*\/", counted from the part's first line; -1 for none. */
const partLastClose = new WeakMap<Text, number>();

/**
 * The last line (0-based) of `doc` holding "*\/", or -1: a "/*" below it is closed by nothing and is
 * text. The parts are read from the end, each once, so after an edit only the parts it made are.
 */
export function lastBoneyardCloseLine(doc: Text): number {
  let last = partLastClose.get(doc);
  if (last !== undefined) return last;
  last = -1;
  const { children } = doc;
  if (!children) {
    let index = 0;
    for (const line of doc.iterLines()) {
      if (line.includes('*/')) last = index;
      index++;
    }
  } else {
    let first = doc.lines;
    for (let i = children.length - 1; i >= 0; i--) {
      first -= children[i].lines;
      const inChild = lastBoneyardCloseLine(children[i]);
      if (inChild >= 0) {
        last = first + inChild;
        break;
      }
    }
  }
  partLastClose.set(doc, last);
  return last;
}

/** `lastBoneyardCloseLine` of `doc` if it has been found, without reading anything. */
export function knownLastBoneyardCloseLine(doc: Text): number | undefined {
  return partLastClose.get(doc);
}

/** Whether each part holds a line that leaves a "/*" open. */
const partHasOpening = new WeakMap<Text, boolean>();

function hasOpening(part: Text): boolean {
  let has = partHasOpening.get(part);
  if (has !== undefined) return has;
  has = false;
  if (!part.children) {
    for (const line of part.iterLines()) {
      if (leavesBoneyardMark(line)) {
        has = true;
        break;
      }
    }
  } else {
    has = part.children.some(hasOpening);
  }
  partHasOpening.set(part, has);
  return has;
}

/**
 * The first line from `from` to `to` (0-based, inclusive) of `doc` leaving a "/*" open, or -1; the
 * parts wholly inside them that hold none are passed over, read once. `first` is the line `doc`
 * starts at in the whole text.
 */
export function firstBoneyardOpeningIn(doc: Text, from: number, to: number, first = 0): number {
  const last = first + doc.lines - 1;
  if (to < first || from > last) return -1;
  if (from <= first && last <= to && !hasOpening(doc)) return -1;
  const { children } = doc;
  if (!children) {
    let index = Math.max(from, first);
    const lines = doc.iterLines(index - first + 1, Math.min(to, last) - first + 2);
    for (let next = lines.next(); !next.done; next = lines.next(), index++) if (leavesBoneyardMark(next.value)) return index;
    return -1;
  }
  let at = first;
  for (const child of children) {
    if (at > to) break;
    const found = firstBoneyardOpeningIn(child, from, to, at);
    if (found >= 0) return found;
    at += child.lines;
  }
  return -1;
}
