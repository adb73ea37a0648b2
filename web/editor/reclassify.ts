// Line kinds after an edit or a cursor move without classifying the whole script again, and the
// whole script's kinds at open in steps.
//
// The classifier carries only the previous line's kind and the open boneyard from line to line,
// and a line's kind looks no further than its neighbours and the cursor. Both are known after any
// classified line from its kind and text, so the classifier can start again at any line below
// one. An edit therefore classifies from just above it to the first line after it whose kind (and
// so the state it leaves) is what it was; every other line keeps its kind. Lines past the
// classified part are classified later, in steps of a bounded number of lines, each starting from
// the state the one before left, whatever the text: no blank lines are needed between them.

import type { EditorState, Text, Transaction } from '@codemirror/state';
import { NOTE_REACH, classifyLine, classifyLines, createLineState, endsParagraph, isKeptBlankLine, stateAfterLine, MarksBelow, type ClassifierStart } from '../screenplay/classifier';
import { firstBoneyardOpeningIn, knownLastBoneyardCloseLine, lastBoneyardCloseLine } from './textParts';
import { markFreeLines, type MarkFreeLines } from './markFreeLines';
import { cursorLineIndex as cursorLine } from './cursorLine';
import { LineKindList } from './lineKindList';
import type { LineKind, LineState } from '../screenplay/lineTypes';

/** The kinds of every line; those from `classified` on are placeholders until a step reaches them. */
export interface LineKinds {
  readonly list: LineKindList;
  /** Lines before this one are classified as the whole text would be; the line before it tells the classifier's state. */
  readonly classified: number;
}

/** Up to this many lines, an edit with no fresh start near it classifies the text whole (a few milliseconds). */
export const WHOLE_TEXT_LINES = 20_000;
/** How far past the edit a fresh start is looked for before the rest is left to the steps. */
const LOOK_AHEAD_LINES = 400;
/**
 * An edit whose first and last changed lines are further apart than this (a replace-all over a long
 * script) classifies only this many lines from its start at once; the rest is left to the steps.
 */
export const LARGE_EDIT_LINES = 8_000;
/** The placeholder of a line not yet classified. */
const UNCLASSIFIED: LineKind = 'action';

function lineTexts(doc: Text, from: number, to: number, lead: readonly string[] = []): string[] {
  const lines: string[] = [...lead];
  const iterator = doc.iterLines(from + 1, to + 2);
  for (let next = iterator.next(); !next.done; next = iterator.next()) lines.push(next.value);
  return lines;
}

function wholeText(state: EditorState): LineKinds {
  const kinds = classifyLines(lineTexts(state.doc, 0, state.doc.lines - 1), cursorLine(state));
  return { list: LineKindList.of(kinds), classified: kinds.length };
}

/** The classifier's state at the start of a line, as the line before it left it. */
export type Restart = LineState;

const FRESH: Restart = Object.freeze(createLineState());

/** Where the classifier stands after a line of kind `kind` holding `text`, when that is known from the line alone. */
export function restartAfter(kind: LineKind | undefined, text: string): Restart | null {
  return kind === undefined ? null : stateAfterLine(kind, text);
}

/** Where the classifier stands at the start of line `index`, from the kind of the line before it, if known. */
export function restartAt(list: LineKindList, doc: Text, index: number): Restart | null {
  return index === 0 ? FRESH : restartAfter(list.at(index - 1), doc.line(index).text);
}

/**
 * The first line at or before `index` from which the classifier can start, and how it starts there:
 * `index` itself but after the rare line whose kind does not tell whether it left a boneyard open.
 */
export function restartAtOrBefore(list: LineKindList, doc: Text, index: number): { line: number; restart: Restart } {
  for (let at = Math.min(index, list.length); at > 0; at--) {
    const restart = restartAt(list, doc, at);
    if (restart) return { line: at, restart };
  }
  return { line: 0, restart: FRESH };
}

/**
 * Where the classifier starts at line `start` of `doc` (0-based) in `restart`: with the line above
 * and what the lines below say of the marks opened in those it is given.
 */
