// A paste or drop of megabytes into the editor. Building the editor's text of the string, and
// counting the words it adds and takes away, held the window for a few hundred milliseconds in the
// task of the paste; so a large one's text is built a slice at a time, each in a task of its own,
// its words counted on the way, and the words of the text it replaces counted in steps too. It then
// goes in as one edit (one undo step), as the editor's own paste or drop would have made it. Keys
// and pastes meanwhile are held and typed after it. Put in a piece a frame instead, as a long
// replace-all is, each piece cost the window about what the one edit does in drawing the lines it
// moves, so a paste of a few megabytes held it longer in all. A small one is the editor's own.

import { isolateHistory } from '@codemirror/commands';
import { EditorSelection, Text, type ChangeSet, type EditorState, type SelectionRange, type TransactionSpec } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { cursorNoticeField, showCursorNotice } from './cursorNotice';
import { readDroppedFiles, refusedFileDrop } from './droppedFiles';
import { textInSlices, type BuildOptions } from './editorText';
import { heldPaste, holdInput, releaseInput } from './heldInput';
import { wordsAdded, wordsAddedByCounted } from './liveFigures';
import { holdsNoBoneyardMark, insertsNoBoneyardMark } from './markFreeLines';
import { learnPartsInSteps } from './textParts';
import { isSpace } from '../screenplay/textFigures';
import { nextTask } from '../shell/nextTask';

/** A paste or drop that puts in and takes out fewer characters than this is made at once, as the editor's own. */
export const PASTE_AT_ONCE = 1 << 18;

/** How long counting the words of a stretch goes on before it gives way. */
const STEP_MS = 12;

export interface StepOptions extends BuildOptions {
  /** Characters put in and taken out from which an insert is made in steps. */
  fromChars?: number;
}

/** A selection kept through the edits made while a large insert is under way: where it goes. */
export interface KeptSelection {
  selection: EditorSelection;
}

const kept = new WeakMap<EditorView, Set<KeptSelection>>();

/** Keeps `selection` where it goes through the edits made from now on (with `keptSelections` in the editor). */
export function keepSelection(view: EditorView, selection: EditorSelection): KeptSelection {
  const place = { selection };
  let places = kept.get(view);
  if (!places) kept.set(view, (places = new Set()));
  places.add(place);
  return place;
}

export function letGoSelection(view: EditorView, place: KeptSelection | undefined): void {
  if (place) kept.get(view)?.delete(place);
}

/** Keys wait, but text from elsewhere, a cut or a click still change the text meanwhile. */
export const keptSelections = EditorView.updateListener.of((update) => {
  if (!update.docChanged) return;
  for (const place of kept.get(update.view) ?? []) place.selection = place.selection.map(update.changes);
});

/** The text from the editor's selection dragged out of it, while the drag lasts. */
const dragged = new WeakMap<EditorView, KeptSelection>();

/** Words in `doc` from `from` to `to`, read on their own, counted a line at a time and giving way every `stepMs`. */
async function wordsInSteps(doc: Text, from: number, to: number, pause: () => Promise<void>, stepMs = STEP_MS): Promise<number> {
  let words = 0;
  let inWord = false;
  let stepStart = performance.now();
  const chunks = doc.iterRange(from, to);
  for (let read = 0; !chunks.next().done; ) {
    const chunk = chunks.value;
    for (let at = 0; at < chunk.length; at++) {
      const space = isSpace(chunk.charCodeAt(at));
      if (!space && !inWord) words++;
      inWord = !space;
    }
    read += chunk.length;
    if (read >= 1 << 14) {
      read = 0;
      if (performance.now() - stepStart >= stepMs) {
        await pause();
        stepStart = performance.now();
      }
    }
  }
  return words;
}

/** One stretch of an edit: `from` to `to` replaced with `insert`, the words of each counted ahead. */
interface Piece {
  from: number;
  to: number;
  insert: Text;
  insertWords: number;
  removedWords?: number;
}

