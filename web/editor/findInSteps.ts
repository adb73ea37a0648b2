// "Find next", "find previous" and "replace" from the find panel and their keys. The panel's own
// commands look from the cursor to the end and round again in one go: over a long script, a query
// found nowhere or far away held the window for seconds. These find the same match with the
// editor's own search cursor, looked for in steps with the clock read between them (the plain
// query's steps are replace-all's, queryMatches.ts), and then select it as the panel's command does.
// A key typed, a click or a new query meanwhile drops the search in flight; another find waits
// behind it, one of each kind at most (a held F3 key does not queue up whole searches).

import { findNext, findPrevious, getSearchQuery, replaceNext, type SearchQuery } from '@codemirror/search';
import { EditorSelection, Prec, type EditorState, type Extension, type Text } from '@codemirror/state';
import { EditorView, keymap, ViewPlugin, type Command } from '@codemirror/view';
import { QueryMatches, unquote, unquoted } from './queryMatches';
import { readsAsFound, searchedInWorker, spanningSearchExtension, spanningSearchOf, type SpanningSearchOptions } from './spanningSearch';
import { nextTask } from '../shell/nextTask';

/** How long a search goes on before it gives way to the page. */
const STEP_MS = 8;
/** The panel's own command looks back in parts of this much text; looking back in the same parts finds the same match. */
const BACK_CHARS = 10000;
/** Lines are looked through by a regular expression in parts of about this much text. */
const REGEXP_CHARS = 1 << 16;

export interface FindStepOptions {
  stepMs?: number;
  pause?: () => Promise<void>;
  spanning?: SpanningSearchOptions;
}

interface Match {
  from: number;
  to: number;
  precise?: boolean;
  /** A regular expression's match as the cursor gives it; only its groups are read (group 1 at 1). */
  match?: readonly (string | undefined)[];
}

/**
 * A regular expression the cursor runs over many lines at once: its matches have no bound, and the
 * cursor's one run over the text cannot be cut into steps, so it is looked for in the search worker.
 */