export function classifierStartAt(doc: Text, start: number, restart: Restart): ClassifierStart {
  return {
    state: restart,
    lineBefore: start > 0 ? doc.line(start).text : null,
    lineAfter: (index) => (start + index < doc.lines ? doc.line(start + index + 1).text : null),
    boneyardClosesBelow: (index) => lastBoneyardCloseLine(doc) > start + index,
  };
}

/** What the lines of `doc` say of the marks of line `start` (0-based) and those after it, `index` counted from it. */
export function marksBelowFrom(doc: Text, start: number): MarksBelow {
  const { lineAfter, boneyardClosesBelow } = classifierStartAt(doc, start, FRESH);
  return new MarksBelow([], lineAfter ?? (() => null), boneyardClosesBelow ?? (() => true));
}

/** The kinds of lines `start` to `end` (inclusive), the classifier starting at `start` as `restart` says. */
function classifyRun(doc: Text, start: number, end: number, cursor: number, restart: Restart): LineKind[] {
  return classifyLines(lineTexts(doc, start, end), cursor - start, classifierStartAt(doc, start, restart));
}

/**
 * The last line of `window` (lines from `start`) before its last two (a line's kind waits on the two
 * after it: a transition's on the cue under it, a cue's on its next line) that tells the state it leaves, or -1.
 */
function lastFreshLine(window: readonly LineKind[], start: number, doc: Text): number {
  for (let offset = window.length - 3; offset >= 0; offset--) {
    if (restartAfter(window[offset], doc.line(start + offset + 1).text)) return start + offset;
  }
  return -1;
}

/**
 * The kinds of lines from `start` (a line the classifier can start at, as `restart` says) on, as
 * far as `lines` lines reach and then to the next line it can start at, or to the end; null when
 * the text is classified.
 */
export function classifyFrom(
  state: EditorState,
  start: number,
  lines: number,
  restart: Restart = FRESH,
): { start: number; kinds: LineKind[] } | null {
  const { doc } = state;
  if (start >= doc.lines) return null;
  const cursor = cursorLine(state);
  for (let reach = lines; ; reach *= 2) {
    // One line past the reach: the last two lines of a run are not trusted.
    const end = Math.min(doc.lines - 1, start + reach + 1);
    const window = classifyRun(doc, start, end, cursor, restart);
    if (end === doc.lines - 1) return { start, kinds: window };
    const fresh = lastFreshLine(window, start, doc);
    if (fresh >= 0) return { start, kinds: window.slice(0, fresh - start + 1) };
  }
}

/** Takes the kinds of a step: lines from `run.start` (a classified line or the first after them) on, the last of them telling the state it leaves. */
export function withClassified(kinds: LineKinds, run: { start: number; kinds: readonly LineKind[] }): LineKinds {
  if (run.start > kinds.classified || run.start + run.kinds.length <= kinds.classified || run.start + run.kinds.length > kinds.list.length) return kinds;
  return {
    list: kinds.list.replace(run.start, run.start + run.kinds.length, run.kinds),
    classified: run.start + run.kinds.length,
  };
}

interface Region {
  /** First and last affected line in the new text (0-based, inclusive). */
  from: number;
  to: number;
  /** New line count minus old. */
  delta: number;
  /** Last affected line in the old text. */
  oldTo: number;
}

function changedRegion(tr: Transaction): Region | null {
  if (!tr.docChanged) return null;
  let fromB = Infinity;
  let toB = -1;
  let toA = -1;
  // Through the bare positions: the change set itself would build each change's inserted text.
  tr.changes.desc.iterChangedRanges((_fromA, endA, startB, endB) => {
    fromB = Math.min(fromB, startB);
    toB = Math.max(toB, endB);
    toA = Math.max(toA, endA);
  });
  const { doc } = tr.state;
  return {
    from: doc.lineAt(fromB).number - 1,
    to: doc.lineAt(toB).number - 1,
    delta: doc.lines - tr.startState.doc.lines,
    oldTo: tr.startState.doc.lineAt(toA).number - 1,
  };
}

/** Marks whose kinds look past their line: a boneyard's, and a note's, which its paragraph must close. */
const SPANNING_MARK = /\/\*|\*\/|\[\[|\]\]/;