/** Words an edit of `pieces` (in order, none overlapping, positions in `doc`) adds, given their counts. */
function wordsAddedByPieces(doc: Text, pieces: readonly Piece[]): number {
  let added = 0;
  let shift = 0;
  let text = doc;
  for (const { from, to, insert, insertWords, removedWords } of pieces) {
    added += wordsAddedByCounted(text, from + shift, to + shift, insert, insertWords, removedWords);
    text = text.replace(from + shift, to + shift, insert);
    shift += insert.length - (to - from);
  }
  return added;
}

/** Up to this many characters a stretch's words are counted in the edit: no time worth a step. */
const COUNTED_AT_ONCE = 1 << 16;

/** The words of each selected stretch of `doc` counted in steps; undefined for one no longer than `atOnce`. */
async function removedWordsInSteps(
  doc: Text,
  ranges: readonly SelectionRange[],
  pause: () => Promise<void>,
  atOnce = COUNTED_AT_ONCE,
): Promise<(number | undefined)[]> {
  const counts: (number | undefined)[] = [];
  for (const { from, to } of ranges) counts.push(to - from > atOnce ? await wordsInSteps(doc, from, to, pause) : undefined);
  return counts;
}

/** Chunks compared between two looks at the clock. */
const CHUNKS_A_LOOK = 256;

/**
 * How many characters `doc` from `from` to `to` and `text` share at their start (`backward` false)
 * or end, compared a line at a time and giving way every `stepMs`.
 */
async function sharedRunInSteps(doc: Text, from: number, to: number, text: Text, backward: boolean, pause: () => Promise<void>, stepMs = STEP_MS): Promise<number> {
  // Both are read in the same chunks (lines and line breaks) while they agree.
  const here = backward ? doc.iterRange(to, from) : doc.iterRange(from, to);
  const there = text.iter(backward ? -1 : 1);
  let run = 0;
  let stepStart = performance.now();
  for (let chunks = 1; ; chunks++) {
    const a = here.next().value;
    const b = there.next().value;
    if (here.done || there.done) return run;
    if (a !== b) {
      const both = Math.min(a.length, b.length);
      let same = 0;
      if (backward) while (same < both && a.charCodeAt(a.length - 1 - same) === b.charCodeAt(b.length - 1 - same)) same++;
      else while (same < both && a.charCodeAt(same) === b.charCodeAt(same)) same++;
      return run + same;
    }
    run += a.length;
    if (chunks % CHUNKS_A_LOOK === 0 && performance.now() - stepStart >= stepMs) {
      await pause();
      stepStart = performance.now();
    }
  }
}

/** What a paste over `from`–`to` of `doc` shares with the text it puts there, at either end. */
interface SharedEnds {
  start: number;
  end: number;
}

/** Shared ends shorter than this are not worth taking from the editor's own text. */
const SHARED_WORTH_TAKING = 1 << 16;

/** The stretch `from`–`to` of `doc` and `text`'s shared ends, compared in steps; null when too short to matter. */
async function sharedEndsInSteps(
  doc: Text,
  from: number,
  to: number,
  text: Text,
  pause: () => Promise<void>,
  worth = SHARED_WORTH_TAKING,
): Promise<SharedEnds | null> {
  const start = await sharedRunInSteps(doc, from, to, text, false, pause);
  const end = Math.min(await sharedRunInSteps(doc, from, to, text, true, pause), Math.min(to - from, text.length) - start);
  return start + end >= worth ? { start, end } : null;
}

/**
 * `text` put over `from`–`to` of `doc`, with the ends it shares with that stretch taken from `doc`
 * itself: the new text then shares the old one's parts there, so whatever compares the two (the
 * unsaved mark, the parse's reuse) skips them instead of reading the whole script.
 */
function withSharedEnds(doc: Text, from: number, to: number, text: Text, { start, end }: SharedEnds): Text {
  return doc.slice(from, from + start).append(text.slice(start, text.length - end)).append(doc.slice(to - end, to));
}

