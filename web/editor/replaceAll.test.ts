import { afterEach, describe, expect, it } from 'vitest';
import { defaultKeymap, history, isolateHistory } from '@codemirror/commands';
import { openSearchPanel, replaceAll, search, SearchQuery, setSearchQuery } from '@codemirror/search';
import { Compartment, EditorSelection, EditorState, type Transaction } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { replacedMatches } from './joinedChanges';
import { spansOf } from './testing/matchSpans';
import { countDocWords, wordCountField } from './liveFigures';
import { morePiecesFollow, replaceAllInSteps, replaceAllInStepsExtension } from './replaceAll';
import { inPlaceSpanningSearch } from './testing/inPlaceSearchWorker';
import { historyCommandsInSteps, historyInStepsExtension, historyInStepsKeymap } from './historyInSteps';
import './testing/domShims';

// Undo and Redo as the editor has them, a long step's pieces in turn with no frame between.
const stepped = historyCommandsInSteps(async () => undefined);
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
/** One Undo or Redo and all its pieces; whether there was one. */
async function undo(view: EditorView): Promise<boolean> {
  const done = stepped.undo(view);
  await settled();
  return done;
}
async function redo(view: EditorView): Promise<boolean> {
  const done = stepped.redo(view);
  await settled();
  return done;
}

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

const readOnly = new Compartment();
const refusingEdits = [EditorState.readOnly.of(true), EditorState.transactionFilter.of((tr) => (tr.docChanged ? [] : tr))];

