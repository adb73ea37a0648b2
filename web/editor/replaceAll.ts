// "Replace all" from the find panel. The matches are looked for a slice of time at a time, giving
// way to the page between slices, and then replaced in one edit of the editor (one undo step), as
// the panel's own command does; on a long script a common word has thousands of matches, and
// finding them all in the same task as the edit held the window for that long as well.
//
// The edit's cost grows with the number of its changes far more than with their size: every change
// is applied to the text, inverted for undo, and mapped through by each field, decoration and mark.
// A common word's thousands of matches cost the page's thread a quarter of a second as one change
// each, so matches close together are replaced as one change over the text between them, which
// comes out the same. On screen and around the cursor each match stays its own change, so that the
// cursor, the scroll position and the marks in view map exactly as they would.

import { getSearchQuery, replaceAll as replaceAllAtOnce, type SearchQuery } from '@codemirror/search';
import type { ChangeSpec, EditorState, Text } from '@codemirror/state';
import { EditorView, ViewPlugin } from '@codemirror/view';

/** How long the search goes on before it gives way to the page. */
const STEP_MS = 8;
/** How often the search starts again on a text that changed under it before it gives up. */
const RESTARTS = 3;
/** The most text one change covers when it takes in several matches and the text between them. */
const JOINED_CHARS = 1 << 14;

export interface StepOptions {
  stepMs?: number;
  pause?: () => Promise<void>;
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Views whose replace-all is under way, so that a second click does not start another. */
const running = new WeakSet<EditorView>();

/**
 * The text each match of `query` is replaced with, when it is the same for all of them and is the
 * replace field as typed: a plain query whose replacement has no escapes. Null otherwise (a regular
 * expression refers to its groups), for the panel's own command to handle.
 */
function plainReplacement(query: SearchQuery): string | null {
  if (query.regexp) return null;
  if (!query.literal && query.replace.includes('\\')) return null;
  return query.replace;
}

interface Match {
  from: number;
  to: number;
  /** False when the match covers part of a character that case folding expands. */
  precise?: boolean;
}

/** Every match in `state` to replace, found in steps; null if the text changed meanwhile. */
async function matchesInSteps(
  view: EditorView,
  state: EditorState,
  query: SearchQuery,
  { stepMs = STEP_MS, pause = nextTask }: StepOptions,
): Promise<Match[] | null> {
  const doc: Text = state.doc;
  const cursor = query.getCursor(state);
  const matches: Match[] = [];
  let stepStart = performance.now();
  for (let next = cursor.next(); !next.done; next = cursor.next()) {
    const match = next.value as Match;
    // The panel's own command leaves such a match alone too.
    if (match.precise !== false) matches.push({ from: match.from, to: match.to });
    if (performance.now() - stepStart >= stepMs) {
      await pause();
      if (view.state.doc !== doc) return null;
      stepStart = performance.now();
    }
  }
  return matches;
}

/** Where a change must not reach over the text between two matches: what the editor draws, and the selection. */
function keptApart(view: EditorView): Array<{ from: number; to: number }> {
  const kept = view.visibleRanges.length > 0 ? [...view.visibleRanges] : [view.viewport];
  kept.push(view.viewport);
  for (const range of view.state.selection.ranges) kept.push({ from: range.from, to: range.to });
  return kept;
}

/**
 * The changes replacing `matches` (in order, not overlapping) in `doc` with `insert`: neighbouring
 * matches share one change, which also rewrites the text between them as it is, while the change
 * stays within `joinedChars`. A match touching a range of `apart` keeps a change of its own, and
 * no change reaches over text between two matches that touches one.
 */
export function joinedChanges(
  doc: Text,
  matches: ReadonlyArray<{ from: number; to: number }>,
  insert: string,
  apart: ReadonlyArray<{ from: number; to: number }>,
  joinedChars = JOINED_CHARS,
): ChangeSpec[] {
  const touches = (from: number, to: number) => apart.some((range) => range.from <= to && range.to >= from);
  const changes: ChangeSpec[] = [];
  let at = 0;
  while (at < matches.length) {
    const first = matches[at++];
    const parts = [insert];
    let last = first;
    if (!touches(first.from, first.to)) {
      for (; at < matches.length; at++) {
        const next = matches[at];
        if (next.to - first.from > joinedChars || touches(last.to, next.to)) break;
        parts.push(doc.sliceString(last.to, next.from), insert);
        last = next;
      }
    }
    changes.push({ from: first.from, to: last.to, insert: parts.join('') });
  }
  return changes;
}

/**
 * Replaces every match of the find panel's query in one edit, its matches looked for in steps.
 * Answers whether anything was replaced; a query this cannot take in steps goes to the panel's
 * own command, at once.
 */
export async function replaceAllInSteps(view: EditorView, options: StepOptions = {}): Promise<boolean> {
  if (running.has(view)) return false;
  running.add(view);
  try {
    for (let attempt = 0; attempt <= RESTARTS; attempt++) {
      const { state } = view;
      const query = getSearchQuery(state);
      if (state.readOnly || !query.valid) return false;
      const insert = plainReplacement(query);
      if (insert === null) return replaceAllAtOnce(view);
      const matches = await matchesInSteps(view, state, query, options);
      // The writer may have changed the query or the text meanwhile, or the editor become read-only.
      if (matches === null || !getSearchQuery(view.state).eq(query)) continue;
      if (matches.length === 0 || view.state.readOnly) return false;
      view.dispatch({
        changes: joinedChanges(view.state.doc, matches, insert, keptApart(view)),
        effects: EditorView.announce.of(`${view.state.phrase('replaced $ matches', matches.length)}.`),
        userEvent: 'input.replace.all',
      });
      return true;
    }
    return false;
  } finally {
    running.delete(view);
  }
}

/** The find panel's "Replace all" button runs the replace-all in steps instead of its own command. */
export const replaceAllInStepsExtension = ViewPlugin.define((view) => {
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