/**
 * Holds input, builds `text` and `count`s what it needs of the editor's text, in steps; then, unless
 * the editor became read-only or was closed meanwhile, dispatches `edit`, given the counts if the
 * text is still the one counted. Keys held meanwhile are typed after it as an undo step of their own.
 */
async function insertInSteps<Counted>(
  view: EditorView,
  text: string,
  options: StepOptions,
  count: (doc: Text, pause: () => Promise<void>, built: Text) => Promise<Counted>,
  edit: (state: EditorState, built: Text, builtWords: number, counted: Counted | undefined) => TransactionSpec,
): Promise<boolean> {
  holdInput(view);
  try {
    const pause = options.pause ?? nextTask;
    const { doc, words } = await textInSlices(text, { ...options, pause });
    // What the new parts do to an open boneyard, read in steps here: the edit keeps them as parts of
    // the editor's text, and the lines in view after it then add them up instead of reading every
    // line put in (a script with boneyards throughout held the window for the whole paste's lines).
    await learnPartsInSteps(doc, () => view.dom.isConnected, pause);
    const counting = view.state.doc;
    const counted = await count(counting, pause, doc);
    // The edit in a task of its own, not after the last steps.
    await pause();
    const { state } = view;
    if (state.readOnly || !view.dom.isConnected) return false;
    view.dispatch(edit(state, doc, words, state.doc === counting ? counted : undefined), { annotations: isolateHistory.of('after') });
    return true;
  } finally {
    releaseInput(view);
  }
}

/**
 * Pastes `text` over the selection as it was (its ranges kept through edits from elsewhere
 * meanwhile) as the editor's paste does: with as many lines as ranges, a line into each; otherwise
 * all of it into each. Its text is built in steps, then one edit. Answers whether it was put in;
 * not when the editor became read-only or was closed meanwhile.
 */
export async function pasteInSteps(view: EditorView, text: string, options: StepOptions = {}): Promise<boolean> {
  const place = keepSelection(view, view.state.selection);
  const markFree = holdsNoBoneyardMark(text) ? [insertsNoBoneyardMark.of(true)] : [];
  try {
    return await insertInSteps(
      view,
      text,
      options,
      async (doc, pause, built) => {
        const { ranges } = place.selection;
        const removed = await removedWordsInSteps(doc, ranges, pause, options.atOnce);
        // Pasted over one stretch, as over the whole script: what it leaves as it was.
        const shared = ranges.length === 1 ? await sharedEndsInSteps(doc, ranges[0].from, ranges[0].to, built, pause, options.atOnce) : null;
        return { removed, shared };
      },
      (state, built, words, counted) => {
        const { ranges } = place.selection;
        const removed = counted?.removed;
        const { from, to } = ranges[0];
        // The same characters, sharing the editor's own parts where they are what was there.
        const doc = counted?.shared ? withSharedEnds(state.doc, from, to, built, counted.shared) : built;
        const byLine = ranges.length > 1 && doc.lines === ranges.length;
        // Ranges as the editor's own paste takes them: on a state with the kept selection.
        const at = state.selection.eq(place.selection) ? state : state.update({ selection: place.selection }).state;
        let line = 1;
        const { changes, selection } = at.changeByRange((range) => {
          const insert = byLine ? Text.of([doc.line(line++).text]) : doc;
          return { changes: { from: range.from, to: range.to, insert }, range: EditorSelection.cursor(range.from + insert.length, byLine ? -1 : 0) };
        });
        // A line each is left to the editor to count: it is rare, and the lines were never counted apart.
        const pieces = byLine ? null : ranges.map((range, index) => ({ from: range.from, to: range.to, insert: doc, insertWords: words, removedWords: removed?.[index] }));
        return {
          changes,
          selection,
          scrollIntoView: true,
          userEvent: 'input.paste',
          annotations: [...(pieces ? [wordsAdded.of(wordsAddedByPieces(state.doc, pieces))] : []), ...markFree],
        };
      },
    );
  } finally {
    letGoSelection(view, place);
  }
}

