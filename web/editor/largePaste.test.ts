import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultKeymap, history, historyKeymap, redo, undo } from '@codemirror/commands';
import { search, SearchQuery, setSearchQuery } from '@codemirror/search';
import { Compartment, EditorSelection, EditorState, Text, Transaction, type Extension } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { countDocWords, wordCountField } from './liveFigures';
import { holdInputExtension } from './heldInput';
import { largeInsertsExtension, largePasteExtension, PASTE_AT_ONCE, pasteInSteps } from './largePaste';
import { lineKindAt, lineKindExtension } from './lineKinds';
import { cursorLineIndex } from './cursorLine';
import { classifyLines } from '../screenplay/classifier';
import { replaceAllInSteps, replaceAllInStepsExtension } from './replaceAll';
import { layOut } from './testing/laidOut';

const SCRIPT = ['INT. HALL - DAY', '', 'Mara waits by the door.', '', 'MARA', 'Where were you? \u{1F600}', ''].join('\n');
/** Scenes with single line breaks, just over `chars` long. */
function pasted(chars: number): string {
  const lines: string[] = [];
  for (let n = 0, length = 0; length < chars; n++) {
    const line = [`INT. KITCHEN ${n} - NIGHT`, 'BEN', `It is scene ${n} already.`][n % 3];
    lines.push(line);
    length += line.length + 1;
  }
  return lines.join('\n');
}
const LARGE = pasted(PASTE_AT_ONCE + 1000);

/** A low threshold and short slices, so that a few hundred characters are made in steps. */
const SMALL_STEPS = { fromChars: 40, sliceChars: 16, atOnce: 16 };
const TEXT = pasted(200);

const readOnly = new Compartment();
let views: EditorView[] = [];

function createView(selection: EditorSelection, inserts: Extension = largePasteExtension, doc = SCRIPT) {
  const transactions: Transaction[] = [];
  const view = new EditorView({
    parent: document.body.appendChild(document.createElement('div')),
    state: EditorState.create({
      doc,
      selection,
      extensions: [
        history(),
        holdInputExtension,
        inserts,
        readOnly.of([]),
        wordCountField,
        keymap.of([...historyKeymap, ...defaultKeymap]),
        EditorState.allowMultipleSelections.of(true),
      ],
    }),
    dispatchTransactions: (trs, target) => {
      transactions.push(...trs);
      target.update(trs);
    },
  });
  views.push(layOut(view));
  return { view, transactions };
}

afterEach(() => {
  for (const view of views) view.destroy();
  views = [];
});

function paste(view: EditorView, text: string) {
  const event = new Event('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', { value: { getData: (type: string) => (type === 'text/plain' ? text : '') } });
  view.contentDOM.dispatchEvent(event);
}

/** A drag event as the engine gives it, its data shared from dragstart to drop. */
function drag(view: EditorView, type: string, data: Map<string, string>, init: { ctrlKey?: boolean } = {}) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  const dataTransfer = { files: [], getData: (kind: string) => data.get(kind) ?? '', setData: (kind: string, value: string) => data.set(kind, value) };
  Object.assign(event, { clientX: 0, clientY: 0, ctrlKey: init.ctrlKey ?? false });
  Object.defineProperty(event, 'dataTransfer', { value: dataTransfer });
  view.contentDOM.dispatchEvent(event);
}

/** Drops `text` from elsewhere at `at`; or, with `dragged`, the editor's own selection dragged there. */
function drop(view: EditorView, at: number, text: string | null, init: { ctrlKey?: boolean } = {}) {
  // No layout here: the drop's point is the position asked for.
  view.posAtCoords = () => at;
  const data = new Map<string, string>();
  if (text === null) drag(view, 'dragstart', data);
  else data.set('Text', text);
  drag(view, 'drop', data, init);
  if (text === null) drag(view, 'dragend', data);
}

