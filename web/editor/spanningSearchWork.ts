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
 * text there) and, when asked for, its groups. Never its whole text: the page has it, and a match
 * can take the whole script.
 */
export interface FoundMatch {
  from: number;
  to: number;
  precise: boolean;
  /** The matched text, or its first and last `EDGE_CHARS` characters when longer. */
  edges: string;
  /** The expression's groups, group 1 first. */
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
  /** The panel's next (after `curFrom`–`curTo`, round to the start) or previous match; its groups when a replace needs them. */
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

/** The panel's own search for a query: what its find next, find previous, replace and replace all run. */
interface PanelSearch {
  nextMatch(state: EditorState, curFrom: number, curTo: number): PanelMatch | null;
  matchAll(state: EditorState, limit: number): readonly PanelMatch[] | null;
  getReplacement(match: PanelMatch): string;
}

// The package makes the panel's search from a query with `create()`, which its typings leave out.
declare module '@codemirror/search' {
  interface SearchQuery {
    create(): PanelSearch;
  }
}

const panelSearch = (fields: QueryFields) => new SearchQuery(fields).create();

/** The panel's look back takes parts growing by this much from the cursor. */
const BACK_PART_CHARS = 10000;

/**
 * Whether an expression only ever reads at and after where a match starts, and a look at a part of
 * the text can only find what a look at more of it finds: no `^`, `\b`, `\B`, look-behind or
 * negative look-ahead. Told from its source, erring towards no.
 */
const readsOnlyAhead = (source: string) => !/\^|\\[bB]|\(\?<[=!]|\(\?!/.test(source.replace(/(^|[^\\])\[\^/g, '$1['));

/**
 * The panel's own find previous (its `prevMatch`), with one shortcut. It looks back from the cursor
 * in parts growing by 10,000 characters, each looked through whole from its start: found nowhere in
 * 16 MiB, that is 1,700 looks and about a minute. For an expression that reads only ahead, a part
 * starting past the end of the last match in the whole range holds no match either (each position
 * reads the same text, the part's end being a line's end or the range's), so those parts are
 * passed over after one look through the whole range.
 */
function prevMatch(state: EditorState, fields: QueryFields, curFrom: number, curTo: number): PanelMatch | null {
  return prevMatchInRange(state, fields, 0, curFrom) ?? prevMatchInRange(state, fields, curTo, state.doc.length);
}

function prevMatchInRange(state: EditorState, fields: QueryFields, from: number, to: number): PanelMatch | null {
  const query = new SearchQuery(fields);
  // Parts starting at or after this hold no match.
  let quiet = Infinity;
  for (let size = 1; ; size++) {
    const start = Math.max(from, to - size * BACK_PART_CHARS);
    if (size === 3 && readsOnlyAhead(fields.search)) quiet = quietFrom(state, fields, from, to);
    if (start >= quiet) {
      if (start === from) return null;
      continue;
    }
    const cursor = query.getCursor(state, start, to);
    let range: PanelMatch | null = null;
    for (let step = cursor.next(); !step.done; step = cursor.next()) range = step.value;
    if (range && (start === from || range.from > start + 10)) return range;
    if (start === from) return null;
  }
}

/** Past the end of the last match in `from`–`to`, whole words or not (a margin for a character pair). */
function quietFrom(state: EditorState, fields: QueryFields, from: number, to: number): number {
  const cursor = new SearchQuery({ ...fields, wholeWord: false }).getCursor(state, from, to);
  let quiet = from;
  for (let step = cursor.next(); !step.done; step = cursor.next()) quiet = step.value.to + (step.value.from === step.value.to ? 1 : 0) + 2;
  return quiet;
}

function found(state: EditorState, match: PanelMatch | null, groups: boolean): FoundMatch | null {
  if (!match) return null;
  return {
    from: match.from,
    to: match.to,
    precise: match.precise !== false,
    edges: edgesAt(state.doc, match.from, match.to),
    ...(groups && match.match ? { groups: match.match.slice(1) } : {}),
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
        const match =
          message.direction === 'next'
            ? panelSearch(message.query).nextMatch(state, message.curFrom, message.curTo)
            : prevMatch(state, message.query, message.curFrom, message.curTo);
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