/**
 * Drops `text` at `at` as the editor's drop does, selected once in. `source` is the editor's own
 * selection dragged out of it, if it was: its text is put in again rather than built, and taken
 * from where it was in the same edit when the drop `moves` it. Other text is built in steps.
 */
export async function dropInSteps(
  view: EditorView,
  text: string,
  at: number,
  source: SelectionRange | null,
  moves: boolean,
  options: StepOptions = {},
): Promise<boolean> {
  // Dragged out of this editor: the same characters are in its text already.
  const fromHere = source !== null && source.to - source.from === text.length;
  const place = keepSelection(view, EditorSelection.single(at));
  // The editor's own dragged text is the same characters as `text`.
  const markFree = holdsNoBoneyardMark(text) ? [insertsNoBoneyardMark.of(true)] : [];
  const from = source && keepSelection(view, EditorSelection.create([source]));
  try {
    return await insertInSteps(
      view,
      fromHere ? '' : text,
      options,
      (doc, pause) => (from && fromHere ? wordsInSteps(doc, from.selection.main.from, from.selection.main.to, pause) : Promise.resolve(undefined)),
      (state, built, builtWords, counted) => {
        const dropAt = place.selection.main.from;
        const dragged = from?.selection.main ?? null;
        const taken = moves ? dragged : null;
        const insert = fromHere && dragged ? state.doc.slice(dragged.from, dragged.to) : built;
        const words = fromHere ? counted : builtWords;
        // As the editor's own drop makes them: the text taken first, and a drop inside it put where it was.
        const changes: ChangeSet = state.changes(taken ? [{ from: taken.from, to: taken.to }, { from: dropAt, insert }] : { from: dropAt, insert });
        const pieces: Piece[] = [{ from: dropAt, to: dropAt, insert, insertWords: words ?? 0 }];
        if (taken) pieces.splice(dropAt <= taken.from ? 1 : 0, 0, { from: taken.from, to: taken.to, insert: Text.empty, insertWords: 0, removedWords: words });
        // Left to the editor to count when the text changed under the count, or the drop is inside what it moves.
        const counts = words !== undefined && !(taken && dropAt > taken.from && dropAt < taken.to);
        view.focus();
        return {
          changes,
          selection: { anchor: changes.mapPos(dropAt, -1), head: changes.mapPos(dropAt, 1) },
          userEvent: taken ? 'move.drop' : 'input.drop',
          // The editor's own text, unless it changed since: then it may no longer be what was checked.
          annotations: [...(counts ? [wordsAdded.of(wordsAddedByPieces(state.doc, pieces))] : []), ...(fromHere && counted === undefined ? [] : markFree)],
        };
      },
    );
  } finally {
    letGoSelection(view, place);
    letGoSelection(view, from ?? undefined);
  }
}

/**
 * Drops the text of `files` at `at` as the editor's own file drop does (joined by line breaks,
 * through the clipboard filters, selected once in), `at` kept through edits made while they are
 * read; a long text in steps. A file left out is said where the drop was.
 */
async function dropFiles(view: EditorView, files: readonly File[], at: number, fromChars: number, options: StepOptions): Promise<void> {
  const place = keepSelection(view, EditorSelection.single(at));
  let text: string;
  let texts: string[];
  let refused: string | null;
  try {
    ({ texts, refused } = await readDroppedFiles(files));
    if (!view.dom.isConnected || view.state.readOnly) return;
    text = filtered(view.state, texts.join(view.state.lineBreak));
  } finally {
    letGoSelection(view, place);
  }
  const dropAt = place.selection.main.from;
  if (text.length >= fromChars) {
    await dropInSteps(view, text, dropAt, null, false, options);
  } else if (text) {
    view.focus();
    view.dispatch({ changes: { from: dropAt, insert: text }, selection: { anchor: dropAt, head: dropAt + text.length }, userEvent: 'input.drop' });
  }
  // Said once what was dropped is in, which would have taken the note away.
  if (refused !== null && view.dom.isConnected) showCursorNotice(view, refused, dropAt);
}

