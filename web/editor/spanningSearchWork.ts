// What the search worker does for a regular expression that can span lines. Such an expression's
// match has no length limit (`[^x]*` can take the rest of the script), and the panel's own search
// looks for it over the whole text after the cursor in one run of the expression, which no step
// can cut short. So the worker keeps a copy of the editor's text and runs the panel's own search
// over it: the same steps, the same cursor, the same expression engine, so the same matches.

import { SearchQuery } from '@codemirror/search';
import { ChangeSet, EditorSelection, EditorState, Text } from '@codemirror/state';

/** The fields of the panel's query, as they cross to the worker. */
export interface QueryFields {
  search: string;
  caseSensitive: boolean;
  literal: boolean;
  regexp: boolean;
  wholeWord: boolean;
  replace: string;
}

export const queryFields = (query: SearchQuery): QueryFields => ({
  search: query.search,
  caseSensitive: query.caseSensitive,
  literal: query.literal,
  regexp: query.regexp,
  wholeWord: query.wholeWord,
  replace: query.replace,
});

/**
 * A match found in the copy: where it is, its ends' text (to check the copy against the editor's
 * text there) and, when asked for, its groups.
 */
export interface FoundMatch {
  from: number;
  to: number;
  precise: boolean;
  /** The matched text, or its first and last `EDGE_CHARS` characters when longer. */
  edges: string;
  groups?: (string | undefined)[];
}

export const EDGE_CHARS = 64;

/** What the text at `from`–`to` reads at its ends: all of it when short. */
export const edgesAt = (doc: Text, from: number, to: number) =>
  to - from <= 2 * EDGE_CHARS ? doc.sliceString(from, to) : doc.sliceString(from, from + EDGE_CHARS) + doc.sliceString(to - EDGE_CHARS, to);

export type ToSearchWorker =
  /** A piece of a whole new text; the last piece ends it. */
  | { type: 'piece'; text: string; first: boolean; last: boolean }
  /** The editor's changes since the text sent, in order, as their JSON. */
  | { type: 'changes'; changes: unknown[] }
  /** The panel's next (after `curFrom`–`curTo`, round to the start) or previous match. */
  | { type: 'find'; id: number; query: QueryFields; head: number; direction: 'next' | 'previous'; curFrom: number; curTo: number; groups: boolean }
  /** Every match the panel's replace all replaces, with what each is replaced by. */
  | { type: 'all'; id: number; query: QueryFields; head: number };

export type FromSearchWorker =
  | { type: 'found'; id: number; length: number; match: FoundMatch | null }
  /** `edges`: of the first and the last match, to check the copy against the editor's text. */
  | { type: 'all'; id: number; length: number; positions: Int32Array; inserts: string[]; edges: string[] };

interface PanelMatch {
  from: number;
  to: number;
  precise?: boolean;
  match?: RegExpExecArray;
}

/**
 * The panel's own search for a query (not in the package's typings): what its find next, find
 * previous, replace and replace all run.
 */
interface PanelSearch {
  nextMatch(state: EditorState, curFrom: number, curTo: number): PanelMatch | null;
  prevMatch(state: EditorState, curFrom: number, curTo: number): PanelMatch | null;
  matchAll(state: EditorState, limit: number): readonly PanelMatch[] | null;
  getReplacement(match: PanelMatch): string;
}

const panelSearch = (fields: QueryFields) => (new SearchQuery(fields) as unknown as { create(): PanelSearch }).create();

function found(state: EditorState, match: PanelMatch | null, groups: boolean): FoundMatch | null {
  if (!match) return null;
  return {
    from: match.from,
    to: match.to,
    precise: match.precise !== false,
    edges: edgesAt(state.doc, match.from, match.to),
    ...(groups && match.match ? { groups: [...match.match] } : {}),
  };
}

/** Answers the page's messages; `reply` sends an answer back. */
export function createSpanningSearchHandler(reply: (message: FromSearchWorker) => void): (message: ToSearchWorker) => void {
  let pieces: string[] = [];
  let text: Text = Text.empty;
  // The cursor keeps the text it flattened per text: a search after another over the same text reuses it.
  const stateFor = (head: number) => EditorState.create({ doc: text, selection: EditorSelection.cursor(Math.min(head, text.length)) });
  return (message) => {
    switch (message.type) {
      case 'piece':
        if (message.first) pieces = [];
        pieces.push(message.text);
        if (message.last) {
          text = Text.of(pieces.join('').split('\n'));
          pieces = [];
        }
        return;
      case 'changes':
        for (const json of message.changes) text = ChangeSet.fromJSON(json).apply(text);
        return;
      case 'find': {
        const state = stateFor(message.head);
        const search = panelSearch(message.query);
        const match =
          message.direction === 'next' ? search.nextMatch(state, message.curFrom, message.curTo) : search.prevMatch(state, message.curFrom, message.curTo);
        reply({ type: 'found', id: message.id, length: text.length, match: found(state, match, message.groups) });
        return;
      }
      case 'all': {
        const state = stateFor(message.head);
        const search = panelSearch(message.query);
        const matches = (search.matchAll(state, 1e9) ?? []).filter((match) => match.precise !== false);
        const positions = new Int32Array(matches.length * 2);
        matches.forEach((match, i) => {
          positions[2 * i] = match.from;
          positions[2 * i + 1] = match.to;
        });
        reply({
          type: 'all',
          id: message.id,
          length: text.length,
          positions,
          inserts: matches.map((match) => search.getReplacement(match)),
          edges: [matches[0], matches[matches.length - 1]].flatMap((match) => (match ? [edgesAt(text, match.from, match.to)] : [])),
        });
        return;
      }
    }
  };
}
