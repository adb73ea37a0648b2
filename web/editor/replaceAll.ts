// "Replace all" from the find panel. The matches are looked for a slice of time at a time, giving
// way to the page between slices, and then replaced in one edit of the editor (one undo step), as
// the panel's own command does; on a long script a common word has thousands of matches, and
// finding them all in the same task as the edit held the window for that long as well.
// A common word's thousands of matches, one change each, cost the edit a quarter of a second, so
// they are gathered into fewer changes as they are found (joinedChanges.ts).
// On the longest scripts even that one edit held the window for a few hundred milliseconds, so a
// replace-all over that much text is made in pieces, each an edit of its own in a task of its own,
// marked as pieces of one undo step, which Undo and Redo go through in pieces too (historyInSteps.ts).
// Keys typed from the click on are held and typed once it is all in.
// A regular expression's matches, over a long text, are found by the search worker with what each
// is replaced by, and then go the same way: joined into changes in steps and made in pieces.

import { isolateHistory } from '@codemirror/commands';
import { getSearchQuery, replaceAll as replaceAllAtOnce, type SearchQuery } from '@codemirror/search';
import { EditorState, StateEffect, StateField, Transaction, type Extension, type Text } from '@codemirror/state';
import { EditorView, ViewPlugin } from '@codemirror/view';
import { holdInput, holdInputExtension, releaseInput } from './heldInput';
import { afterNextFrame, anotherPieceFollows, newStep, pieceOfStep } from './historyInSteps';
import { JoinedChanges, replacedMatches, type PieceBounds, type Span } from './joinedChanges';
import { QueryMatches, unquote } from './queryMatches';
import { readsAsFound, searchedInWorker, spanningSearchExtension, spanningSearchOf, type SpanningSearchOptions } from './spanningSearch';
import { wordsAdded } from './liveFigures';
import { nextTask } from '../shell/nextTask';

/** How long the search goes on before it gives way to the page. */
const STEP_MS = 8;
/** How often the search starts again on a text that changed under it before it gives up. */
const RESTARTS = 3;

/**
 * A replace-all whose changes cover more text than this is made in pieces of about this much text.
 * A piece costs the editor about what the text it covers does (its undo step and the line kinds
 * go over all of it), whatever the number of matches in it; what follows the whole text waits for
 * the last piece. Its undo and redo are made a piece at a time too, each taking back the word count
 * and line kinds its text had (returnToKnown.ts).
 */
export const PIECE_CHARS = 1 << 17;

export interface StepOptions {
  stepMs?: number;
  pause?: () => Promise<void>;
  pieceChars?: number;
  spanning?: SpanningSearchOptions;
}

/** Views whose replace-all is under way, so that a second click does not start another. */
const running = new WeakSet<EditorView>();

/**
 * The text each match of `query` is replaced with, when it is the same for all of them: the replace
 * field as the query reads it (escapes such as `\n` unquoted). Null for a regular expression, which
 * refers to its groups: over a long text the search worker finds its matches and their replacements.
 */
function plainReplacement(query: SearchQuery): string | null {
  return query.regexp ? null : unquote(query, query.replace);
}

/**
 * Matches taken in order, each `next` stopping by its deadline; `insert` is the last one's own
 * replacement, where the matches bring their own.
 */
interface MatchesInTurn {
  readonly from: number;
  readonly to: number;
  readonly insert?: string;
  readonly done: boolean;
  next(deadline: number): boolean;
}

/** The matches the search worker found, with what each is replaced by, taken in turn. */
class FoundMatches implements MatchesInTurn {
  from = -1;
  to = -1;
  insert = '';
  done = false;
  private at = 0;

  constructor(
    private readonly positions: Int32Array,
    private readonly inserts: readonly string[],
  ) {}

  next(): boolean {
    if (this.at === this.inserts.length) {
      this.done = true;
      return false;
    }
    this.from = this.positions[2 * this.at];
    this.to = this.positions[2 * this.at + 1];
    this.insert = this.inserts[this.at++];
    return true;
  }
}

/**
 * Every match in `state` to replace, taken in steps and joined into changes, each replaced by
 * `replacement` or, when null, by its own; null if the text changed meanwhile.
 */