/** Characters a paste of `length` characters over the selection takes out and puts in. */
function pasteSize(state: EditorState, length: number): number {
  let size = 0;
  for (const range of state.selection.ranges) size += length + range.to - range.from;
  return size;
}

/** The clipboard's text as the editor takes it, through its input filters. */
export function filtered(state: EditorState, text: string): string {
  for (const filter of state.facet(EditorView.clipboardInputFilter)) text = filter(text, state);
  return text;
}

/** Whether a drop moves what is dragged rather than copying it, as the editor decides. */
function dropMoves(state: EditorState, event: DragEvent): boolean {
  const rule = state.facet(EditorView.dragMovesSelection);
  return rule.length > 0 ? rule[0](event) : !event.ctrlKey;
}

/** A paste as the editor makes it: at once, or in steps when it puts in or takes out much. */
export function pasteText(view: EditorView, text: string, fromChars: number, options: StepOptions): void {
  if (pasteSize(view.state, text.length) >= fromChars) {
    void pasteInSteps(view, text, options);
    return;
  }
  view.dispatch(view.state.replaceSelection(text), { userEvent: 'input.paste', scrollIntoView: true });
}

/**
 * Takes the editor's large pastes and drops, before its own handling builds their text at once;
 * and a paste held during a long edit, made as the paste would have been.
 */
export function largeInsertsExtension(options: StepOptions = {}) {
  const fromChars = options.fromChars ?? PASTE_AT_ONCE;
  return [
    keptSelections,
    cursorNoticeField,
    heldPaste.of((view, text) => pasteText(view, filtered(view.state, text), fromChars, options)),
    EditorView.domEventHandlers({
      paste(event, view) {
        if (view.state.readOnly) return false;
        const text = filtered(view.state, event.clipboardData?.getData('text/plain') || event.clipboardData?.getData('text/uri-list') || '');
        if (pasteSize(view.state, text.length) < fromChars) return false;
        event.preventDefault();
        void pasteInSteps(view, text, options);
        return true;
      },
      dragstart(_event, view) {
        letGoSelection(view, dragged.get(view));
        dragged.set(view, keepSelection(view, EditorSelection.create([view.state.selection.main])));
        return false;
      },
      dragend(_event, view) {
        letGoSelection(view, dragged.get(view));
        dragged.delete(view);
        return false;
      },
      drop(event, view) {
        const data = event.dataTransfer;
        if (view.state.readOnly || !data) return false;
        if (data.files.length > 0) {
          // Every file drop: the editor's own reads any file whole and says nothing of one it leaves out.
          const files = [...data.files];
          event.preventDefault();
          void dropFiles(view, files, view.posAtCoords({ x: event.clientX, y: event.clientY }, false), fromChars, options);
          return true;
        }
        const addressesOnly = dragged.has(view) ? null : refusedFileDrop(data);
        if (addressesOnly !== null) {
          // A file's address is not its text.
          event.preventDefault();
          showCursorNotice(view, addressesOnly, view.posAtCoords({ x: event.clientX, y: event.clientY }, false));
          return true;
        }
        const text = filtered(view.state, data.getData('Text'));
        const source = dragged.get(view)?.selection.main ?? null;
        const moves = source !== null && dropMoves(view.state, event);
        if (!text || text.length + (moves ? source.to - source.from : 0) < fromChars) return false;
        const at = view.posAtCoords({ x: event.clientX, y: event.clientY }, false);
        event.preventDefault();
        letGoSelection(view, dragged.get(view));
        dragged.delete(view);
        void dropInSteps(view, text, at, source, moves, options);
        return true;
      },
    }),
  ];
}

/** Large pastes and drops at the editor's thresholds. */
export const largePasteExtension = largeInsertsExtension();