/**
 * Whether `tr` is an edit inside one line that cannot change any kind: the cursor stays on that
 * line, the line stays a line with text, touches no boneyard or note mark, and keeps its kind, which is neither a
 * cue nor a heading nor in a boneyard (a cue's kind looks at its neighbours and the cursor). The
 * classifier's state after the line is then what it was, so every other line keeps its kind too.
 * This is most keystrokes, and it is answered without classifying anything but the edited line.
 */
function keepsEveryKind(previous: LineKinds, tr: Transaction): boolean {
  const before = tr.startState.doc;
  const { doc } = tr.state;
  if (doc.lines !== before.lines) return false;
  let line = -1;
  let single = true;
  tr.changes.desc.iterChangedRanges((fromA, toA) => {
    // A replace-all's thousands of changes: once two lines are known, the rest need no look.
    if (!single) return;
    const number = before.lineAt(fromA).number;
    if (line !== -1 && line !== number) single = false;
    if (before.lineAt(toA).number !== number) single = false;
    line = number;
  });
  if (!single || line === -1) return false;
  if (cursorLine(tr.startState) !== line - 1 || cursorLine(tr.state) !== line - 1) return false;
  const index = line - 1;
  // A line not yet classified keeps its placeholder whatever it says.
  if (index >= previous.classified) return true;
  const kind = previous.list.at(index);
  // A cue or heading line changes what the typing suggestions draw from: its chunk is replaced.
  if (kind === 'character' || kind === 'scene-heading' || kind === 'boneyard' || kind === 'empty') return false;
  const oldText = before.line(line).text;
  const newText = doc.line(line).text;
  if (newText.trim() === '' || SPANNING_MARK.test(oldText) || SPANNING_MARK.test(newText)) return false;
  // A kept blank line carries action on to the next line: typing into one can change that line.
  if (isKeptBlankLine(oldText)) return false;
  const state = { ...(restartAt(previous.list, before, index) ?? createLineState(index > 0 ? previous.list.at(index - 1) : 'empty')) };
  return classifyLine(newText, state) === kind;
}

/** An edit wholly past the classified lines: they keep their kinds, the placeholders follow the text. */
function shiftedPlaceholders(previous: LineKinds, region: Region | null): LineKinds {
  if (!region) return previous;
  const run = LineKindList.filled(UNCLASSIFIED, region.to - region.from + 1);
  return { list: previous.list.replaceWith(region.from, region.oldTo + 1, run), classified: previous.classified };
}

/**
 * A large edit: its lines, and every line after them, wait for the steps again, from the first
 * line it may change; the first of them are classified at once. Until the steps reach a line it
 * keeps its old kind (or a placeholder where lines were added or removed), and the lines in view are
 * classified on their own.
 */
function pendingFrom(previous: LineKinds, state: EditorState, area: Area, region: Region): LineKinds {
  // The area starts below the classified line, so the line it restarts from is classified too.
  const { line: start, restart } = restartAtOrBefore(previous.list, state.doc, area.low);
  const list = region.delta === 0 ? previous.list : shiftedPlaceholders(previous, region).list;
  const pending: LineKinds = { list, classified: start };
  const first = classifyFrom(state, start, LARGE_EDIT_LINES, restart);
  return first ? withClassified(pending, first) : pending;
}

/** How many lines above a changed line (or the cursor's) may change kind with it. */
const KINDS_REACH_UP = 2;

/** Lines whose kind may change (new text, 0-based, inclusive). */
interface Area {
  low: number;
  high: number;
}

/**
 * The edited lines with their neighbours, and each cursor line with the two lines before it, the ones
 * near each other taken together: an undo far from the cursor classifies around the edit and around
 * the cursor it left, not every line between.
 */
function changedAreas(region: Region | null, oldCursor: number, newCursor: number, lines: number): Area[] {
  // A line's kind waits on the two under it: a transition on the cue under it, which waits on its next line and the cursor.
  const areas: Area[] = [{ low: oldCursor - KINDS_REACH_UP, high: oldCursor }, { low: newCursor - KINDS_REACH_UP, high: newCursor }];
  if (region) areas.push({ low: region.from - KINDS_REACH_UP, high: region.to + 1 });
  areas.sort((a, b) => a.low - b.low);
  const merged: Area[] = [];
  for (const area of areas) {
    const last = merged[merged.length - 1];
    if (last && area.low <= last.high + LOOK_AHEAD_LINES) last.high = Math.max(last.high, area.high);
    else merged.push({ ...area });
  }
  return merged.map(({ low, high }) => ({ low: Math.max(low, 0), high: Math.min(high, lines - 1) }));
}

