// Undo and Redo of an edit made in pieces (a replace-all over a long script). Each piece is an
// event of the editor's own history, marked as a piece of one step; Undo and Redo go through the
// pieces of the step on top, as many in a task as its time allows, so the writer presses Undo once and gets
// the whole edit undone without the window held for all of it at once. The history cannot apply
// one of its events a part at a time: undone as one event, a replace-all of a common word over
// the longest script held the window for most of a second. Keys typed meanwhile wait and are
// typed once the step is through, as they wait for the edit itself.

import { historyKeymap, invertedEffects, redo, undo } from '@codemirror/commands';
import { Prec, StateEffect, Transaction, type EditorState, type Extension } from '@codemirror/state';
import { EditorView, type KeyBinding } from '@codemirror/view';
import { holdInput, releaseInput } from './heldInput';
import { cursorLineIndex } from './cursorLine';
import { lineKindField } from './lineKinds';
import { wordCountField } from './liveFigures';
import { returnsToKnown, type KnownFigures } from './returnToKnown';

/** A piece of the step `step`, the `index`th of `count` made in turn. */
export interface PieceMark {
  readonly step: number;
  readonly index: number;
  readonly count: number;
}

/** Marks a transaction as a piece of a step; the history keeps the mark with the piece's event, both ways. */
export const pieceOfStep = StateEffect.define<PieceMark>();

let lastStep = 0;

/** A new step's number, for its pieces' marks. */
export function newStep(): number {
  return ++lastStep;
}

export function pieceMarkOf(tr: Transaction): PieceMark | null {
  for (const effect of tr.effects) if (effect.is(pieceOfStep)) return effect.value;
  return null;
}

/**
 * Whether another piece of the same step follows `tr` at once: a piece being made or redone
 * before the step's last, or one being undone after its first. What follows the whole text
 * (comparing it with the parsed one, parsing it again) waits for the last.
 */
export function anotherPieceFollows(tr: Transaction): boolean {
  const mark = pieceMarkOf(tr);
  if (!mark) return false;
  return tr.isUserEvent('undo') ? mark.index > 0 : mark.index < mark.count - 1;
}

/**
 * The longest a piece waits for a frame: a window not shown draws none. On a busy machine a
 * frame after a piece can take longer than a piece, and a shorter wait ran two pieces in a row.
 */
const FRAME_WAIT_MS = 150;

/** A task after the next frame is drawn, so that the window shows each piece; or after a while without one. */
export const afterNextFrame = () =>
  new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, FRAME_WAIT_MS);
    requestAnimationFrame(() => {
      clearTimeout(timer);
      setTimeout(resolve, 0);
    });
  });

type HistoryCommand = typeof undo;

/** The history's next transaction for `command`, made but not dispatched; null if there is none. */
function nextFromHistory(command: HistoryCommand, state: EditorState): Transaction | null {
  let next: Transaction | null = null;
  command({
    state,
    dispatch: (tr) => {
      next = tr;
    },
  });
  return next;
}

/** Views whose step is being undone or redone in pieces. */
const walking = new WeakSet<EditorView>();

/**
 * How long a task goes on with a step's pieces before the window draws. A piece's cost depends on
 * the machine and on what it changes, not on its length alone: a frame after each piece made a
 * long step take a frame per piece (over 130 on the longest script), so as many pieces go in a
 * task as its time allows, judged by the longest one so far.
 */
export const TASK_MS = 10;

/** How a walk gives way between its tasks and tells the time; tests run no frames and keep their own clock. */
export interface WalkPace {
  pause: () => Promise<void>;
  now?: () => number;
  taskMs?: number;
}

/**
 * Undoes or redoes the history's step on top: an ordinary edit at once, the pieces of an edit
 * made in pieces one after another, as many in a task as its time allows, each task after a
 * frame. Stops early if the text changes from elsewhere meanwhile or the editor becomes
 * read-only; what was done of it stays done.
 */