async function changesInSteps(
  view: EditorView,
  state: EditorState,
  matches: MatchesInTurn,
  replacement: string | null,
  { stepMs = STEP_MS, pause = nextTask }: StepOptions,
): Promise<JoinedChanges | null> {
  const doc: Text = state.doc;
  const changes = new JoinedChanges(doc, replacement);
  for (;;) {
    const deadline = performance.now() + stepMs;
    while (matches.next(deadline)) {
      changes.add(matches.from, matches.to, matches.insert);
      if (performance.now() >= deadline) break;
    }
    if (matches.done) return changes;
    await pause();
    if (view.state.doc !== doc) return null;
  }
}

/**
 * The matches of a regular expression's replace-all, and what each is replaced by, as the panel's
 * own command finds them, from the search worker. 'dropped' when the text or the query changed
 * meanwhile; 'failed' when the worker could not answer or read otherwise than the text.
 */
async function regexpMatchesInWorker(
  view: EditorView,
  state: EditorState,
  query: SearchQuery,
  { stepMs = STEP_MS, pause = nextTask, spanning }: StepOptions,
): Promise<FoundMatches | 'dropped' | 'failed'> {
  let deadline = performance.now() + stepMs;
  const steps = {
    due: () => performance.now() >= deadline,
    pause: async () => {
      await pause();
      deadline = performance.now() + stepMs;
      return view.state.doc === state.doc;
    },
  };
  const search = spanningSearchOf(view, spanning);
  const stillAsked = (now: EditorState) => now.doc === state.doc && getSearchQuery(now).eq(query);
  const reply = await search.ask(state, query, { type: 'all' }, steps, stillAsked);
  if (reply === 'dropped' || reply === 'failed') return reply;
  if (!stillAsked(view.state)) return 'dropped';
  const { positions, inserts, edges } = reply;
  const count = inserts.length;
  const ends = count === 0 ? [] : [0, count - 1];
  // The page checks the first and the last match against its own text there.
  if (!ends.every((i, n) => readsAsFound(state.doc, positions[2 * i], positions[2 * i + 1], edges[n]))) {
    search.forget();
    return 'failed';
  }
  return new FoundMatches(positions, inserts);
}

/** Where positions must map as if each match were replaced alone: what the editor draws, and the selection. */
function keptApart(view: EditorView): Span[] {
  return [view.viewport, ...view.state.selection.ranges];
}

/**
 * Replaces every match of the find panel's query, its matches looked for in steps, in one edit or,
 * over a long script, in pieces that undo as one. Answers whether anything was replaced; a query
 * this cannot take in steps goes to the panel's own command, at once.
 */
export async function replaceAllInSteps(view: EditorView, options: StepOptions = {}): Promise<boolean> {
  if (running.has(view)) return false;
  running.add(view);
  // Keys and pastes in the editor wait from the click until the replace-all is in. Typed into the
  // text being looked through, each would start the search again, and a writer who kept typing
  // would see the replace-all given up.
  holdInput(view);
  try {
    for (let attempt = 0; attempt <= RESTARTS; attempt++) {
      const { state } = view;
      const query = getSearchQuery(state);
      if (state.readOnly || !query.valid) return false;
      const replacement = plainReplacement(query);
      let matches: MatchesInTurn;
      if (replacement === null) {
        if (!searchedInWorker(state, query, options.spanning)) return replaceAllAtOnce(view);
        const found = await regexpMatchesInWorker(view, state, query, options);
        if (found === 'failed') return getSearchQuery(view.state).eq(query) && replaceAllAtOnce(view);
        if (found === 'dropped') continue;
        matches = found;
      } else matches = new QueryMatches(state, query);
      const changes = await changesInSteps(view, state, matches, replacement, options);
      // The writer may have changed the query or the text meanwhile, or the editor become read-only.
      if (changes === null || !getSearchQuery(view.state).eq(query)) continue;
      const count = changes.matchCount;
      if (count === 0 || view.state.readOnly) return false;
      const pieces = changes.pieces(options.pieceChars ?? PIECE_CHARS);
      if (pieces.length > 1) return (await replaceInPieces(view, changes, pieces, options.pause ?? afterNextFrame)) > 0;
      const replaced = changes.replaced;
      if (replaced === null) return false;
      view.dispatch({
        changes: changes.changes(keptApart(view)),
        effects: announced(view, count),
        // Keys held meanwhile are typed right after it, as an undo step of their own.
        annotations: [wordsAdded.of(changes.wordsAdded), replacedMatches.of(replaced), isolateHistory.of('after')],
        userEvent: 'input.replace.all',
      });
      return true;
    }
    return false;
  } finally {
    running.delete(view);
    releaseInput(view);
  }
}