/** How the lines of the kinds being updated map onto the old ones: all but those past the edit keep their index. */
interface LineMapping {
  /** Last edited line in the new text, or -1 for none. */
  to: number;
  delta: number;
}

const UNMOVED: LineMapping = { to: -1, delta: 0 };

/**
 * The kinds after classifying `area` of `state`'s text again, given `previous` kinds whose lines
 * map onto the text's by `mapping`; `previous` itself when no kind changed.
 */
function reclassifyArea(previous: LineKinds, state: EditorState, area: Area, mapping: LineMapping): LineKinds | null {
  const { doc } = state;
  const { low, high } = area;
  const { delta } = mapping;
  const oldIndex = (index: number) => (index > mapping.to ? index - delta : index);
  const trusted = (index: number) => oldIndex(index) < previous.classified;
  const newCursor = cursorLine(state);

  // Start at the affected lines, from the state the line above them leaves.
  const { line: start, restart } = restartAtOrBefore(previous.list, doc, low);

  // Classify a short run first and a longer one only when no fresh start turned up in it.
  let window: LineKind[] = [];
  let end = start;
  for (let reach = 16; ; reach *= 4) {
    end = Math.min(doc.lines - 1, high + Math.min(reach, LOOK_AHEAD_LINES));
    window = classifyRun(doc, start, end, newCursor, restart);
    const stop = freshStart(window, start, high, end, doc, previous.list, oldIndex, trusted);
    if (stop >= 0) {
      const run = window.slice(0, stop - start + 1);
      if (delta === 0 && mapping.to < 0 && run.every((kind, offset) => kind === previous.list.at(start + offset))) return previous;
      return { list: previous.list.replace(start, oldIndex(stop + 1), run), classified: previous.classified + delta };
    }
    if (end === doc.lines - 1) return { list: previous.list.replace(start, previous.list.length, window), classified: doc.lines };
    if (reach >= LOOK_AHEAD_LINES) break;
  }
  // No fresh start near the edit: a short text is classified whole; in a long one the lines after
  // the run wait for the steps again.
  if (doc.lines <= WHOLE_TEXT_LINES) return null;
  const fresh = lastFreshLine(window, start, doc);
  return { list: previous.list.replace(start, oldIndex(end + 1), window), classified: fresh >= 0 ? fresh + 1 : start };
}

/**
 * The first line of a note that may run down to line `low` (0-based): the topmost line holding
 * "[[" in the paragraph above it (a boneyard closed before it on its line leaves it a note's opening), within the reach a note's end is looked for; else `low`.
 * Whether such a note is one hangs on its "]]" below, which an edit there may add or take away.
 */
function noteOpeningAbove(doc: Text, low: number): number {
  let opening = low;
  for (let at = low - 1; at >= 0 && low - at <= NOTE_REACH; at--) {
    const text = doc.line(at + 1).text;
    if (endsParagraph(text)) break;
    if (text.includes('[[')) opening = at;
  }
  return opening;
}

const BONEYARD_END = '*/';

/** Whether lines `from` to `to` (0-based, inclusive) of `doc` hold a boneyard's end; the stretches in `markFree` are not read. */
function holdsBoneyardEnd(doc: Text, from: number, to: number, markFree: readonly MarkFreeLines[] = []): boolean {
  let at = from;
  for (const stretch of [...markFree, { first: to + 1, last: to }]) {
    if (stretch.last < at || stretch.first > to + 1) continue;
    const lines = doc.iterLines(at + 1, Math.max(at, stretch.first) + 1);
    for (let next = lines.next(); !next.done; next = lines.next()) if (next.value.includes(BONEYARD_END)) return true;
    at = Math.max(at, stretch.last + 1);
  }
  return false;
}

/**
 * When `tr` moved the text's last boneyard end, a "/*" between where it was and where it is has
 * become a boneyard or text: the first lines (new text, 0-based) leaving one open there, if any.
 * What a large edit took away is not read: it is taken to have held the last end unless the end
 * is known to lie elsewhere.
 */
