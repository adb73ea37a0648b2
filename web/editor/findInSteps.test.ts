import { afterEach, describe, expect, it } from 'vitest';
import { waitFor } from '@testing-library/react';
import { findNext, findPrevious, openSearchPanel, replaceNext, search, SearchQuery, setSearchQuery } from '@codemirror/search';
import { EditorSelection, EditorState, Transaction } from '@codemirror/state';
import './testing/domShims';
import { EditorView, type Command } from '@codemirror/view';
import { longScript } from '../screenplay/testing/longScript';
import { ANNOUNCED_MOST, findInSteps, findInStepsExtension, matchAnnouncement, type FindStepOptions } from './findInSteps';
import { inPlaceSpanningSearch, type InPlaceSearchWorker } from './testing/inPlaceSearchWorker';

type QuerySpec = ConstructorParameters<typeof SearchQuery>[0];
type Kind = 'next' | 'previous' | 'replace';

let views: EditorView[] = [];

function createView(doc: string, query: QuerySpec, selection: EditorSelection, steps = true) {
  const transactions: Transaction[] = [];
  const view = new EditorView({
    parent: document.body.appendChild(document.createElement('div')),
    state: EditorState.create({ doc, selection, extensions: [search({ top: true }), steps ? findInStepsExtension : []] }),
    dispatchTransactions: (trs, target) => {
      transactions.push(...trs);
      target.update(trs);
    },
  });
  view.dispatch({ effects: setSearchQuery.of(new SearchQuery(query)) });
  transactions.length = 0;
  views.push(view);
  return { view, transactions };
}

afterEach(() => {
  for (const view of views) view.destroy();
  views = [];
});

/** A pause at every look at the clock, with `between` run in it as the page's other work would be. */
const everyStep = (between: () => void = () => undefined) => ({ stepMs: 0, pause: async () => between() });

const panelCommand: Record<Kind, Command> = { next: findNext, previous: findPrevious, replace: replaceNext };

/** What a command left: the text, the selection and the user event of each transaction. */
const outcome = (view: EditorView, transactions: Transaction[]) => ({
  doc: view.state.doc.toString(),
  selection: view.state.selection.ranges.map((range) => [range.anchor, range.head]),
  // Each with its announcement and its scroll to the match, as many as the panel's.
  events: transactions.map((tr) => [tr.annotation(Transaction.userEvent) ?? null, tr.effects.length]),
});

/** The panel's own command and the same in steps, from the same place, give the same outcome. */
async function expectSameAsPanel(doc: string, spec: QuerySpec, selection: EditorSelection, kind: Kind, options: FindStepOptions = {}) {
  const own = createView(doc, spec, selection, false);
  const ownAnswer = panelCommand[kind](own.view);
  const stepped = createView(doc, spec, selection);
  const answer = await findInSteps(stepped.view, kind, { ...everyStep(), ...options });
  expect(outcome(stepped.view, stepped.transactions)).toEqual(outcome(own.view, own.transactions));
  expect(answer).toBe(ownAnswer);
  return stepped;
}

const TEXT = ['INT. HOUSE - NIGHT', '', 'The door opens. Theo sees the other door.', '', 'MARA', 'Is there anything in the car?', '', 'Mara waits. mara.'].join('\n');
const at = (pos: number) => EditorSelection.single(pos);
const on = (word: string, nth = 0) => {
  let from = -1;
  for (let i = 0; i <= nth; i++) from = TEXT.indexOf(word, from + 1);
  return EditorSelection.single(from, from + word.length);
};