/** A key as the engine gives it: typed into the text when nothing in the editor takes it. */
function press(view: EditorView, key: string, init: KeyboardEventInit = {}) {
  if (view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init })) && key.length === 1) {
    view.dispatch(view.state.update(view.state.replaceSelection(key), { userEvent: 'input.type' }));
  }
}

/** Waits task by task until `done`. */
async function until(done: () => boolean) {
  for (let task = 0; task < 1000 && !done(); task++) await new Promise((resolve) => setTimeout(resolve, 0));
  expect(done()).toBe(true);
}

const inWords = (at: number) => SCRIPT.indexOf('waits') + at;
const SCENE = SCRIPT.indexOf('MARA');

/** What the writer does in each case: paste or drop into `view`. */
type Insert = (view: EditorView) => void;

describe('a large paste or drop', () => {
  it.each<[string, EditorSelection, Insert]>([
    // [what, the selection before, what is done]
    ['a paste at a cursor inside a word', EditorSelection.single(inWords(2)), (view) => paste(view, TEXT)],
    ['a paste over a selection made backwards', EditorSelection.single(inWords(9), inWords(0)), (view) => paste(view, TEXT)],
    ['a paste with Windows line breaks', EditorSelection.single(SCRIPT.length), (view) => paste(view, TEXT.replaceAll('\n', '\r\n'))],
    ['a short paste over everything, selected', EditorSelection.single(0, SCRIPT.length), (view) => paste(view, 'FADE IN:')],
    ['a paste over a selection from inside a word to inside another', EditorSelection.single(inWords(2), SCENE + 2), (view) => paste(view, TEXT)],
    [
      'a paste into several selections',
      EditorSelection.create([EditorSelection.cursor(2), EditorSelection.range(inWords(0), inWords(5)), EditorSelection.cursor(SCENE)], 1),
      (view) => paste(view, TEXT),
    ],
    [
      'a paste of as many lines as selections, a line into each',
      EditorSelection.create([EditorSelection.cursor(2), EditorSelection.cursor(SCENE)]),
      (view) => paste(view, `${'a long line '.repeat(8)}\n${'another long line '.repeat(8)}`),
    ],
    // Pasted over what it mostly is: its ends are taken from the editor's own text.
    ['the whole text pasted over itself', EditorSelection.single(0, SCRIPT.length * 2), (view) => paste(view, view.state.doc.toString())],
    ['the whole text pasted over itself with a word changed in its middle', EditorSelection.single(0, SCRIPT.length * 2), (view) => paste(view, view.state.doc.toString().replace('MARA\nWhere', 'BEN\nWhere'))],
    ['a paste over a selection that begins as it did and ends otherwise', EditorSelection.single(2, SCRIPT.length + SCENE), (view) => paste(view, `${view.state.doc.sliceString(2, SCENE + 4)} and then the end`)],
    ['a paste over a selection that ends as it did, a longer beginning', EditorSelection.single(inWords(0), SCRIPT.length + 5), (view) => paste(view, `A new start. ${view.state.doc.sliceString(inWords(0), SCRIPT.length + 5)}`)],
    ['a paste over a selection that ends as it did, a shorter beginning', EditorSelection.single(inWords(0), SCRIPT.length + 5), (view) => paste(view, view.state.doc.sliceString(inWords(4), SCRIPT.length + 5))],
    ['a paste over itself changing the second half of a surrogate pair', EditorSelection.single(0, SCRIPT.length * 2), (view) => paste(view, view.state.doc.toString().replace('\u{1F600}', '\u{1F603}'))],
    ['a drop from elsewhere', EditorSelection.single(0), (view) => drop(view, inWords(2), TEXT)],
    ['text dragged forward in the editor', EditorSelection.single(2, inWords(3)), (view) => drop(view, SCENE + 2, null)],
    ['text dragged back in the editor', EditorSelection.single(SCENE, SCRIPT.length), (view) => drop(view, inWords(0), null)],
    ['text dragged with Ctrl, copied', EditorSelection.single(2, SCENE), (view) => drop(view, SCENE + 2, null, { ctrlKey: true })],
    ['text dragged onto itself', EditorSelection.single(2, SCENE), (view) => drop(view, inWords(0), null)],
  ])('%s comes in after its task as the editor own would put it, as one undo step', async (_, selection, insert) => {
    const doc = SCRIPT.repeat(2);
    const { view: theirs, transactions: theirEdits } = createView(selection, [], doc);
    insert(theirs);
    const { view: ours, transactions } = createView(selection, largeInsertsExtension(SMALL_STEPS), doc);
    insert(ours);
    // Not in the task of the paste or drop: its text is built and counted in steps.
    expect(ours.state.doc.toString()).toBe(doc);
    await until(() => transactions.some((tr) => tr.docChanged));
    expect(ours.state.doc.toString()).toBe(theirs.state.doc.toString());
    expect(ours.state.selection.toJSON()).toEqual(theirs.state.selection.toJSON());
    const events = (trs: Transaction[]) => trs.filter((tr) => tr.docChanged).map((tr) => tr.annotation(Transaction.userEvent));
    expect(events(transactions)).toEqual(events(theirEdits));
    expect(events(transactions)).toHaveLength(1);
    expect(ours.state.field(wordCountField)).toBe(countDocWords(ours.state.doc));
    undo(ours);
    expect(ours.state.doc.toString()).toBe(doc);
  });

  it('of megabytes at the editor thresholds comes in whole, and a short one is the editor own, in its task', async () => {
    const { view } = createView(EditorSelection.single(inWords(2)));
    paste(view, pasted(PASTE_AT_ONCE - 100));
    expect(view.state.doc.length).toBe(SCRIPT.length + pasted(PASTE_AT_ONCE - 100).length);
    paste(view, LARGE);
    await until(() => view.state.doc.toString().includes(LARGE));
    expect(view.state.field(wordCountField)).toBe(countDocWords(view.state.doc));
  });

  it('over the whole script of the script again, edited in its middle, keeps the editor own parts at both ends', async () => {
    // Sharing them, the unsaved mark and the parse's reuse compare the two texts by what changed;
    // a text built anew was read whole, in the paste's own edit.
    const { view } = createView(EditorSelection.single(0, LARGE.length), largePasteExtension, LARGE);
    const before = view.state.doc;
    const middle = LARGE.indexOf('\n', LARGE.length >> 1);
    const edited = `${LARGE.slice(0, middle)} again${LARGE.slice(middle)}`;
    paste(view, edited);
    await until(() => view.state.doc !== before);
    const leaves = (doc: Text): Text[] => (doc.children ? doc.children.flatMap(leaves) : [doc]);
    const [old, now] = [leaves(before), leaves(view.state.doc)];
    expect(view.state.doc.toString()).toBe(edited);
    // All but the few around the change and at the very ends, which the edit joins anew.
    const kept = new Set(old);
    expect(old.length).toBeGreaterThan(20);
    expect(now.filter((leaf) => kept.has(leaf)).length).toBeGreaterThan(old.length - 8);
    expect(view.state.selection.main.head).toBe(edited.length);
    undo(view);
    expect(view.state.doc.toString()).toBe(LARGE);
    expect(view.state.selection.main).toMatchObject({ from: 0, to: LARGE.length });
    redo(view);
    expect(view.state.doc.toString()).toBe(edited);
  });

  it('holds keys typed while its text is built, and types them after it as an undo step of their own', async () => {
    const { view } = createView(EditorSelection.single(SCRIPT.length), largeInsertsExtension(SMALL_STEPS));
    paste(view, TEXT);
    for (const key of ['x', 'y', 'ArrowLeft', 'z']) press(view, key);
    expect(view.state.doc.toString()).toBe(SCRIPT);
    await until(() => view.state.doc.length !== SCRIPT.length);
    const withPaste = SCRIPT + TEXT;
    expect(view.state.doc.toString()).toBe(`${withPaste}xzy`);
    for (const text of [`${withPaste}xy`, withPaste, SCRIPT]) {
      undo(view);
      expect(view.state.doc.toString()).toBe(text);
    }
  });

  it('goes where it was pasted when text from elsewhere comes in meanwhile', async () => {
    const { view } = createView(EditorSelection.single(inWords(0), inWords(5)), largeInsertsExtension(SMALL_STEPS));
    paste(view, TEXT);
    view.dispatch({ changes: { from: 0, insert: 'FADE IN:\n' } });
    await until(() => view.state.doc.length > SCRIPT.length + 20);
    const shifted = 'FADE IN:\n'.length;
    expect(view.state.doc.toString()).toBe(`FADE IN:\n${SCRIPT.slice(0, inWords(0))}${TEXT}${SCRIPT.slice(inWords(5))}`);
    expect(view.state.selection.main.head).toBe(shifted + inWords(0) + TEXT.length);
  });

  it.each<[string, string[], number]>([
    // [what, the files' texts, where they are dropped]
    ['one file', [TEXT], inWords(2)],
    ['two files, joined by a line break', [TEXT, TEXT.toUpperCase()], SCENE],
    ['a file that looks binary, left out', ['\u0001\u0002 not text', TEXT], 0],
    ['only files that look binary: nothing', ['\u0001\u0002'.repeat(40)], 0],
  ])('of files dropped from outside is read off the task of the drop and put in as the editor own would: %s', async (_, texts, at) => {
    const dropFiles = (view: EditorView) => {
      view.posAtCoords = () => at;
      const event = new Event('drop', { bubbles: true, cancelable: true });
      const files = texts.map((text, n) => new File([text], `scene${n}.txt`, { type: 'text/plain' }));
      Object.assign(event, { clientX: 0, clientY: 0 });
      Object.defineProperty(event, 'dataTransfer', { value: { files, getData: () => '' } });
      view.contentDOM.dispatchEvent(event);
    };
    const { view: theirs, transactions: theirEdits } = createView(EditorSelection.single(0), []);
    dropFiles(theirs);
    const { view: ours, transactions } = createView(EditorSelection.single(0), largeInsertsExtension(SMALL_STEPS));
    dropFiles(ours);
    expect(ours.state.doc.toString()).toBe(SCRIPT);
    const events = (trs: Transaction[]) => trs.filter((tr) => tr.docChanged).map((tr) => tr.annotation(Transaction.userEvent));
    const dropsText = texts.some((text) => !text.startsWith('\u0001'));
    await until(() => !dropsText || (events(theirEdits).length > 0 && events(transactions).length > 0));
    for (let task = 0; task < 20; task++) await new Promise((resolve) => setTimeout(resolve, 0));
    expect(ours.state.doc.toString()).toBe(theirs.state.doc.toString());
    expect(ours.state.selection.toJSON()).toEqual(theirs.state.selection.toJSON());
    expect(events(transactions)).toEqual(events(theirEdits));
    expect(ours.state.field(wordCountField)).toBe(countDocWords(ours.state.doc));
    undo(ours);
    expect(ours.state.doc.toString()).toBe(SCRIPT);
  });

  it('of a file goes where it was dropped when text comes in while the file is read', async () => {
    const { view } = createView(EditorSelection.single(0), largeInsertsExtension(SMALL_STEPS));
    view.posAtCoords = () => SCENE;
    const event = new Event('drop', { bubbles: true, cancelable: true });
    Object.assign(event, { clientX: 0, clientY: 0 });
    Object.defineProperty(event, 'dataTransfer', { value: { files: [new File([TEXT], 'scene.txt')], getData: () => '' } });
    view.contentDOM.dispatchEvent(event);
    view.dispatch({ changes: { from: 0, insert: 'FADE IN:\n' } });
    await until(() => view.state.doc.length > SCRIPT.length + 20);
    expect(view.state.doc.toString()).toBe(`FADE IN:\n${SCRIPT.slice(0, SCENE)}${TEXT}${SCRIPT.slice(SCENE)}`);
  });

  it.each<[string, Insert]>([
    ['paste', (view) => paste(view, TEXT)],
    ['drop', (view) => drop(view, 0, TEXT)],
    ['move', (view) => drop(view, SCENE, null)],
  ])('is not put in when the editor becomes read-only meanwhile: %s', async (_, insert) => {
    const { view } = createView(EditorSelection.single(2, inWords(3)), largeInsertsExtension(SMALL_STEPS));
    insert(view);
    view.dispatch({ effects: readOnly.reconfigure([EditorState.readOnly.of(true)]) });
    for (let task = 0; task < 50; task++) await new Promise((resolve) => setTimeout(resolve, 0));
    expect(view.state.doc.toString()).toBe(SCRIPT);
  });

  it('held during a replace all or another large paste is made in steps after it, and keys after both', async () => {
    const { view } = createView(EditorSelection.single(SCRIPT.length), [largeInsertsExtension(SMALL_STEPS), replaceAllInStepsExtension, search()]);
    view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: 'door', replace: 'gate' })) });
    void replaceAllInSteps(view);
    paste(view, TEXT);
    paste(view, 'short');
    paste(view, TEXT.toUpperCase());
    press(view, 'x');
    const replaced = SCRIPT.replace('door', 'gate');
    await until(() => view.state.doc.toString().endsWith('x'));
    const steps = [replaced, `${replaced}${TEXT}`, `${replaced}${TEXT}short`, `${replaced}${TEXT}short${TEXT.toUpperCase()}`];
    expect(view.state.doc.toString()).toBe(`${steps[3]}x`);
    expect(view.state.field(wordCountField)).toBe(countDocWords(view.state.doc));
    // Each its own undo step: the large pastes were made as pastes, not typed in with the keys.
    for (const text of [...steps].reverse()) {
      undo(view);
      expect(view.state.doc.toString()).toBe(text);
    }
  });
});