function boneyardsClosedAnew(tr: Transaction, region: Region): number[] {
  const before = tr.startState.doc;
  const { doc } = tr.state;
  const known = knownLastBoneyardCloseLine(before);
  const tookEnd =
    region.oldTo - region.from <= LARGE_EDIT_LINES
      ? holdsBoneyardEnd(before, region.from, region.oldTo)
      : known === undefined || (known >= region.from && known <= region.oldTo);
  if (!tookEnd && !holdsBoneyardEnd(doc, region.from, region.to, markFreeLines(doc))) return [];
  const oldLast = known ?? (tookEnd ? region.oldTo : lastBoneyardCloseLine(before));
  const newLast = lastBoneyardCloseLine(doc);
  const mapped = oldLast > region.oldTo ? oldLast + region.delta : Math.min(oldLast, region.from);
  if (mapped === newLast && oldLast < region.from) return [];
  const low = Math.max(0, Math.min(mapped, newLast));
  const high = Math.max(mapped, newLast, region.to);
  const first = firstBoneyardOpeningIn(doc, low, high);
  // The line of the last end may leave a "/*" open only with no boneyard open above it ("/*/"): the next one too.
  const next = first === low ? firstBoneyardOpeningIn(doc, low + 1, high) : -1;
  return [first, next].filter((line) => line >= 0);
}

/**
 * The kinds after `tr`, given the kinds before it. Answers `previous` itself when the transaction
 * changed neither the text nor any kind.
 */
export function reclassify(previous: LineKinds, tr: Transaction): LineKinds {
  if (tr.docChanged && keepsEveryKind(previous, tr)) return previous;
  const { state } = tr;
  const region = changedRegion(tr);
  const newCursor = cursorLine(state);
  let oldCursor = cursorLine(tr.startState);
  if (region && oldCursor > region.oldTo) oldCursor += region.delta;
  else if (region && oldCursor >= region.from) oldCursor = Math.min(Math.max(oldCursor, region.from), region.to);

  const areas = changedAreas(region, oldCursor, newCursor, state.doc.lines);
  if (region) {
    for (const area of areas) area.low = noteOpeningAbove(state.doc, area.low);
    for (const closed of boneyardsClosedAnew(tr, region)) areas.push({ low: Math.max(0, closed - KINDS_REACH_UP), high: closed });
    areas.sort((a, b) => a.low - b.low);
  }
  // The area holding the edit first: after it the kinds are the new text's lines.
  const edited = region ? areas.findIndex((area) => area.low <= region.from && region.to <= area.high) : -1;
  let kinds = previous;
  if (region) {
    const area = areas[edited];
    const mapping = { to: region.to, delta: region.delta };
    const next =
      area.low >= kinds.classified
        ? shiftedPlaceholders(kinds, region)
        : region.to - region.from > LARGE_EDIT_LINES
          ? pendingFrom(kinds, state, area, region)
          : reclassifyArea(kinds, state, area, mapping);
    if (!next) return wholeText(state);
    kinds = next;
  }
  for (const [at, area] of areas.entries()) {
    if (at === edited || area.low >= kinds.classified) continue;
    const next = reclassifyArea(kinds, state, area, UNMOVED);
    if (!next) return wholeText(state);
    kinds = next;
  }
  return kinds;
}

/**
 * The first line past `high` after which the classifier stands the same in the new and the old
 * text (a line of the same kind in both, that tells the state it leaves), or -1. The
 * lines past `high` are not edited, so their text is the same in both.
 */
function freshStart(
  window: readonly LineKind[],
  start: number,
  high: number,
  end: number,
  doc: Text,
  previous: LineKindList,
  oldIndex: (index: number) => number,
  trusted: (index: number) => boolean,
): number {
  // The last two lines of the run lack lines after them that their kinds wait on, so they are not trusted.
  for (let index = high + 1; index < end - 1; index++) {
    if (!trusted(index)) return -1;
    const kind = window[index - start];
    if (kind !== previous.at(oldIndex(index))) continue;
    if (restartAfter(kind, doc.line(index + 1).text)) return index;
  }
  return -1;
}