async function walkStep(view: EditorView, command: HistoryCommand, first: Transaction, pace: WalkPace): Promise<void> {
  const { pause, now = () => performance.now(), taskMs = TASK_MS } = pace;
  const step = pieceMarkOf(first)!.step;
  walking.add(view);
  holdInput(view);
  try {
    // The first alone: the press's own task has done other work already.
    let longest = timed(now, () => view.dispatch(first));
    let expected = view.state.doc;
    for (let more = true; more; ) {
      await pause();
      // Gone from the page (the script closed), changed from elsewhere, or read-only now.
      if (!view.dom.isConnected || view.state.doc !== expected || view.state.readOnly) break;
      const taskStart = now();
      do {
        const next = nextFromHistory(command, view.state);
        if (!next || pieceMarkOf(next)?.step !== step) {
          more = false;
          break;
        }
        longest = Math.max(longest, timed(now, () => view.dispatch(next)));
        expected = view.state.doc;
      } while (now() - taskStart + longest < taskMs);
    }
  } finally {
    walking.delete(view);
    // Told once more without "another follows", so that what waits for the last piece runs even
    // when the step stopped short of it.
    view.dispatch({ selection: view.state.selection, annotations: Transaction.addToHistory.of(false) });
    releaseInput(view);
  }
}

function timed(now: () => number, work: () => void): number {
  const start = now();
  work();
  return now() - start;
}

/** Undo or Redo as a command: the whole step on top, in pieces where it was made in pieces. */
function inSteps(command: HistoryCommand, inputType: 'historyUndo' | 'historyRedo', pace: WalkPace) {
  return (view: EditorView): boolean => {
    // Asked for while a step goes on (keys are held before they get here): it waits its turn as they do.
    if (walking.has(view)) {
      view.contentDOM.dispatchEvent(new InputEvent('beforeinput', { inputType, bubbles: true, cancelable: true }));
      return true;
    }
    if (view.state.readOnly) return false;
    const first = nextFromHistory(command, view.state);
    if (!first) return false;
    if (pieceMarkOf(first)) void walkStep(view, command, first, pace);
    else view.dispatch(first);
    return true;
  };
}

export const undoInSteps = inSteps(undo, 'historyUndo', { pause: afterNextFrame });
export const redoInSteps = inSteps(redo, 'historyRedo', { pause: afterNextFrame });

/** Undo and redo in steps with `pause` between the tasks, for tests that run no frames; with a clock, pieces go by its time. */
export function historyCommandsInSteps(pause: () => Promise<void>, clock: Omit<WalkPace, 'pause'> = { taskMs: 0 }) {
  const pace = { pause, ...clock };
  return { undo: inSteps(undo, 'historyUndo', pace), redo: inSteps(redo, 'historyRedo', pace) };
}

/** The history's keys, Undo and Redo going through a step's pieces. */
export function historyInStepsKeymap(commands = { undo: undoInSteps, redo: redoInSteps }): readonly KeyBinding[] {
  return historyKeymap.map((binding) =>
    binding.run === undo ? { ...binding, run: commands.undo } : binding.run === redo ? { ...binding, run: commands.redo } : binding,
  );
}

/** The figures of the text `tr` started from, which undoing (or redoing) it returns to. */
function figuresBefore(tr: Transaction): KnownFigures {
  const state = tr.startState;
  return {
    length: state.doc.length,
    cursorLine: cursorLineIndex(state),
    words: state.field(wordCountField, false),
    kinds: state.field(lineKindField, false),
  };
}

/**
 * The history keeps each piece's mark with its event, with the figures of the text undoing it
 * returns to, and Undo and Redo from the engine (the Edit menu's, as input events) go through the
 * pieces as the keys do, ahead of the history's own handler.
 */
export function historyInStepsExtension(commands = { undo: undoInSteps, redo: redoInSteps }): Extension {
  return [
    invertedEffects.of((tr) => {
      const marks = tr.effects.filter((effect) => effect.is(pieceOfStep));
      return marks.length === 0 ? marks : [...marks, returnsToKnown.of(figuresBefore(tr))];
    }),
    Prec.high(
      EditorView.domEventHandlers({
        beforeinput(event, view) {
          const command = event.inputType === 'historyUndo' ? commands.undo : event.inputType === 'historyRedo' ? commands.redo : null;
          if (!command) return false;
          event.preventDefault();
          command(view);
          return true;
        },
      }),
    ),
  ];
}