describe('a large paste into a script with boneyards throughout', () => {
  /** Scenes with a boneyard opened and closed every few hundred lines, about `chars` long. */
  function markedScript(chars: number): string {
    return pasted(chars)
      .split('\n')
      .map((line, n) => (n % 300 === 10 ? `/* cut ${n}` : n % 300 === 14 ? `end of cut ${n} */` : line))
      .join('\n');
  }

  it('goes in without its lines read again for an open boneyard, and the lines in view show as the whole text classifies them', async () => {
    const { view } = createView(EditorSelection.single(0), [largePasteExtension, lineKindExtension()], '');
    // The text's smallest parts read line by line while the edit goes in.
    const leaves = new Set<Text>();
    const ownIterLines = Text.prototype.iterLines;
    let watching = false;
    const spy = vi.spyOn(Text.prototype, 'iterLines').mockImplementation(function (this: Text, from?: number, to?: number) {
      if (watching && !this.children) leaves.add(this);
      return ownIterLines.call(this, from, to);
    });
    const ownDispatch = view.dispatch.bind(view);
    view.dispatch = ((...specs: Parameters<EditorView['dispatch']>) => {
      watching = view.state.doc.length === 0;
      try {
        ownDispatch(...specs);
      } finally {
        watching = false;
      }
    }) as EditorView['dispatch'];
    try {
      const text = markedScript(PASTE_AT_ONCE * 4);
      expect(await pasteInSteps(view, text)).toBe(true);
      expect(view.state.doc.toString()).toBe(text);
      // Some 1,500 parts were put in; only those the edit joined to the text around them are read.
      expect(leaves.size).toBeLessThan(8);
    } finally {
      spy.mockRestore();
    }
    const whole = classifyLines(view.state.doc.toJSON(), cursorLineIndex(view.state));
    const { doc } = view.state;
    const [first, last] = [doc.lineAt(view.viewport.from).number, doc.lineAt(view.viewport.to).number];
    expect(last - first).toBeLessThan(200);
    for (let line = first; line <= last; line++) expect([line, lineKindAt(view.state, line)]).toEqual([line, whole[line - 1]]);
  });
});