function announced(view: EditorView, count: number) {
  return EditorView.announce.of(`${view.state.phrase('replaced $ matches', count)}.`);
}

/**
 * Whether `update` is a piece of a replace-all, or of its undo or redo, that another piece follows
 * at once. What follows the whole text (comparing it with the parsed one, parsing it again) waits
 * for the last piece.
 */
export function morePiecesFollow(update: { readonly transactions: readonly Transaction[] }): boolean {
  return update.transactions.some(anotherPieceFollows);
}

const setUnderWay = StateEffect.define<boolean>();

/** Whether the pieces of a replace-all are being made: from its first piece until it is done. */
const piecesUnderWay = StateField.define<boolean>({
  create: () => false,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(setUnderWay)) value = effect.value;
    return value;
  },
});

/**
 * Makes `pieces` of `changes` one after another, each in a task of its own and an event of the
 * history of its own, marked as pieces of one undo step. Stops before a piece when the text changed
 * under them (text from elsewhere) or the editor became read-only; what is made stays one undo
 * step. Answers how many matches were replaced.
 */
async function replaceInPieces(view: EditorView, changes: JoinedChanges, pieces: readonly PieceBounds[], pause: () => Promise<void>): Promise<number> {
  const step = newStep();
  let replaced = 0;
  try {
    let expected: Text | null = null;
    for (const [index, bounds] of pieces.entries()) {
      if (expected) {
        await pause();
        if (view.state.doc !== expected || view.state.readOnly) break;
      }
      const before: Text = view.state.doc;
      const piece = changes.piece(bounds, keptApart(view));
      view.dispatch({
        changes: piece.changes,
        effects: [pieceOfStep.of({ step, index, count: pieces.length }), ...(expected ? [] : [setUnderWay.of(true)])],
        annotations: [wordsAdded.of(piece.wordsAdded), replacedMatches.of(piece.replaced)],
        // Never joined to the edit before it, nor to each other: the marks make them one step.
        userEvent: 'input.replace.all',
      });
      // A filter may have refused it.
      if (view.state.doc === before) break;
      expected = view.state.doc;
      replaced += piece.replaced.positions.length >> 1;
    }
  } finally {
    // Typing after it starts an undo step of its own.
    view.dispatch({
      effects: [setUnderWay.of(false), ...(replaced > 0 ? [announced(view, replaced)] : [])],
      annotations: isolateHistory.of('after'),
    });
  }
  return replaced;
}

/**
 * While a replace-all is under way, keys and pastes in the editor are held; while its pieces are
 * made, cursor moves are not undo history. Anything else that changes the text (a cut, text from
 * elsewhere) starts the search again, or stops the pieces after it.
 */
const holdWhilePieces: Extension = [
  piecesUnderWay,
  EditorState.transactionExtender.of((tr) =>
    tr.selection && tr.changes.empty && tr.startState.field(piecesUnderWay) ? { annotations: Transaction.addToHistory.of(false) } : null,
  ),
  holdInputExtension,
];

/** The find panel's "Replace all" button runs the replace-all in steps instead of its own command. */
const replaceAllButton = ViewPlugin.define((view) => {
  const onClick = (event: MouseEvent) => {
    const target = event.target instanceof Element ? event.target : null;
    const button = target?.closest('.cm-search button[name=replaceAll]');
    if (!button || !view.dom.contains(button)) return;
    // Caught on the way down, before the button's own handler runs the command at once.
    event.preventDefault();
    event.stopPropagation();
    void replaceAllInSteps(view);
  };
  view.dom.addEventListener('click', onClick, true);
  return {
    destroy() {
      view.dom.removeEventListener('click', onClick, true);
    },
  };
});

export const replaceAllInStepsExtension: Extension = [replaceAllButton, holdWhilePieces, spanningSearchExtension];