describe('find next, previous and replace in steps', () => {
  it.each<[string, QuerySpec, EditorSelection]>([
    ['a match after the cursor', { search: 'door' }, at(0)],
    ['round to the start', { search: 'house' }, at(TEXT.length - 3)],
    ['no match', { search: 'zebra' }, at(10)],
    ['the only match, already selected', { search: 'anything' }, on('anything')],
    ['case matched', { search: 'Mara', caseSensitive: true }, at(0)],
    ['whole words only', { search: 'the', wholeWord: true }, at(0)],
    ['a regular expression', { search: 'd[a-z]+r', regexp: true }, at(30)],
    ['a regular expression anchored to the line', { search: '^m\\w+', regexp: true }, at(60)],
    ['a regular expression with a group to replace', { search: '(m)ara', regexp: true, replace: '$1ia' }, on('mara')],
    ['a query across lines', { search: 'door.\\n\\nmara' }, at(0)],
    ['a plain query over a line outside ASCII', { search: 'café' }, at(0)],
    ['a match selected, replaced and the next selected', { search: 'door', replace: 'gate' }, on('door')],
    ['a selection that is not a match', { search: 'door', replace: 'gate' }, on('Theo')],
  ])('are the panel’s own: %s', async (_, spec, selection) => {
    for (const kind of ['next', 'previous', 'replace'] as const) await expectSameAsPanel(`${TEXT}\ncafé Café`, spec, selection, kind);
  });

  it.each<[string, QuerySpec]>([
    ['a common word', { search: 'the' }],
    ['a word found once, far away', { search: 'zebra end' }],
    ['a regular expression', { search: 'mara\\b', regexp: true }],
    ['across lines', { search: '\\n\\nmara' }],
    ['a regular expression across lines', { search: 'mara\\s+\\w+', regexp: true }],
    // Looked back for in parts growing from the cursor; past the last match, passed over.
    ['a regular expression across lines, found once far away', { search: 'zebra\\s+end', regexp: true }],
    ['a regular expression across lines, found near the start', { search: 'long\\s+night', regexp: true }],
    ['a regular expression across lines, whole words, found nowhere', { search: 'zebrafish\\s+end', regexp: true, wholeWord: true }],
    ['a regular expression across lines, with a negative look-ahead', { search: 'night(?![^]*zebra)', regexp: true }],
    ['a regular expression across lines, with a line start', { search: '^\\s*zebra', regexp: true }],
  ])('on a long script, in many steps, are the panel’s own: %s', async (_, spec) => {
    const doc = `${longScript(120)}Zebra end.`;
    for (const pos of [0, Math.floor(doc.length / 3), doc.length]) {
      for (const kind of ['next', 'previous'] as const) await expectSameAsPanel(doc, spec, at(pos), kind, spanning());
    }
  });

  // Far enough apart that the panel's cursor reads them in more than one look (it looks 5,000 characters on first).
  const FAR = `${TEXT}\n\n\n\nEXT. YARD - DAY\n \t \n\nTheo runs.\n${'  \n'.repeat(2600)}\nINT.\n\n  HOUSE\n\n\nmara`;
  const spanning = () => ({ spanning: inPlaceSpanningSearch([], 997) });
  it.each<[string, QuerySpec]>([
    ['greedy white space across many lines, past the first look', { search: 'INT\\.\\s+HOUSE', regexp: true }],
    ['a class with [^ reaching to the end', { search: 'yard[^x]*', regexp: true }],
    ['three line breaks or more', { search: '\\n{3,}', regexp: true }],
    ['a look-ahead across lines', { search: 'mara(?=[^]*runs)', regexp: true }],
    ['an empty match', { search: '(?=\\n\\n)', regexp: true }],
    ['groups to replace across lines', { search: '(\\w+)\\.\\n\\n(\\w+)', regexp: true, replace: '$2 $1 $3' }],
    ['whole words', { search: 'the\\s+\\w+', regexp: true, wholeWord: true }],
    ['case matched, and found nowhere', { search: 'MARA\\s+x', regexp: true, caseSensitive: true }],
  ])('a regular expression that can span lines, found in the worker, is the panel’s own: %s', async (_, spec) => {
    for (const pos of [0, TEXT.indexOf('Theo'), FAR.indexOf('INT.', 10), FAR.length - 2]) {
      for (const kind of ['next', 'previous', 'replace'] as const) await expectSameAsPanel(FAR, spec, at(pos), kind, spanning());
    }
    for (const kind of ['next', 'replace'] as const) await expectSameAsPanel(FAR, spec, on('door'), kind, spanning());
  });

  /** What the panel's own find next told a screen reader, and the match it selected. */
  const panelAnnounced = (doc: string, spec: QuerySpec) => {
    const { view, transactions } = createView(doc, spec, at(0), false);
    findNext(view);
    const said = transactions.flatMap((tr) => tr.effects).find((effect) => effect.is(EditorView.announce))?.value;
    return { state: view.state, match: view.state.selection.main, said };
  };

  it.each<[string, QuerySpec]>([
    ['a word inside a line', { search: 'other' }],
    ['a match at a line start', { search: 'MARA', caseSensitive: true }],
    ['a match across lines', { search: 'door.\n\nmara' }],
    ['a regular expression across three lines', { search: 'car\\?\\s+mara', regexp: true }],
  ])('tells a screen reader of a match in the panel’s own words: %s', (_, spec) => {
    const { state, match, said } = panelAnnounced(TEXT, spec);
    expect(said).toBeDefined();
    expect(matchAnnouncement(state, match)).toBe(said);
  });

  it('tells a screen reader only the start of a match that takes most of the script', () => {
    const doc = `FADE IN:\n\n${longScript(40)}`;
    const { state, match, said } = panelAnnounced(doc, { search: 'FADE IN[^%]*', regexp: true });
    expect(match.to - match.from).toBe(doc.length);
    // The panel's own reads out the whole script.
    expect(said?.length).toBeGreaterThan(doc.length);
    const told = matchAnnouncement(state, match);
    expect(told.length).toBeLessThan(ANNOUNCED_MOST + 40);
    expect(told).toMatch(/^current match\. FADE IN:\n\n/);
    expect(told).toMatch(/…\s*on line 1\.$/);
    // Cut at a break between words.
    const cutAt = told.indexOf('…');
    expect(doc.startsWith(told.slice('current match. '.length, cutAt))).toBe(true);
    expect(doc[cutAt - 'current match. '.length]).toMatch(/[\s.,:;?!]/);
  });

  const WHOLE = `FADE IN:\n\n${longScript(40)}`;
  it.each<[string, QuerySpec, EditorSelection, Kind, (string | undefined)[] | undefined]>([
    ['find next', { search: 'FADE IN[^%]*', regexp: true }, at(0), 'next', undefined],
    ['replace, the match put in again with $&', { search: 'FADE IN[^%]*', regexp: true, replace: '$&THE END.' }, EditorSelection.single(0, WHOLE.length), 'replace', undefined],
    ['replace, a group put in', { search: '(FADE) IN([^%]*)', regexp: true, replace: '$1 OUT$2' }, EditorSelection.single(0, WHOLE.length), 'replace', ['FADE', WHOLE.slice(7)]],
  ])('a match taking the whole script crosses back as its place, not its text, and is the panel’s own: %s', async (_, spec, selection, kind, groups) => {
    const workers: InPlaceSearchWorker[] = [];
    const { transactions } = await expectSameAsPanel(WHOLE, spec, selection, kind, { spanning: inPlaceSpanningSearch(workers) });
    const found = workers.flatMap((worker) => worker.replies).flatMap((reply) => (reply.type === 'found' && reply.match ? [reply.match] : []));
    expect(found[0]).toMatchObject({ from: 0, to: WHOLE.length });
    // Only the groups a replace puts in come with it; what else crosses is a few ends' characters.
    expect(found.map((match) => match.groups)).toEqual([groups]);
    expect(JSON.stringify({ ...found[0], groups: undefined }).length).toBeLessThan(300);
    if (kind !== 'next') return;
    const told = transactions.flatMap((tr) => tr.effects).find((effect) => effect.is(EditorView.announce))?.value as string;
    expect(told).toMatch(/^current match\. FADE IN:\n\n[^]*…\s*on line 1\.$/);
    expect(told.length).toBeLessThan(ANNOUNCED_MOST + 40);
  });

  it('keeps the worker’s copy of the text, sends it only the edits since, and finds as the panel does after them', async () => {
    const workers: InPlaceSearchWorker[] = [];
    const spec = { search: 'door\\.\\s+\\w+', regexp: true };
    const { view } = createView(TEXT, spec, at(0));
    const options = { ...everyStep(), spanning: inPlaceSpanningSearch(workers, 16) };
    expect(await findInSteps(view, 'next', options)).toBe(true);
    view.dispatch({ changes: { from: TEXT.indexOf('MARA'), insert: 'door.\n\nTHEO\n' }, selection: at(0) });
    view.dispatch({ changes: { from: 0, insert: 'FADE IN:\n' } });
    expect(await findInSteps(view, 'next', options)).toBe(true);
    expect(workers).toHaveLength(1);
    expect(workers[0].sent.map((message) => message.type)).toEqual([...Array(Math.ceil(TEXT.length / 16)).fill('piece'), 'find', 'changes', 'find']);
    const own = createView(view.state.doc.toString(), spec, at(0), false);
    findNext(own.view);
    expect(view.state.selection.eq(own.view.state.selection)).toBe(true);
  });

  it('drops a regular expression spanning lines when a key is typed while the worker looks', async () => {
    const workers: InPlaceSearchWorker[] = [];
    const { view } = createView(`${longScript(10)}Zebra\n\nend`, { search: 'zebra\\s+end', regexp: true }, at(0));
    const options = { ...everyStep(), spanning: inPlaceSpanningSearch(workers) };
    const found = findInSteps(view, 'next', options);
    // The worker answers a task later; the key comes first.
    await new Promise((resolve) => queueMicrotask(() => resolve(undefined)));
    await Promise.resolve();
    view.dispatch({ changes: { from: 0, insert: 'x' }, userEvent: 'input.type' });
    expect(await found).toBe(false);
    expect(view.state.selection.main.empty).toBe(true);
    expect(await findInSteps(view, 'next', options)).toBe(true);
    expect(view.state.sliceDoc(view.state.selection.main.from, view.state.selection.main.to)).toBe('Zebra\n\nend');
  });

  it('drops the search when a key is typed, the cursor moved or the query changed meanwhile; then it finds from where things are', async () => {
    for (const meanwhile of [
      (view: EditorView) => view.dispatch({ changes: { from: 0, insert: 'x' }, userEvent: 'input.type' }),
      (view: EditorView) => view.dispatch({ selection: at(5) }),
      (view: EditorView) => view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: 'Zebra', caseSensitive: true })) }),
    ]) {
      const { view } = createView(`${longScript(10)}Zebra`, { search: 'zebra' }, at(0));
      let once = true;
      const found = await findInSteps(view, 'next', everyStep(() => (once ? meanwhile(view) : undefined, (once = false))));
      expect(found).toBe(false);
      expect(view.state.sliceDoc(view.state.selection.main.from, view.state.selection.main.to)).toBe('');
      expect(await findInSteps(view, 'next', everyStep())).toBe(true);
      expect(view.state.sliceDoc(view.state.selection.main.from, view.state.selection.main.to)).toBe('Zebra');
    }
  });

  it('runs a second find after the one under way, and lets a third of the same kind go', async () => {
    const { view } = createView(TEXT, { search: 'door' }, at(0));
    const runs = [findInSteps(view, 'next', everyStep()), findInSteps(view, 'next', everyStep()), findInSteps(view, 'next', everyStep())];
    expect(await Promise.all(runs)).toEqual([true, true, false]);
    expect(view.state.selection.main.from).toBe(on('door', 1).main.from);
  });

  it('answers the panel’s buttons, Enter in its fields and F3, and scrolls the match into view', async () => {
    const { view, transactions } = createView(TEXT, { search: 'mara', replace: 'Mia' }, at(0));
    openSearchPanel(view);
    // Each find ends in a transaction of its own, however many steps a busy machine takes to it.
    const found = async (action: () => void) => {
      const seen = transactions.length;
      action();
      await waitFor(() => expect(transactions.length).toBeGreaterThan(seen));
    };
    const selected = () => view.state.sliceDoc(view.state.selection.main.from, view.state.selection.main.to);
    await found(() => view.dom.querySelector<HTMLButtonElement>('.cm-search button[name=next]')?.click());
    expect([view.state.selection.main.from, selected()]).toEqual([TEXT.indexOf('MARA'), 'MARA']);
    expect(transactions.at(-1)?.effects).toHaveLength(2);
    const field = view.dom.querySelector<HTMLInputElement>('.cm-search [main-field]') as HTMLInputElement;
    field.focus();
    await found(() => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', keyCode: 13, bubbles: true, cancelable: true })));
    expect([view.state.selection.main.from, selected()]).toEqual([TEXT.indexOf('Mara'), 'Mara']);
    await found(() => view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key: 'F3', keyCode: 114, shiftKey: true, bubbles: true, cancelable: true })));
    expect(view.state.selection.main.from).toBe(TEXT.indexOf('MARA'));
    await found(() => view.dom.querySelector<HTMLButtonElement>('.cm-search button[name=replace]')?.click());
    expect(view.state.doc.toString()).toBe(TEXT.replace('MARA', 'Mia'));
    expect(selected()).toBe('Mara');
  });
});
