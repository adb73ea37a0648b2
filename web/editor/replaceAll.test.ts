import { afterEach, describe, expect, it } from 'vitest';
import { history, undo } from '@codemirror/commands';
import { openSearchPanel, replaceAll, search, SearchQuery, setSearchQuery } from '@codemirror/search';
import { EditorSelection, EditorState, type Transaction } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { replaceAllInSteps, replaceAllInStepsExtension } from './replaceAll';

const SCRIPT = [
  'INT. THE HOUSE - NIGHT',
  '',
  'The door opens. Theo sees the other door, then the stairs.',
  '',
  'THE DRIVER',
  'Is there anything\\n in the car?',
  '',
  'Mara waits. MARA? mara.',
].join('\n');

let views: EditorView[] = [];

function createView(doc: string, query: ConstructorParameters<typeof SearchQuery>[0], extra: { readOnly?: boolean } = {}) {
  const transactions: Transaction[] = [];
  const view = new EditorView({
    parent: document.body.appendChild(document.createElement('div')),
    state: EditorState.create({
      doc,
      extensions: [history(), search({ top: true }), replaceAllInStepsExtension, EditorState.readOnly.of(extra.readOnly ?? false)],
    }),
    dispatchTransactions: (trs, target) => {
      transactions.push(...trs);
      target.update(trs);
    },
  });
  view.dispatch({ effects: setSearchQuery.of(new SearchQuery(query)) });
  views.push(view);
  return { view, transactions };
}

afterEach(() => {
  for (const view of views) view.destroy();
  views = [];
});

/** Pauses that each let `between` run once, as the page's other work would between steps. */
const everyMatch = (between: () => void = () => undefined) => ({ stepMs: 0, pause: async () => between() });

describe('replace all in steps', () => {
  it.each<[string, ConstructorParameters<typeof SearchQuery>[0]]>([
    ['a common word, any case', { search: 'the', replace: 'teh' }],
    ['a name, case matched', { search: 'Mara', replace: 'Maya', caseSensitive: true }],
    ['whole words only', { search: 'the', replace: 'a', wholeWord: true }],
    ['a replacement with an escape', { search: 'door', replace: 'gate\\n' }],
    ['a literal replacement with a backslash', { search: 'car', replace: 'c\\nar', literal: true }],
    ['a regular expression with a group', { search: '(m)ara', replace: '$1aya', regexp: true }],
    ['nothing to replace', { search: 'zebra', replace: 'x' }],
  ])('makes the same text as the panel replacing all at once, in one undo step: %s', async (_, query) => {
    const { view: ours, transactions } = createView(SCRIPT, query);
    const { view: theirs } = createView(SCRIPT, query);
    replaceAll(theirs);
    await replaceAllInSteps(ours, everyMatch());
    expect(ours.state.doc.toString()).toBe(theirs.state.doc.toString());
    expect(transactions.filter((tr) => tr.docChanged).length).toBe(ours.state.doc.toString() === SCRIPT ? 0 : 1);
    undo(ours);
    expect(ours.state.doc.toString()).toBe(SCRIPT);
  });

  it.each<[string, EditorSelection]>([
    ['a cursor between two matches', EditorSelection.single(SCRIPT.indexOf('sees'))],
    ['a cursor at the start of a match', EditorSelection.single(SCRIPT.indexOf('then'))],
    ['a match selected, as find next leaves it', EditorSelection.single(SCRIPT.indexOf('the stairs'), SCRIPT.indexOf('the stairs') + 3)],
    ['a selection from one match into the next', EditorSelection.single(SCRIPT.indexOf('the other') + 1, SCRIPT.indexOf('then') + 2)],
    ['two cursors', EditorSelection.create([EditorSelection.cursor(5), EditorSelection.cursor(SCRIPT.indexOf('anything'))])],
  ])('leaves the selection where the panel would: %s', async (_, selection) => {
    const query = { search: 'the', replace: 'teh' };
    const { view: ours } = createView(SCRIPT, query);
    const { view: theirs } = createView(SCRIPT, query);
    for (const view of [ours, theirs]) view.dispatch({ selection });
    replaceAll(theirs);
    await replaceAllInSteps(ours, everyMatch());
    expect(ours.state.doc.toString()).toBe(theirs.state.doc.toString());
    expect(ours.state.selection.eq(theirs.state.selection)).toBe(true);
  });

  it('looks again when the text changes while it looks, and replaces in the text as it then is', async () => {
    const { view } = createView(SCRIPT, { search: 'the', replace: 'teh' });
    let typed = false;
    const replaced = await replaceAllInSteps(
      view,
      everyMatch(() => {
        if (typed) return;
        typed = true;
        view.dispatch({ changes: { from: view.state.doc.length, insert: ' And the end.' } });
      }),
    );
    expect(replaced).toBe(true);
    expect(view.state.doc.toString()).toBe(`${SCRIPT} And the end.`.replace(/the/gi, 'teh'));
  });

  it('replaces nothing in a read-only editor', async () => {
    const { view } = createView(SCRIPT, { search: 'the', replace: 'teh' }, { readOnly: true });
    expect(await replaceAllInSteps(view, everyMatch())).toBe(false);
    expect(view.state.doc.toString()).toBe(SCRIPT);
  });

  it('is what the panel’s "Replace all" button does', async () => {
    const { view, transactions } = createView(SCRIPT, { search: 'the', replace: 'teh' });
    openSearchPanel(view);
    const button = view.dom.querySelector<HTMLButtonElement>('.cm-search button[name=replaceAll]');
    // Taken over on its way to the button, so the panel's own command never runs.
    expect(button!.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }))).toBe(false);
    await expect.poll(() => view.state.doc.toString()).toBe(SCRIPT.replace(/the/gi, 'teh'));
    const edits = transactions.filter((tr) => tr.docChanged);
    expect(edits.map((tr) => tr.isUserEvent('input.replace.all'))).toEqual([true]);
  });
});
