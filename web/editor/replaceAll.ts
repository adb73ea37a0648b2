// "Replace all" from the find panel. The matches are looked for a slice of time at a time, giving
// way to the page between slices, and then replaced in one edit of the editor (one undo step), as
// the panel's own command does; on a long script a common word has thousands of matches, and
// finding them all in the same task as the edit held the window for that long as well.
// A common word's thousands of matches, one change each, cost the edit a quarter of a second, so
// they are gathered into fewer changes as they are found (joinedChanges.ts).

import { getSearchQuery, replaceAll as replaceAllAtOnce, type SearchQuery } from '@codemirror/search';
import type { EditorState, Text } from '@codemirror/state';
import { EditorView, ViewPlugin } from '@codemirror/view';
import { JoinedChanges, replacedMatches, type Span } from './joinedChanges';
import { wordsAdded } from './liveFigures';

/** How long the search goes on before it gives way to the page. */
const STEP_MS = 8;
/** How often the search starts again on a text that changed under it before it gives up. */
const RESTARTS = 3;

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

/** Every match in `state` to replace, found in steps and joined into changes; null if the text changed meanwhile. */
async function changesInSteps(
  view: EditorView,
  state: EditorState,
  query: SearchQuery,
  insert: string,
  { stepMs = STEP_MS, pause = nextTask }: StepOptions,
): Promise<JoinedChanges | null> {
  const doc: Text = state.doc;
  const cursor = query.getCursor(state);
  const changes = new JoinedChanges(doc, insert);
  let stepStart = performance.now();
  for (let next = cursor.next(); !next.done; next = cursor.next()) {
    const match = next.value as Match;
    // The panel's own command leaves such a match alone too.
    if (match.precise !== false) changes.add({ from: match.from, to: match.to });
    if (performance.now() - stepStart >= stepMs) {
      await pause();
      if (view.state.doc !== doc) return null;
      stepStart = performance.now();
    }
  }
  return changes;
}

/** Where positions must map as if each match were replaced alone: what the editor draws, and the selection. */
function keptApart(view: EditorView): Span[] {
  return [view.viewport, ...view.state.selection.ranges];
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
      const changes = await changesInSteps(view, state, query, insert, options);
      // The writer may have changed the query or the text meanwhile, or the editor become read-only.
      if (changes === null || !getSearchQuery(view.state).eq(query)) continue;
      const count = changes.matchCount;
      const replaced = changes.replaced;
      if (count === 0 || replaced === null || view.state.readOnly) return false;
      view.dispatch({
        changes: changes.changes(keptApart(view)),
        effects: EditorView.announce.of(`${view.state.phrase('replaced $ matches', count)}.`),
        annotations: [wordsAdded.of(changes.wordsAdded), replacedMatches.of(replaced)],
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