function createView(doc: string, query: ConstructorParameters<typeof SearchQuery>[0], extra: { readOnly?: boolean } = {}) {
  const transactions: Transaction[] = [];
  const view = new EditorView({
    parent: document.body.appendChild(document.createElement('div')),
    state: EditorState.create({
      doc,
      extensions: [
        history(),
        historyInStepsExtension(stepped),
        search({ top: true }),
        replaceAllInStepsExtension,
        readOnly.of(extra.readOnly ? refusingEdits : []),
        wordCountField,
        keymap.of([...historyInStepsKeymap(stepped), ...defaultKeymap]),
      ],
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

/**
 * Pauses that each let `between` run once, as the page's other work would between steps; the
 * search worker, run in the page, looks for regular expressions whatever the text's length.
 */
const everyMatch = (between: () => void = () => undefined) => ({ stepMs: 0, pause: async () => between(), spanning: inPlaceSpanningSearch([], 50) });

describe('replace all in steps', () => {
  it.each<[string, ConstructorParameters<typeof SearchQuery>[0]]>([
    ['a common word, any case', { search: 'the', replace: 'teh' }],
    ['a name, case matched', { search: 'Mara', replace: 'Maya', caseSensitive: true }],
    ['whole words only', { search: 'the', replace: 'a', wholeWord: true }],
    ['a replacement with an escape', { search: 'door', replace: 'gate\\n' }],
    ['a query and its replacement spanning lines', { search: 'stairs.\\n\\nthe', replace: 'stairs.\\n\\tthe\\n' }],
    ['a literal replacement with a backslash', { search: 'car', replace: 'c\\nar', literal: true }],
    ['a regular expression with a group', { search: '(m)ara', replace: '$1aya', regexp: true }],
    ['nothing to replace', { search: 'zebra', replace: 'x' }],
    ['a regular expression spanning lines: greedy white space', { search: 'door,?\\s+', replace: '[$&]', regexp: true }],
    ['a regular expression spanning lines: line breaks, two or more', { search: '\\n{2,}', replace: '\\n', regexp: true }],
    ['a regular expression spanning lines: a class with [^ reaching far', { search: 'theo[^?]*', replace: '', regexp: true }],
    ['a regular expression spanning lines: an empty match', { search: '(?=\\n)', replace: '|', regexp: true }],
    ['a regular expression spanning lines: a look-ahead, groups', { search: '(\\w+)(?=\\s+THE)', replace: '<$1$2>', regexp: true }],
    ['a regular expression spanning lines, whole words', { search: 'the\\s\\w+', replace: '_', regexp: true, wholeWord: true }],
  ])('makes the same text as the panel replacing all at once, in one undo step: %s', async (_, query) => {
    const { view: ours, transactions } = createView(SCRIPT, query);
    const { view: theirs } = createView(SCRIPT, query);
    replaceAll(theirs);
    await replaceAllInSteps(ours, everyMatch());
    expect(ours.state.doc.toString()).toBe(theirs.state.doc.toString());
    expect(transactions.filter((tr) => tr.docChanged).length).toBe(ours.state.doc.toString() === SCRIPT ? 0 : 1);
    await undo(ours);
    expect(ours.state.doc.toString()).toBe(SCRIPT);
  });

  it.each([
    ['a query within lines', { search: 'zebra' }],
    ['a query spanning lines', { search: 'zebra\\n\\nthe' }],
    ['a regular expression spanning lines, looked for in the worker', { search: 'zebra\\s+the', regexp: true }],
  ])('gives way to the page while it looks through a long text without a match: %s', async (_, spec) => {
    const { view } = createView(Array.from({ length: 2000 }, () => SCRIPT).join('\n\n'), { ...spec, replace: 'x' });
    let pauses = 0;
    expect(await replaceAllInSteps(view, everyMatch(() => pauses++))).toBe(false);
    expect(pauses).toBeGreaterThan(10);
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

  it.each<[string, ConstructorParameters<typeof SearchQuery>[0], RegExp]>([
    ['a word', { search: 'the', replace: 'teh' }, /the/gi],
    ['a regular expression spanning lines', { search: 'the\\s+', replace: 'teh_', regexp: true }, /the\s+/gi],
  ])('looks again when the text changes while it looks, and replaces in the text as it then is: %s', async (_, query, expression) => {
    const { view } = createView(SCRIPT, query);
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
    expect(view.state.doc.toString()).toBe(`${SCRIPT} And the end.`.replace(expression, query.replace ?? ''));
  });

  it('types keys pressed while it looks after the replace all, as an undo step of their own, however many', async () => {
    const { view } = createView(SCRIPT, { search: 'the', replace: 'teh' });
    view.dispatch({ selection: EditorSelection.cursor(0) });
    // A key at every pause: typed into the text, each would start the search over.
    const keys = [...'keys typed'];
    let next = 0;
    const press = () => {
      if (next >= keys.length) return;
      const key = keys[next++];
      // A key the editor leaves alone is typed by the engine.
      if (view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }))) {
        view.dispatch(view.state.update(view.state.replaceSelection(key), { userEvent: 'input.type' }));
      }
    };
    expect(await replaceAllInSteps(view, everyMatch(press))).toBe(true);
    expect(next).toBeGreaterThan(3);
    const typed = keys.slice(0, next).join('');
    const replaced = SCRIPT.replace(/the/gi, 'teh');
    expect(view.state.doc.toString()).toBe(typed + replaced);
    await undo(view);
    expect(view.state.doc.toString()).toBe(replaced);
    await undo(view);
    expect(view.state.doc.toString()).toBe(SCRIPT);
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

describe('a long replace all, made in pieces', () => {
  const LONG = Array.from({ length: 300 }, () => SCRIPT).join('\n\n');
  /**
   * Pieces of a few thousand characters, with `between` run once before each piece after the first
   * (and between the steps sending the text to the search worker, run in the page).
   */
  const inPieces = (view: EditorView, between: (view: EditorView) => void = () => undefined) => ({
    // No step of the search ends by the clock: on a busy machine `between` would come before the first piece.
    stepMs: Infinity,
    pieceChars: 8000,
    pause: async () => between(view),
    spanning: inPlaceSpanningSearch(),
  });
  const once = (act: (view: EditorView) => void) => {
    let done = false;
    return (view: EditorView) => {
      if (!done) act(view);
      done = true;
    };
  };
  const press = (view: EditorView, key: string, init: KeyboardEventInit = {}) =>
    view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }));

  it.each<[string, ConstructorParameters<typeof SearchQuery>[0]]>([
    ['a common word, any case', { search: 'the', replace: 'teh' }],
    ['a name, case matched', { search: 'Mara', replace: 'Maya', caseSensitive: true }],
    ['whole words only, a longer word', { search: 'the', replace: 'that one', wholeWord: true }],
    ['a replacement that breaks lines', { search: 'door', replace: 'gate\n' }],
    ['words taken away', { search: 'the ', replace: '' }],
    ['a regular expression with a group, each match its own', { search: '(m)ara', replace: '$1aya', regexp: true }],
    ['a regular expression, the whole match kept', { search: 'the\\s+', replace: '[$&]', regexp: true }],
    ['a regular expression, groups swapped, lengths that differ', { search: '(\\w+) (\\w+)\\.', replace: '$2 $1!', regexp: true }],
    ['a regular expression spanning lines, line breaks made fewer', { search: '\\n{2,}', replace: '\\n', regexp: true }],
    ['a regular expression, empty matches at line ends', { search: '(?=\\n)', replace: '|', regexp: true }],
    ['a regular expression, words and the space before taken away', { search: '\\s+THE\\b', replace: '', regexp: true }],
  ])('comes out as the panel replacing all at once, told right piece by piece, and undoes and redoes as one step: %s', async (_, query) => {
    const { view: ours, transactions } = createView(LONG, query);
    const { view: theirs } = createView(LONG, query);
    replaceAll(theirs);
    const replaced = theirs.state.doc.toString();
    await replaceAllInSteps(ours, inPieces(ours));
    expect(ours.state.doc.toString()).toBe(replaced);
    const pieces = transactions.filter((tr) => tr.docChanged);
    expect(pieces.length).toBeGreaterThan(2);
    // Each piece but the last tells that another follows, so that what follows the whole text waits.
    expect(pieces.map((piece) => morePiecesFollow({ transactions: [piece] }))).toEqual(pieces.map((_, index) => index < pieces.length - 1));
    for (const piece of pieces) {
      // What each piece tells the spelling marks it did is what it did.
      const told = piece.annotation(replacedMatches)!;
      const byMatches = piece.startState.update({ changes: spansOf(told.positions).map((m, at) => ({ ...m, insert: told.inserts[at] })) });
      expect(byMatches.newDoc.toString()).toBe(piece.newDoc.toString());
    }
    const words = () => [ours.state.field(wordCountField), countDocWords(ours.state.doc)];
    expect(words()[0]).toBe(words()[1]);
    await undo(ours);
    expect(ours.state.doc.toString()).toBe(LONG);
    expect(words()[0]).toBe(words()[1]);
    await redo(ours);
    expect(ours.state.doc.toString()).toBe(replaced);
    await undo(ours);
    expect(ours.state.doc.toString()).toBe(LONG);
  });

  const paste = (view: EditorView, text: string) => {
    const event = new Event('paste', { bubbles: true, cancelable: true });
    Object.defineProperty(event, 'clipboardData', { value: { getData: () => text } });
    view.contentDOM.dispatchEvent(event);
  };
  it.each<[string, (view: EditorView) => void, (replaced: string) => string[]]>([
    // [what the writer does after the first piece, the text after the replace all and then after each undo]
    ['types, moves and types', (view) => ['x', 'y', 'ArrowLeft', 'z'].forEach((key) => press(view, key)), (r) => [`xzy${r}`, `xy${r}`, r, LONG]],
    ['presses Enter and pastes', (view) => (press(view, 'Enter'), paste(view, 'pasted')), (r) => [`\npasted${r}`, `\n${r}`, r, LONG]],
    ['presses undo, which undoes the whole replace all once it is in', (view) => press(view, 'z', { ctrlKey: true }), () => [LONG]],
    ['clicks elsewhere', (view) => view.dispatch({ selection: EditorSelection.cursor(500), userEvent: 'select.pointer' }), (r) => [r, LONG]],
    ['changes the query', (view) => view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: 'door', replace: 'gate' })) }), (r) => [r, LONG]],
  ])('keeps what the writer does between the pieces, after the replace all and as steps of its own: %s', async (_, act, texts) => {
    const query = { search: 'the', replace: 'teh' };
    const { view } = createView(LONG, query);
    const replaced = LONG.replace(/the/gi, 'teh');
    await replaceAllInSteps(view, inPieces(view, once(act)));
    // A held undo goes through the pieces in turn.
    await settled();
    const [after, ...undone] = texts(replaced);
    expect(view.state.doc.toString()).toBe(after);
    for (const text of undone) {
      await undo(view);
      expect(view.state.doc.toString()).toBe(text);
    }
    expect(await undo(view)).toBe(false);
  });

  it.each<[string, (view: EditorView) => void, (partial: string) => string[]]>([
    // [what happens after the first piece, the text after the replace all and then after each undo]
    // A key held before it is not typed into an editor that refuses it.
    ['the editor becomes read-only', (view) => (press(view, 'x'), view.dispatch({ effects: readOnly.reconfigure(refusingEdits) })), (p) => [p, LONG]],
    [
      'text arrives from elsewhere',
      (view) => (press(view, 'x'), view.dispatch({ changes: { from: 0, insert: 'FADE IN:\n' }, annotations: isolateHistory.of('full') })),
      (p) => [`xFADE IN:\n${p}`, `FADE IN:\n${p}`, p, LONG],
    ],
  ])('stops where it is, as one undo step, when %s', async (_, act, texts) => {
    const { view } = createView(LONG, { search: 'the', replace: 'teh' });
    let partial = '';
    const replaced = await replaceAllInSteps(
      view,
      inPieces(
        view,
        once((v) => {
          partial = v.state.doc.toString();
          act(v);
        }),
      ),
    );
    expect(replaced).toBe(true);
    expect(partial).not.toBe(LONG);
    const [after, ...undone] = texts(partial);
    expect(view.state.doc.toString()).toBe(after);
    view.dispatch({ effects: readOnly.reconfigure([]) });
    for (const text of undone) {
      await undo(view);
      expect(view.state.doc.toString()).toBe(text);
    }
  });
});
