// Every line's kind, kept in the editor state, and the "cm-<kind>" class on each line. At open only
// the top of a text is classified, so the first frame does not wait for the rest; the rest follows
// that frame in short steps that give way to typing. Until a step reaches a line, the lines in view
// are classified on their own from the blank line above them.

import { RangeSetBuilder, StateEffect, StateField, type EditorState, type Text, type Extension, type Transaction } from '@codemirror/state';
import { Decoration, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view';
import { classifyLines, createLineState, endsParagraph, isLoneCue, isParentheticalLine } from '../screenplay/classifier';
import { classifierStartAt, classifyFrom, reclassify, restartAfter, restartAt, restartAtOrBefore, withClassified, type LineKinds, type Restart } from './reclassify';
import { cursorLineIndex } from './cursorLine';
import { knownFiguresOf } from './returnToKnown';
import { LineKindList } from './lineKindList';
import { markFreeLines, noteMarkFreeLines } from './markFreeLines';
import { boneyardOpenAfterLines, lastBoneyardCloseLine } from './textParts';
import type { LineKind } from '../screenplay/lineTypes';

export type { LineKinds } from './reclassify';

/** Lines a step classifies at least; about five milliseconds on a busy machine. */
export const STEP_LINES = 8_000;
/** How long after an edit the steps wait, so that they run between bursts of typing. */
const TYPING_PAUSE_MS = 300;
/** How far above a line not yet classified the blank line to classify it from is looked for. */
const PROVISIONAL_REACH = 200;
/** Lines classified when the editor is made: more than a screen, well under a millisecond. */
export const OPENING_LINES = 300;

/** Whether line `index` (0-based) or the one before it is a capitalised line followed by a blank or nothing. */
function isNextToLoneCue(state: EditorState, index: number): boolean {
  const { doc } = state;
  const lone = (i: number) =>
    i >= 0 && i < doc.lines && isLoneCue(doc.line(i + 1).text, i + 1 < doc.lines ? doc.line(i + 2).text : null);
  return lone(index) || lone(index - 1);
}

/** The kinds of one step of the classification at open. */
const classifiedStep = StateEffect.define<{ start: number; kinds: readonly LineKind[] }>();

function updateKinds(kinds: LineKinds, tr: Transaction): LineKinds {
  noteMarkFreeLines(tr);
  let next = kinds;
  const known = knownFiguresOf(tr)?.kinds;
  if (known) next = known;
  else if (tr.docChanged) next = reclassify(kinds, tr);
  else if (tr.selection) {
    const before = cursorLineIndex(tr.startState);
    const after = cursorLineIndex(tr.state);
    // Only a cue followed by a blank line can change kind with the cursor.
    if (before !== after && (isNextToLoneCue(tr.state, before) || isNextToLoneCue(tr.state, after))) next = reclassify(kinds, tr);
  }
  for (const effect of tr.effects) if (effect.is(classifiedStep) && !tr.docChanged) next = withClassified(next, effect.value);
  return next;
}

/** The kinds at open: the first lines, to the first line after them that starts afresh; placeholders after. */
function openingKinds(state: EditorState): LineKinds {
  const pending: LineKinds = { list: LineKindList.filled('action', state.doc.lines), classified: 0 };
  const first = classifyFrom(state, 0, OPENING_LINES);
  return first ? withClassified(pending, first) : pending;
}

/**
 * One kind per document line, as classifying the whole text with the cursor line would give, for
 * the lines before `classified`. A new value after every edit that changes a kind; the same value
 * across cursor moves and edits that change none.
 */
export const lineKindField = StateField.define<LineKinds>({
  create: openingKinds,
  update: updateKinds,
});

/** Whether a boneyard is open where line `line` (0-based) starts, in a text. */
interface BoneyardAt {
  line: number;
  /** Where the line starts: an edit after this leaves the answer as it was. */
  from: number;
  open: boolean;
}

/** The last answer for each text, carried over edits after it, so that scrolling and typing below it do not scan again. */
const boneyardAnswers = new WeakMap<Text, BoneyardAt>();

/**
 * Whether a boneyard is open where line `index` starts, looking only at the boneyard marks of the
 * lines from `fresh` (a line where one is open or not as `openAtFresh` says) on. Lines without a
 * mark leave it as it is, so this is far quicker than classifying them: a replace-all that opens a
 * boneyard far above the lines in view still shows them as boneyard at once.
 */
function boneyardOpenAt(doc: Text, fresh: number, openAtFresh: boolean, index: number): boolean {
  const known = boneyardAnswers.get(doc);
  let open = openAtFresh;
  let from = fresh;
  if (known && known.line <= index && known.line >= fresh) ({ line: from, open } = known);
  // Lines a paste or drop put in with no mark leave it as it is: stepped over, not read.
  for (const { first, last } of markFreeLines(doc)) {
    if (last < from || first >= index) continue;
    if (first > from) open = boneyardOpenAfterLines(doc, from, first, open);
    from = last + 1;
  }
  if (from < index) open = boneyardOpenAfterLines(doc, from, index, open);
  boneyardAnswers.set(doc, { line: index, from: doc.line(index + 1).from, open });
  // A boneyard that nothing below closes is text: none is open.
  return open && lastBoneyardCloseLine(doc) >= index;
}

/**
 * Carries an answer kept for a text over to the edited text when the edit lies wholly at or after
 * `from`, the end of what the answer read.
 */
export function carryAnswerOverEdit<T extends { from: number }>(answers: WeakMap<Text, T>, update: ViewUpdate): void {
  const known = answers.get(update.startState.doc);
  if (!known) return;
  let after = true;
  update.changes.desc.iterChangedRanges((fromA) => {
    if (fromA < known.from) after = false;
  });
  if (after) answers.set(update.state.doc, known);
}

/**
 * Where the classifier starts for line `index` (0-based) and its state there: at `index` itself
 * when the line above is classified, else the line after the nearest blank line above it or after
 * the classified lines, as far up as `PROVISIONAL_REACH` lines at most.
 */
export function classifierStartBefore(state: EditorState, index: number): { line: number; restart: Restart } {
  const { list, classified } = state.field(lineKindField);
  const { doc } = state;
  let start = index;
  while (start > classified && index - start < PROVISIONAL_REACH && !endsParagraph(doc.line(start).text)) start--;
  if (start > classified) {
    const openAtClassified = restartAt(list, doc, classified)?.insideBoneyard ?? false;
    const open = boneyardOpenAt(doc, classified, openAtClassified, start);
    if (!open && index - start >= PROVISIONAL_REACH) {
      // No paragraph's start within reach: a parenthetical in it is most likely a speech's, which runs on from there.
      for (let at = start; at <= index; at++) if (isParentheticalLine(doc.line(at + 1).text)) return { line: at, restart: createLineState('dialogue') };
    }
    return { line: start, restart: { ...createLineState(open ? 'boneyard' : 'empty'), insideBoneyard: open } };
  }
  return restartAtOrBefore(list, doc, start);
}

/**
 * The kinds of lines `from` to `to` (0-based, inclusive) that are not classified yet, from the
 * nearest blank line above them, with a boneyard open there if one is; the steps put the rest
 * right later.
 */
function provisionalKinds(state: EditorState, from: number, to: number): LineKind[] {
  const { doc } = state;
  const { line: start, restart } = classifierStartBefore(state, from);
  // The kinds of the lines given wait on the two after them.
  const last = Math.min(doc.lines - 1, to + 2);
  const lines: string[] = [];
  for (let index = start; index <= last; index++) lines.push(doc.line(index + 1).text);
  return classifyLines(lines, cursorLineIndex(state) - start, classifierStartAt(doc, start, restart)).slice(from - start, to - start + 1);
}

/** The kind of line `lineNumber` (1-based). */
export function lineKindAt(state: EditorState, lineNumber: number): LineKind {
  const kinds = state.field(lineKindField, false);
  if (!kinds || lineNumber < 1 || lineNumber > state.doc.lines) return 'action';
  const index = lineNumber - 1;
  if (index < kinds.classified) return kinds.list.at(index) ?? 'action';
  return provisionalKinds(state, index, index)[0];
}

const lineDecoration = (kind: LineKind) => Decoration.line({ class: `cm-${kind}` });

/** The class of each line kind; a kind added to `LineKind` does not compile until it has one here. */
const LINE_DECORATIONS: Readonly<Record<LineKind, Decoration>> = {
  'scene-heading': lineDecoration('scene-heading'),
  transition: lineDecoration('transition'),
  character: lineDecoration('character'),
  parenthetical: lineDecoration('parenthetical'),
  dialogue: lineDecoration('dialogue'),
  lyrics: lineDecoration('lyrics'),
  section: lineDecoration('section'),
  synopsis: lineDecoration('synopsis'),
  note: lineDecoration('note'),
  boneyard: lineDecoration('boneyard'),
  action: lineDecoration('action'),
  empty: lineDecoration('empty'),
};

/** Decorations for the lines in view only: off-screen lines are not drawn, so they need none. */
function buildLineDecorations(view: EditorView): DecorationSet {
  const { state } = view;
  const { list, classified } = state.field(lineKindField);
  const builder = new RangeSetBuilder<Decoration>();
  const { doc } = state;
  let lastLine = 0;
  for (const { from, to } of view.visibleRanges) {
    const first = doc.lineAt(from).number;
    const last = doc.lineAt(to).number;
    const pending = Math.max(first - 1, classified);
    const provisional = pending <= last - 1 ? provisionalKinds(state, pending, last - 1) : [];
    let line = doc.line(first);
    for (;;) {
      if (line.number > lastLine) {
        const index = line.number - 1;
        const kind = index < classified ? list.at(index) : provisional[index - pending];
        builder.add(line.from, line.from, LINE_DECORATIONS[kind ?? 'action']);
        lastLine = line.number;
      }
      if (line.number >= last) break;
      line = doc.line(line.number + 1);
    }
  }
  return builder.finish();
}

/** Whether every change lies inside one line, past its start, and breaks no line. */
function keepsLineStarts(update: ViewUpdate): boolean {
  const doc = update.startState.doc;
  const after = update.state.doc;
  let keeps = true;
  // Through the bare positions: the change set itself would build each change's inserted text.
  update.changes.desc.iterChangedRanges((fromA, toA, fromB, toB) => {
    if (!keeps) return;
    const line = doc.lineAt(fromA);
    if (fromA === line.from || toA > line.to || after.lineAt(fromB).number !== after.lineAt(toB).number) keeps = false;
  });
  return keeps;
}

function isPartlyClassified(state: EditorState): boolean {
  return state.field(lineKindField).classified < state.doc.lines;
}

/** Lines a step classifies at a time when it goes on for as long as its time allows. */
const RUN_LINES = 1_000;
/** How long a step of the editor's own classifies; the engine runs some far slower than others. */
const STEP_MS = 8;

/**
 * The next step of classifying a long text, as an effect to dispatch; null once it is all
 * classified. Given `budgetMs`, runs of lines are classified until that time is spent instead of
 * `STEP_LINES` lines.
 */
export function classificationStep(state: EditorState, budgetMs = 0): StateEffect<{ start: number; kinds: readonly LineKind[] }> | null {
  const { list, classified } = state.field(lineKindField);
  const { doc } = state;
  if (classified >= doc.lines) return null;
  // Each step ends on a line that tells the state it leaves, so the next one starts there.
  const { line: start, restart } = restartAtOrBefore(list, doc, classified);
  if (budgetMs <= 0) {
    const run = classifyFrom(state, start, STEP_LINES, restart);
    return run ? classifiedStep.of(run) : null;
  }
  const deadline = performance.now() + budgetMs;
  const runs: (readonly LineKind[])[] = [];
  let next = start;
  let from = restart;
  for (let run = classifyFrom(state, next, RUN_LINES, from); run; run = classifyFrom(state, next, RUN_LINES, from)) {
    runs.push(run.kinds);
    next += run.kinds.length;
    if (next >= doc.lines || performance.now() >= deadline) break;
    const after = restartAfter(run.kinds[run.kinds.length - 1], doc.line(next).text);
    if (!after) break;
    from = after;
  }
  return runs.length > 0 ? classifiedStep.of({ start, kinds: runs.flat() }) : null;
}

const lineKindDecorations = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = buildLineDecorations(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged) carryAnswerOverEdit(boneyardAnswers, update);
      const kindsChanged = update.state.field(lineKindField) !== update.startState.field(lineKindField);
      if (update.viewportChanged || kindsChanged) {
        this.decorations = buildLineDecorations(update.view);
      } else if (update.docChanged) {
        // No kind changed: the classes stay on their lines, unless a line's start itself moved or
        // the lines in view are classified on their own.
        this.decorations =
          keepsLineStarts(update) && !isPartlyClassified(update.state)
            ? this.decorations.map(update.changes)
            : buildLineDecorations(update.view);
      }
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

/**
 * Classifies the rest of a text a step at a time, each in its own task, the first once the editor
 * has painted, and none while the writer is typing: a key never waits behind a step.
 */
const classificationSteps = ViewPlugin.fromClass(
  class {
    private timer: ReturnType<typeof setTimeout> | null = null;
    private frame: number | null = null;
    private lastEdit = -Infinity;
    constructor(private readonly view: EditorView) {
      // A task queued from a frame's callback runs after that frame is painted.
      this.frame = requestAnimationFrame(() => {
        this.frame = null;
        this.schedule();
      });
    }
    update(update: ViewUpdate) {
      if (update.docChanged) this.lastEdit = performance.now();
      this.schedule();
    }
    private schedule() {
      if (this.frame !== null || this.timer !== null || !isPartlyClassified(this.view.state)) return;
      const wait = Math.max(0, this.lastEdit + TYPING_PAUSE_MS - performance.now());
      this.timer = setTimeout(() => {
        this.timer = null;
        if (performance.now() - this.lastEdit < TYPING_PAUSE_MS) this.schedule();
        else this.step();
      }, wait);
    }
    private step() {
      const effect = classificationStep(this.view.state, STEP_MS);
      if (effect) this.view.dispatch({ effects: effect });
    }
    destroy() {
      if (this.frame !== null) cancelAnimationFrame(this.frame);
      if (this.timer !== null) clearTimeout(this.timer);
    }
  },
);

/** The line-kind field, the line classes and the steps that classify a long text; always installed. */
export function lineKindExtension(): Extension {
  return [lineKindField, lineKindDecorations, classificationSteps];
}