const spansLines = (query: SearchQuery) => query.regexp && /\\[sWDnr]|\n|\r|\[\^/.test(query.search);

/** Gives way to the page now and then; false once the search no longer answers what was asked. */
class Steps {
  private deadline: number;
  constructor(
    private readonly view: EditorView,
    private readonly asked: { doc: Text; selection: EditorSelection; query: SearchQuery },
    private readonly options: FindStepOptions,
  ) {
    this.deadline = performance.now() + (options.stepMs ?? STEP_MS);
  }

  get until() {
    return this.deadline;
  }

  /** Whether it is time to give way. */
  due() {
    return performance.now() >= this.deadline;
  }

  async pause(): Promise<boolean> {
    // The panel shows that it is still looking.
    busy(this.view, true);
    await (this.options.pause ?? nextTask)();
    this.deadline = performance.now() + (this.options.stepMs ?? STEP_MS);
    return this.asks(this.view.state);
  }

  /** Whether `state` still asks what was asked. */
  asks(state: EditorState): boolean {
    return state.doc === this.asked.doc && state.selection.eq(this.asked.selection) && getSearchQuery(state).eq(this.asked.query);
  }
}

type Found = Match | null | 'dropped';

/** The panel's next (or previous) match from `curFrom`–`curTo`, as the search worker finds it; 'failed' when it could not. */
async function matchInWorker(
  view: EditorView,
  state: EditorState,
  query: SearchQuery,
  direction: 'next' | 'previous',
  [curFrom, curTo]: [number, number],
  steps: Steps,
  options: FindStepOptions,
  groups: boolean,
): Promise<Found | 'failed'> {
  busy(view, true);
  const search = spanningSearchOf(view, options.spanning);
  // A match's groups cross back only when a replace needs them, and its whole text never.
  const request = { type: 'find', direction, curFrom, curTo, groups } as const;
  const reply = await search.ask(state, query, request, steps, (now) => steps.asks(now));
  if (reply === 'dropped' || reply === 'failed') return reply;
  if (!steps.asks(view.state)) return 'dropped';
  const { match } = reply;
  if (!match) return null;
  // The page checks the worker's match against its own text there.
  if (!readsAsFound(state.doc, match.from, match.to, match.edges)) {
    search.forget();
    return 'failed';
  }
  return { from: match.from, to: match.to, precise: match.precise, match: match.groups && [undefined, ...match.groups] };
}

/** The first match the cursor over `from`–`to` gives. */
async function firstMatch(state: EditorState, query: SearchQuery, from: number, to: number, steps: Steps): Promise<Found> {
  if (!query.regexp) {
    const matches = new QueryMatches(state, query, from, to);
    for (;;) {
      if (matches.next(steps.until)) return { from: matches.from, to: matches.to };
      if (matches.done) return null;
      if (!(await steps.pause())) return 'dropped';
    }
  }
  // A regular expression within lines: whole lines at a time, so that each line reads as it does to the whole cursor.
  for (let at = from; ; ) {
    const end = Math.min(to, state.doc.lineAt(Math.min(to, at + REGEXP_CHARS)).to);
    const step = query.getCursor(state, at, end).next();
    if (!step.done) return step.value as Match;
    if (end >= to) return null;
    at = end + 1;
    if (steps.due() && !(await steps.pause())) return 'dropped';
  }
}

/** The last match in `from`–`to`, looked for back from `to` a part at a time as the panel's own command does. */
async function lastMatch(state: EditorState, query: SearchQuery, from: number, to: number, steps: Steps): Promise<Found> {
  const { doc } = state;
  for (let pos = to; ; ) {
    let start: number;
    let found: Match | null = null;
    if (query.regexp) {
      start = Math.max(from, doc.lineAt(Math.max(from, pos - REGEXP_CHARS)).from);
      const cursor = query.getCursor(state, start, pos);
      for (let step = cursor.next(); !step.done; step = cursor.next()) found = step.value as Match;
    } else {
      start = Math.max(from, pos - BACK_CHARS - unquoted(query).length);
      // Most parts hold no match: the quick look says so, and only a part that does gets the cursor's own look.
      if (new QueryMatches(state, query, start, pos).next()) {
        const cursor = query.getCursor(state, start, pos) as Iterator<Match> & { nextOverlapping?: () => IteratorResult<Match> };
        const step = () => (cursor.nextOverlapping ? cursor.nextOverlapping() : cursor.next());
        for (let next = step(); !next.done; next = step()) found = next.value;
      }
    }
    if (found) return found;
    if (start === from) return null;
    pos = query.regexp ? start - 1 : pos - BACK_CHARS;
    if (steps.due() && !(await steps.pause())) return 'dropped';
  }
}

/** The match after `curFrom`–`curTo`, round to the start if none: the panel's own `nextMatch`. */
async function matchAfter(state: EditorState, query: SearchQuery, curFrom: number, curTo: number, steps: Steps): Promise<Found> {
  const length = state.doc.length;
  let found = await firstMatch(state, query, curTo, length, steps);
  if (found === null) found = await firstMatch(state, query, 0, query.regexp ? curFrom : Math.min(length, curFrom + unquoted(query).length), steps);
  if (found === null || found === 'dropped') return found;
  return !query.regexp && found.from === curFrom && found.to === curTo ? null : found;
}

/** The match before `curFrom`, round from the end if none: the panel's own `prevMatch`. */
async function matchBefore(state: EditorState, query: SearchQuery, curFrom: number, curTo: number, steps: Steps): Promise<Found> {
  let found = await lastMatch(state, query, 0, curFrom, steps);
  if (found === null) found = await lastMatch(state, query, query.regexp ? curTo : Math.max(0, curTo - unquoted(query).length), state.doc.length, steps);
  if (found === null || found === 'dropped') return found;
  return found.from !== curFrom || found.to !== curTo ? found : null;
}

const ANNOUNCE_MARGIN = 30;
const BREAK = /[\s.,:;?!]/;
/**
 * Characters of a match read out at most. A regular expression's match can take the whole script,
 * and the engine laid out 16 MiB of announcement for seconds.
 */
export const ANNOUNCED_MOST = 400;

/** What a screen reader is told of the match: the panel's own words, a long match cut short. */
export function matchAnnouncement(state: EditorState, { from, to }: Match): string {
  const { doc } = state;
  const line = doc.lineAt(from);
  const lineEnd = doc.lineAt(to).to;
  const start = Math.max(line.from, from - ANNOUNCE_MARGIN);
  const cut = Math.min(lineEnd, to + ANNOUNCE_MARGIN) - start > ANNOUNCED_MOST;
  const end = cut ? start + ANNOUNCED_MOST : Math.min(lineEnd, to + ANNOUNCE_MARGIN);
  let text = state.sliceDoc(start, end);
  if (start !== line.from) {
    for (let i = 0; i < ANNOUNCE_MARGIN; i++)
      if (!BREAK.test(text[i + 1]) && BREAK.test(text[i])) {
        text = text.slice(i);
        break;
      }
  }
  if (end !== lineEnd) {
    for (let i = text.length - 1; i > text.length - ANNOUNCE_MARGIN; i--)
      if (!BREAK.test(text[i - 1]) && BREAK.test(text[i])) {
        text = text.slice(0, i);
        break;
      }
  }
  if (cut) text += '…';
  return `${state.phrase('current match')}. ${text} ${state.phrase('on line')} ${line.number}.`;
}

function announceMatch(view: EditorView, match: Match) {
  return EditorView.announce.of(matchAnnouncement(view.state, match));
}

/** As the panel does after a find: the search field's text selected again when it has the focus. */
function selectSearchInput(view: EditorView) {
  const input = view.dom.querySelector<HTMLInputElement>('.cm-search [main-field]');
  if (input && input === view.root.activeElement) input.select();
}

type Kind = 'next' | 'previous' | 'replace';

/** Per view: the search under way (and those behind it), and the kinds waiting behind it. */
const queues = new WeakMap<EditorView, { last: Promise<unknown>; active: number; waiting: Set<Kind> }>();

/** What the search found, made as the panel's own command makes it; false when nothing was (or the search was dropped). */
async function run(view: EditorView, kind: Kind, options: FindStepOptions): Promise<boolean> {
  const { state } = view;
  const query = getSearchQuery(state);
  const selection = state.selection;
  const steps = new Steps(view, { doc: state.doc, selection, query }, options);
  const inWorker = spansLines(query);
  const after = (curFrom: number, curTo: number, groups = false) =>
    inWorker ? matchInWorker(view, state, query, 'next', [curFrom, curTo], steps, options, groups) : matchAfter(state, query, curFrom, curTo, steps);
  const before = (curFrom: number, curTo: number) =>
    inWorker ? matchInWorker(view, state, query, 'previous', [curFrom, curTo], steps, options, false) : matchBefore(state, query, curFrom, curTo, steps);
  // Should the worker fail, the panel's own command, at once, while the search still answers what was asked.
  const atOnceIfAsked = () => steps.asks(view.state) && atOnce[kind](view);
  const { from, to } = selection.main;
  if (kind === 'next' || kind === 'previous') {
    const found = kind === 'next' ? await after(to, to) : await before(from, from);
    if (found === 'failed') return atOnceIfAsked();
    if (found === null || found === 'dropped') return false;
    select(view, found);
    return true;
  }
  if (state.readOnly) return false;
  const match = await after(from, from, refersToGroups(query));
  if (match === 'failed') return atOnceIfAsked();
  if (match === null || match === 'dropped') return false;
  let next: Found | 'failed' = match;
  const changes = [];
  const effects = [];
  if (!match.precise && match.precise !== undefined) {
    next = await after(match.from, match.to);
  } else if (match.from === from && match.to === to) {
    changes.push({ from: match.from, to: match.to, insert: state.toText(replacement(state, query, match)) });
    next = await after(match.from, match.to);
    effects.push(EditorView.announce.of(`${state.phrase('replaced match on line $', state.doc.lineAt(from).number)}.`));
  }
  if (next === 'failed') return atOnceIfAsked();
  if (next === 'dropped') return false;
  const changeSet = state.changes(changes);
  let nextSelection: EditorSelection | undefined;
  if (next) {
    nextSelection = EditorSelection.single(next.from, next.to).map(changeSet);
    effects.push(announceMatch(view, next), EditorView.scrollIntoView(nextSelection.main));
  }
  view.dispatch({ changes: changeSet, selection: nextSelection, effects, userEvent: 'input.replace' });
  return true;
}

/** Whether a replace puts any of a regular expression's groups in (`$1`…): only then are they needed. */
const refersToGroups = (query: SearchQuery) => query.regexp && /\$\d/.test(unquote(query, query.replace));

/** The text a match is replaced with: the replace field, unquoted, with a regular expression's `$&`, `$$` and groups filled in. */
function replacement(state: EditorState, query: SearchQuery, found: Match): string {
  const text = unquote(query, query.replace);
  if (!query.regexp) return text;
  const match = found.match ?? [];
  return text.replace(/\$([$&]|\d+)/g, (whole, ref: string) => {
    // The match's own text is the editor's there.
    if (ref === '&') return state.sliceDoc(found.from, found.to);
    if (ref === '$') return '$';
    for (let length = ref.length; length > 0; length--) {
      const group = Number(ref.slice(0, length));
      // A group that took no part reads "undefined", as in the panel's own replace.
      if (group > 0 && group < match.length) return String(match[group]) + ref.slice(length);
    }
    return whole;
  });
}

function select(view: EditorView, found: Match) {
  const selection = EditorSelection.single(found.from, found.to);
  view.dispatch({
    selection,
    effects: [announceMatch(view, found), EditorView.scrollIntoView(selection.main)],
    userEvent: 'select.search',
  });
  selectSearchInput(view);
}

function busy(view: EditorView, looking: boolean) {
  const panel = view.dom.querySelector('.cm-search');
  if (looking) panel?.setAttribute('aria-busy', 'true');
  else panel?.removeAttribute('aria-busy');
}

const atOnce: Record<Kind, Command> = { next: findNext, previous: findPrevious, replace: replaceNext };

/**
 * Runs a find of `kind` in steps, after the one under way if any. Answers when it is done: true if
 * it selected (or replaced) a match. A query the panel's own command must handle (none yet, or a
 * regular expression spanning lines in a short text) goes to that command at once.
 */
export function findInSteps(view: EditorView, kind: Kind, options: FindStepOptions = {}): Promise<boolean> {
  const query = getSearchQuery(view.state);
  if (!query.valid || (spansLines(query) && !searchedInWorker(view.state, query, options.spanning))) return Promise.resolve(atOnce[kind](view));
  let queue = queues.get(view);
  if (!queue) queues.set(view, (queue = { last: Promise.resolve(), active: 0, waiting: new Set() }));
  const own = queue;
  if (own.active > 0) {
    if (own.waiting.has(kind)) return Promise.resolve(false);
    own.waiting.add(kind);
  }
  own.active++;
  const result = own.last
    .then(() => {
      own.waiting.delete(kind);
      return run(view, kind, options);
    })
    .finally(() => {
      if (--own.active === 0) busy(view, false);
    });
  own.last = result.catch(() => undefined);
  return result;
}

const command =
  (kind: Kind): Command =>
  (view) => {
    void findInSteps(view, kind);
    return true;
  };

/** Enter in the panel's fields: find next (previous with Shift) in the search field, replace in the replace field. */
const enterInPanel =
  (shift: boolean): Command =>
  (view) => {
    const field = view.root.activeElement;
    if (!(field instanceof HTMLInputElement) || !field.closest('.cm-search')) return false;
    if (field.hasAttribute('main-field')) return command(shift ? 'previous' : 'next')(view);
    if (field.name === 'replace') return command('replace')(view);
    return false;
  };

/** The panel's buttons "next", "previous" and "replace" run these instead of the panel's own commands. */
const panelButtons = ViewPlugin.define((view) => {
  const kinds: Record<string, Kind> = { next: 'next', prev: 'previous', replace: 'replace' };
  const onClick = (event: MouseEvent) => {
    const target = event.target instanceof Element ? event.target : null;
    const button = target?.closest<HTMLButtonElement>('.cm-search button[name]');
    const kind = button && kinds[button.name];
    if (!kind || !view.dom.contains(button)) return;
    // Caught on the way down, before the button's own handler runs the command at once.
    event.preventDefault();
    event.stopPropagation();
    void findInSteps(view, kind);
  };
  view.dom.addEventListener('click', onClick, true);
  return {
    destroy() {
      view.dom.removeEventListener('click', onClick, true);
    },
  };
});

/** The find keys and the panel's find buttons, in steps; to come before the panel's own keymap. */
export const findInStepsExtension: Extension = [
  Prec.high(keymap.of([
    { key: 'F3', run: command('next'), shift: command('previous'), scope: 'editor search-panel', preventDefault: true },
    { key: 'Mod-g', run: command('next'), shift: command('previous'), scope: 'editor search-panel', preventDefault: true },
    { key: 'Enter', run: enterInPanel(false), shift: enterInPanel(true), scope: 'search-panel' },
  ])),
  panelButtons,
  spanningSearchExtension,
];
