import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { forEachDiagnostic, type Diagnostic } from '@codemirror/lint';
import '../testing/domShims';
import { JoinedChanges, replacedMatches, type ReplacedMatches } from '../joinedChanges';
import { fakeChecker } from '../testing/fakeChecker';
import { memoryStore, type MemoryStore } from '../testing/memoryStore';
import type { SpellChecker } from './checker';
import { PROOFREADING_IDLE_RELEASE_MS, createProofreader, type Proofreader, type ProofreadingStatus } from './proofreader';
import { buildIssues } from './issues';
import { maskForProofreading } from './mask';

const CACHED = 'quorvallen:writer:proofreading-model-cached';
const DICTIONARY = 'quorvallen:writer:proofreading-dictionary';

interface Rig {
  view: EditorView;
  proofreader: Proofreader;
  statuses: ProofreadingStatus[];
  store: MemoryStore;
  loads: AbortSignal[];
}

let rig: Rig | null = null;

function setUp(
  doc: string,
  load: (signal: AbortSignal) => Promise<SpellChecker>,
  storeValues: Record<string, string> = {},
  readAtOnceChars?: number,
): Rig {
  const store = memoryStore(storeValues);
  const loads: AbortSignal[] = [];
  const proofreader = createProofreader(store, {
    readAtOnceChars,
    loadChecker: (signal) => {
      loads.push(signal);
      return load(signal);
    },
  });
  const statuses: ProofreadingStatus[] = [];
  proofreader.setStatusListener((status) => statuses.push(status));
  const view = new EditorView({
    state: EditorState.create({ doc, extensions: [proofreader.extension] }),
    parent: document.body,
  });
  rig = { view, proofreader, statuses, store, loads };
  return rig;
}

function marks(view: EditorView): Array<{ text: string; diagnostic: Diagnostic }> {
  const found: Array<{ text: string; diagnostic: Diagnostic }> = [];
  forEachDiagnostic(view.state, (diagnostic, from, to) => {
    found.push({ text: view.state.sliceDoc(from, to), diagnostic });
  });
  return found;
}

function states(statuses: ProofreadingStatus[]): string[] {
  return statuses.map((s) => (s.state === 'feedback' ? `feedback: ${s.feedback}` : `${s.state} ${s.count}`));
}

function runAction(view: EditorView, word: string, action: string) {
  const mark = marks(view).find((m) => m.text === word);
  const chosen = mark?.diagnostic.actions?.find((a) => a.name === action);
  if (!mark || !chosen) throw new Error(`no action ${action} on ${word}`);
  const from = view.state.doc.toString().indexOf(word);
  chosen.apply(view, from, from + word.length);
}

const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  rig?.proofreader.dispose();
  rig?.view.destroy();
  rig = null;
  vi.useRealTimers();
});

describe('proofreader', () => {
  it('reports downloading on the very first load, then loading, then ready with the count', async () => {
    const checker = fakeChecker({ helo: 'hello' });
    const { view, proofreader, statuses, store } = setUp('\nMARA\nWell helo there.', async () => checker);
    proofreader.setEnabled(true, view);
    await settle();
    expect(states(statuses)).toEqual(['downloading 0', 'ready 1']);
    expect(store.values.get(CACHED)).toBe('true');
    expect(checker.words.has('screenplay')).toBe(true);
    expect(marks(view).map((m) => [m.text, m.diagnostic.message, m.diagnostic.severity])).toEqual([
      ['helo', '“helo” isn’t in the dictionary.', 'info'],
    ]);

    view.dispatch({ changes: { from: view.state.doc.length, insert: ' Agian helo.' } });
    await vi.advanceTimersByTimeAsync(700);
    expect(states(statuses).slice(2)).toEqual(['loading 1', 'ready 2']);
  });

  it('never checks the cue, and skips a capitalised word whose only fault is its case', async () => {
    const checker = fakeChecker({ MARA: 'Mara', PARIS: 'Paris', Mara: 'Mary' });
    const { view, proofreader } = setUp('\nMARA\nWe fly to PARIS, Mara.', async () => checker);
    proofreader.setEnabled(true, view);
    await settle();
    expect(checker.checkedTexts[0].split('\n')[1].trim()).toBe('');
    expect(marks(view).map((m) => m.text)).toEqual(['Mara']);
  });

  it('drops a result that arrives after the text changed, and shows only the newest', async () => {
    const checker = fakeChecker({ helo: 'hello', wrld: 'world' });
    checker.holdChecks = true;
    const { view, proofreader, statuses } = setUp('helo', async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settle();
    view.dispatch({ changes: { from: 4, insert: ' wrld' } });
    await vi.advanceTimersByTimeAsync(700);
    checker.release();
    await settle();
    checker.release();
    await settle();
    expect(marks(view).map((m) => m.text)).toEqual(['helo', 'wrld']);
    expect(states(statuses).filter((s) => s.startsWith('ready'))).toEqual(['ready 2']);
  });

  it('keeps one check in flight and only the latest text waiting', async () => {
    const checker = fakeChecker({ helo: 'hello' });
    checker.holdChecks = true;
    const { view, proofreader } = setUp('helo', async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settle();
    for (const letter of 'abcde') {
      view.dispatch({ changes: { from: view.state.doc.length, insert: ` ${letter}` } });
      await vi.advanceTimersByTimeAsync(700);
    }
    expect(checker.checkedTexts).toEqual(['helo']);
    checker.release();
    await settle();
    expect(checker.checkedTexts).toEqual(['helo', 'helo a b c d e']);
    expect(checker.maxInFlight).toBe(1);
    checker.release();
    await settle();
    expect(marks(view).map((m) => m.text)).toEqual(['helo']);
  });

  it('drops a running check when switched off and reports disabled', async () => {
    const checker = fakeChecker({ helo: 'hello' });
    checker.holdChecks = true;
    const { view, proofreader, statuses } = setUp('helo', async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settle();
    proofreader.setEnabled(false, view);
    checker.release();
    await settle();
    expect(states(statuses)).toEqual(['loading 0', 'disabled 0']);
    expect(marks(view)).toEqual([]);
  });

  it('times out a hung load, stops it, and cools down for 30 seconds before trying again', async () => {
    const checker = fakeChecker();
    let hang = true;
    const { view, proofreader, statuses, loads } = setUp('Some text.', (signal) =>
      hang ? new Promise<SpellChecker>(() => undefined) : Promise.resolve(checker),
    );
    proofreader.setEnabled(true, view);
    await vi.advanceTimersByTimeAsync(119_999);
    expect(states(statuses)).toEqual(['downloading 0']);
    await vi.advanceTimersByTimeAsync(1);
    expect(states(statuses)).toEqual(['downloading 0', 'error 0']);
    expect(loads[0].aborted).toBe(true);
    expect(String(loads[0].reason)).toContain('Proofreading model load timed out');

    hang = false;
    view.dispatch({ changes: { from: 0, insert: 'More. ' } });
    await vi.advanceTimersByTimeAsync(700);
    expect(loads).toHaveLength(1);
    expect(states(statuses).slice(-1)).toEqual(['error 0']);

    await vi.advanceTimersByTimeAsync(30_000);
    view.dispatch({ changes: { from: 0, insert: 'Again. ' } });
    await vi.advanceTimersByTimeAsync(700);
    expect(loads).toHaveLength(2);
    expect(states(statuses).slice(-1)).toEqual(['ready 0']);
  });

  it.each([
    ['nothing typed meanwhile', false],
    ['a later check waiting behind it', true],
  ])('times out a check that hangs after loading, ends that checker and checks on a fresh one, with %s', async (_, typeMeanwhile) => {
    const hung = fakeChecker();
    hung.holdChecks = true;
    const fresh = fakeChecker({ helo: 'hello' });
    const checkers = [hung, fresh];
    const { view, proofreader, statuses, loads } = setUp('Say helo.', async () => checkers[loads.length - 1], { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settle();
    expect(hung.checkedTexts).toHaveLength(1);
    if (typeMeanwhile) {
      view.dispatch({ changes: { from: 0, insert: 'Now. ' } });
      await vi.advanceTimersByTimeAsync(700);
    }
    await vi.advanceTimersByTimeAsync(120_000);
    expect(hung.disposed).toBe(true);
    expect(loads).toHaveLength(2);
    if (!typeMeanwhile) {
      expect(states(statuses).slice(-1)).toEqual(['error 0']);
      view.dispatch({ changes: { from: 0, insert: 'Now. ' } });
      await vi.advanceTimersByTimeAsync(700);
    }
    expect(fresh.checkedTexts).toHaveLength(1);
    expect(states(statuses).slice(-1)).toEqual(['ready 1']);
    expect(marks(view).map((mark) => mark.text)).toEqual(['helo']);
  });

  it('disposes a checker that finishes loading after the time-out', async () => {
    const late = fakeChecker();
    let finish!: (checker: SpellChecker) => void;
    const { view, proofreader } = setUp('Text.', () => new Promise<SpellChecker>((resolve) => (finish = resolve)));
    proofreader.setEnabled(true, view);
    await vi.advanceTimersByTimeAsync(120_000);
    finish(late);
    await settle();
    expect(late.disposed).toBe(true);
  });

  it('fails the load and disposes the checker when its words cannot be added', async () => {
    const checker = fakeChecker();
    checker.failAddWords = true;
    const { view, proofreader, statuses } = setUp('Text.', async () => checker);
    proofreader.setEnabled(true, view);
    await settle();
    expect(checker.disposed).toBe(true);
    expect(states(statuses)).toEqual(['downloading 0', 'error 0']);
  });

  it('stops a pending load on dispose and disposes a loaded checker', async () => {
    const { view, proofreader, loads } = setUp('Text.', () => new Promise<SpellChecker>(() => undefined));
    proofreader.setEnabled(true, view);
    await settle();
    proofreader.dispose();
    expect(loads[0].aborted).toBe(true);

    const checker = fakeChecker();
    const second = setUp('Text.', async () => checker);
    second.proofreader.setEnabled(true, second.view);
    await settle();
    second.proofreader.dispose();
    await settle();
    expect(checker.disposed).toBe(true);
  });

  it('ignores an issue once, and marks it again when it moves', async () => {
    const checker = fakeChecker({ helo: 'hello' });
    const { view, proofreader, statuses } = setUp('Say helo.', async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settle();
    runAction(view, 'helo', 'Ignore once');
    expect(states(statuses)).toContain('feedback: Ignored “helo” once');
    await settle();
    expect(marks(view)).toEqual([]);

    view.dispatch({ changes: { from: 0, insert: 'Then ' } });
    await vi.advanceTimersByTimeAsync(700);
    expect(marks(view).map((m) => m.text)).toEqual(['helo']);
  });

  it('applies the fix at the mark', async () => {
    const checker = fakeChecker({ helo: 'hello' });
    const { view, proofreader } = setUp('Say helo.', async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settle();
    runAction(view, 'helo', 'Replace with “hello”');
    expect(view.state.doc.toString()).toBe('Say hello.');
  });

  it('adds a word to the stored dictionary and the checker, and checks again at once', async () => {
    const checker = fakeChecker({ Zorblat: '' });
    const { view, proofreader, statuses, store } = setUp('The Zorblat lands.', async () => checker, {
      [CACHED]: 'true',
      [DICTIONARY]: JSON.stringify(['apple', 'zebra']),
    });
    proofreader.setEnabled(true, view);
    await settle();
    expect(marks(view).map((m) => m.text)).toEqual(['Zorblat']);
    runAction(view, 'Zorblat', 'Add to dictionary');
    await settle();
    expect(JSON.parse(store.values.get(DICTIONARY) ?? '')).toEqual(['apple', 'zebra', 'zorblat']);
    expect(states(statuses)).toContain('feedback: Added “Zorblat” to dictionary');
    expect(checker.checkedTexts).toHaveLength(2);
    expect(marks(view)).toEqual([]);
  });

  it('hands the built-in words and the stored dictionary to a new checker in one call (each call rebuilds its rules)', async () => {
    const checker = fakeChecker({});
    const calls: string[][] = [];
    const addWords = checker.addWords.bind(checker);
    checker.addWords = (words) => {
      calls.push([...words]);
      return addWords(words);
    };
    const { view, proofreader } = setUp('The lands.', async () => checker, { [DICTIONARY]: JSON.stringify(['apple', 'zebra']) });
    proofreader.setEnabled(true, view);
    await settle();
    expect(calls).toHaveLength(1);
    expect(calls[0]).toEqual(expect.arrayContaining(['screenplay', 'apple', 'zebra']));
  });

  it('does not claim success when the dictionary cannot be stored', async () => {
    const checker = fakeChecker({ Zorblat: '' });
    const { view, proofreader, statuses, store } = setUp('The Zorblat lands.', async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settle();
    store.failWrites = true;
    runAction(view, 'Zorblat', 'Add to dictionary');
    await settle();
    expect(states(statuses).some((s) => s.startsWith('feedback: Added'))).toBe(false);
    expect(states(statuses).slice(-1)).toEqual(['feedback: Couldn’t add “Zorblat” to dictionary']);
    expect(marks(view).map((m) => m.text)).toEqual(['Zorblat']);
  });

  it('moves the selection between issues, wrapping around', async () => {
    const checker = fakeChecker({ helo: 'hello', wrld: 'world' });
    const { view, proofreader } = setUp('helo and wrld', async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settle();
    const selected = () => view.state.sliceDoc(view.state.selection.main.from, view.state.selection.main.to);
    view.dispatch({ selection: { anchor: 6 } });
    proofreader.next(view);
    expect(selected()).toBe('wrld');
    proofreader.next(view);
    expect(selected()).toBe('helo');
    proofreader.previous(view);
    expect(selected()).toBe('wrld');
  });
});

/** The marks a check of the whole script would give, as [from, to, text]. */
async function wholeCheckMarks(doc: string, misspelt: Record<string, string>): Promise<Array<[number, number, string]>> {
  const results = await fakeChecker(misspelt).check(maskForProofreading(doc));
  return buildIssues(results, new Set()).map((issue) => [issue.from, issue.to, doc.slice(issue.from, issue.to)]);
}

function shownMarks(view: EditorView): Array<[number, number, string]> {
  const found: Array<[number, number, string]> = [];
  forEachDiagnostic(view.state, (_diagnostic, from, to) => found.push([from, to, view.state.sliceDoc(from, to)]));
  return found;
}

describe('proofreader checking in parts', () => {
  const MISSPELT = { helo: 'hello', wrld: 'world', teh: 'the' };
  /** A script of many parts: a scene heading, a misspelling in action and in dialogue each. */
  const scenes = (count: number) =>
    Array.from({ length: count }, (_, n) => `INT. ROOM ${n} - DAY\n\nShe says helo to scene ${n}.\n\nMARA\nThe wrld is teh same ${n}.`).join('\n\n');

  /**
   * Lets the checks run out, then holds that the marks are those of a check of the whole script
   * over a stretch around the view, and that the status counts the whole script's issues.
   */
  async function settled(view: EditorView) {
    await vi.advanceTimersByTimeAsync(700);
    for (let step = 0; step < 200; step++) await vi.advanceTimersByTimeAsync(50);
    const whole = await wholeCheckMarks(view.state.doc.toString(), MISSPELT);
    const shown = shownMarks(view);
    const first = whole.findIndex(([from]) => from === shown[0]?.[0]);
    expect(shown).toEqual(whole.slice(first, first + shown.length));
    const { from, to } = view.viewport;
    expect(shown).toEqual(expect.arrayContaining(whole.filter(([markFrom, markTo]) => markTo >= from && markFrom <= to)));
    expect(states(rig?.statuses ?? []).slice(-1)).toEqual([`ready ${whole.length}`]);
  }

  it('checks the visible parts first, then the rest in small steps, to the same marks as a whole check', async () => {
    const checker = fakeChecker(MISSPELT);
    const { view, proofreader } = setUp(scenes(150), async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settle();
    expect(checker.checkedTexts[0]).toContain('scene 0.');
    expect(checker.checkedTexts[0]).not.toContain('scene 149.');
    await settled(view);
    expect(Math.max(...checker.checkedTexts.map((text) => text.length))).toBeLessThanOrEqual(8_000);
  });

  it('checks only the edited part after an edit that shifts every line below it', async () => {
    const checker = fakeChecker(MISSPELT);
    const { view, proofreader } = setUp(scenes(40), async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settled(view);
    const before = checker.checkedTexts.length;
    view.dispatch({ changes: { from: 0, insert: 'FADE IN: helo\nA new line.\n' } });
    await settled(view);
    expect(checker.checkedTexts.slice(before)).toEqual([maskForProofreading('FADE IN: helo\nA new line.\nINT. ROOM 0 - DAY\n')]);
  });

  it.each([
    ['joining two parts by filling the blank line between them', (doc: string) => ({ from: doc.indexOf('\n\nMARA') + 1, insert: 'BEN' })],
    ['splitting a part with a blank line', (doc: string) => ({ from: doc.indexOf('MARA\n') + 5, insert: '\n' })],
    ['deleting across the edge of two parts', (doc: string) => ({ from: doc.indexOf('scene 3.') , to: doc.indexOf('MARA', doc.indexOf('scene 3.')) + 2 })],
    ['opening a note that hides the parts below', (doc: string) => ({ from: doc.indexOf('scene 5.'), insert: '[[' })],
    ['opening a boneyard that hides the parts below', (doc: string) => ({ from: doc.indexOf('INT. ROOM 7'), insert: '/*\n' })],
    ['replacing the whole script', (doc: string) => ({ from: 0, to: doc.length, insert: 'Title: X\n\nA teh wrld.\n\nBEN\nhelo.' })],
    ['replacing a word in every place at once', (doc: string) =>
      [...doc.matchAll(/helo/g)].map((found) => ({ from: found.index, to: found.index + 4, insert: 'hullo wrld' }))],
    ['opening a note in many places at once', (doc: string) =>
      [...doc.matchAll(/scene \d+\./g)].filter((_, n) => n % 3 === 1).map((found) => ({ from: found.index, insert: '[[' }))],
  ])('keeps the marks a whole check gives after %s', async (_name, change) => {
    const checker = fakeChecker(MISSPELT);
    const { view, proofreader } = setUp(scenes(12), async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settled(view);
    view.dispatch({ changes: change(view.state.doc.toString()) });
    await settled(view);
  });

  // A replace-all's edit: changes each taking in several matches and the unchanged text between
  // them, told match by match as the find panel's replace-all tells it.
  it.each([
    ['a word, by a plain one', 'helo', 'hullo wrld', false],
    ['a word, by a plain one, with notes and boneyards between the matches', 'helo', 'hullo wrld', true],
    ['a word, by a note opener', 'She says', '[[She says', false],
    ['a word, by a boneyard opener', 'helo', 'helo /*', true],
    ['a word, by a boneyard closer', 'teh', '*/ teh', true],
    ['a word, by nothing', 'teh', '', true],
  ])('keeps the marks a whole check gives after replacing all of %s', async (_name, word, insert, marked) => {
    const checker = fakeChecker(MISSPELT);
    const { view, proofreader } = setUp(scenes(12), async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settled(view);
    if (marked) {
      const doc = view.state.doc.toString();
      view.dispatch({ changes: [
        { from: doc.indexOf('scene 2.'), insert: '[[' }, { from: doc.indexOf('scene 4.'), insert: ']]' },
        { from: doc.indexOf('INT. ROOM 6'), insert: '/*\n' }, { from: doc.indexOf('INT. ROOM 9'), insert: '*/\n' },
      ] });
      await settled(view);
    }
    const doc = view.state.doc;
    const joined = new JoinedChanges(doc, insert);
    for (const found of doc.toString().matchAll(new RegExp(word, 'g'))) joined.add(found.index, found.index + word.length);
    view.dispatch({ changes: joined.changes([]), annotations: replacedMatches.of(joined.replaced as ReplacedMatches) });
    await settled(view);
  });

  // A regular expression's replace-all: each match brings its own replacement. The checker is asked
  // again about the parts a match changed the words of (null: none), and no others.
  it.each([
    ['line breaks between parts, fewer of them', /\n{3,}/g, () => '\n\n', null],
    ['words that differ, each by its own replacement', /helo to (scene \d*[05]\.)/g, (found: RegExpMatchArray) => `hullo at ${found[1]}`, 'hullo at'],
    ['words, by a note opener', /She says (helo to scene \d*3\.)/g, (found: RegExpMatchArray) => `[[She says ${found[1]}`, undefined],
  ])('after replacing all of a regular expression: %s, the marks a whole check gives, and only changed parts checked', async (_name, pattern, replace, asked) => {
    const checker = fakeChecker(MISSPELT);
    const spaced = scenes(40).replace(/\n\n(INT\.)/g, (_whole, heading: string) => `\n\n\n\n${heading}`);
    const { view, proofreader } = setUp(spaced, async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settled(view);
    const before = checker.checkedTexts.length;
    const doc = view.state.doc;
    const joined = new JoinedChanges(doc, null);
    for (const found of doc.toString().matchAll(pattern)) joined.add(found.index, found.index + found[0].length, replace(found));
    view.dispatch({ changes: joined.changes([]), annotations: replacedMatches.of(joined.replaced as ReplacedMatches) });
    await settled(view);
    // undefined: a note opened hides later parts, which are then checked as they read now.
    if (asked === undefined) return;
    const since = checker.checkedTexts.slice(before);
    if (asked === null) expect(since).toEqual([]);
    else {
      expect(since.length).toBeGreaterThan(0);
      for (const text of since) expect(text).toContain(asked);
    }
  });

  // Edits that put in more text than is read in the edit's own task: their marks are read in steps
  // before the next check, to the marks a whole check gives.
  const large = (count: number) => scenes(count).replace(/scene/g, 'shot');
  it.each([
    ['a large paste of plain scenes', (doc: string) => ({ from: doc.indexOf('INT. ROOM 3 '), insert: `${large(40)}\n\n` })],
    ['a large paste that opens a note running on into the parts below it', (doc: string) => [
      { from: doc.indexOf('INT. ROOM 3 '), insert: `${large(40)} [[\n\n` },
      { from: doc.indexOf('scene 5.'), insert: ']]' },
    ]],
    ['a large paste that closes a note opened above it', (doc: string) => [
      { from: doc.indexOf('scene 1.'), insert: '[[' },
      { from: doc.indexOf('INT. ROOM 3 '), insert: `${large(40)} ]]\n\n` },
    ]],
    ['a large paste that opens a boneyard', (doc: string) => [
      { from: doc.indexOf('INT. ROOM 5 '), insert: `/*\n${large(40)}\n\n` },
      { from: doc.indexOf('INT. ROOM 8 '), insert: '*/\n' },
    ]],
    ['a large paste over the whole script', (doc: string) => ({ from: 0, to: doc.length, insert: `${large(40)}\n\n[[ an open note` })],
  ])('keeps the marks a whole check gives after %s', async (_name, change) => {
    const checker = fakeChecker(MISSPELT);
    // Read in steps past 2,000 characters here, in pieces of many lines.
    const { view, proofreader } = setUp(scenes(12), async () => checker, { [CACHED]: 'true' }, 2_000);
    proofreader.setEnabled(true, view);
    await settled(view);
    const edit = view.state.update({ changes: change(view.state.doc.toString()) });
    expect(edit.changes.newLength - edit.changes.length).toBeGreaterThan(2_000);
    view.dispatch(edit);
    await settled(view);
    // Its undo takes as much text out again.
    view.dispatch({ changes: edit.changes.invert(edit.startState.doc) });
    await settled(view);
  });

  // Keys typed between two checks, each its own transaction: the check after them must see what
  // they did together, however they cancel or complete each other.
  const at = (find: (doc: string) => number, insert: string) => (doc: string) => ({ from: find(doc), insert });
  const cut = (find: (doc: string) => number, length: number) => (doc: string) => ({ from: find(doc), to: find(doc) + length });
  it.each([
    ['open a note one key at a time and close it parts further down', [
      at((doc) => doc.indexOf('scene 5.'), '['),
      at((doc) => doc.indexOf('scene 5.'), '['),
      at((doc) => doc.indexOf('scene 8.'), ']'),
      at((doc) => doc.indexOf('scene 8.'), ']'),
    ]],
    ['open a boneyard, then take it back', [
      at((doc) => doc.indexOf('INT. ROOM 4'), '/*\n'),
      at((doc) => doc.indexOf('scene 9.'), 'helo '),
      cut((doc) => doc.indexOf('/*\n'), 3),
    ]],
    ['fill the blank line between two parts, then empty it again', [
      at((doc) => doc.indexOf('\n\nMARA') + 1, 'B'),
      cut((doc) => doc.indexOf('\nB\nMARA') + 1, 1),
    ]],
    ['reach more places than are held before being carried over', Array.from({ length: 90 }, (_, n) =>
      at((doc) => doc.indexOf(`scene ${n % 12}.`), n % 2 ? 'z' : 'teh '))],
  ])('keeps the marks a whole check gives after keys that %s', async (_name, keys) => {
    const checker = fakeChecker(MISSPELT);
    const { view, proofreader } = setUp(scenes(12), async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settled(view);
    for (const key of keys) view.dispatch({ changes: key(view.state.doc.toString()) });
    await settled(view);
  });

  it('marks only the stretch around the view of a long script, and counts every issue of it', async () => {
    const checker = fakeChecker(MISSPELT);
    const { view, proofreader } = setUp(scenes(150), async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settled(view);
    const whole = await wholeCheckMarks(view.state.doc.toString(), MISSPELT);
    expect(shownMarks(view).length).toBeGreaterThan(0);
    expect(shownMarks(view).length).toBeLessThan(whole.length / 2);
  });

  it('moves to the next and previous issue of the whole script, marking the stretch around one far from the view', async () => {
    const checker = fakeChecker(MISSPELT);
    const { view, proofreader } = setUp(scenes(150), async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settled(view);
    const text = view.state.doc.toString();
    const whole = await wholeCheckMarks(text, MISSPELT);
    const selected = () => [view.state.selection.main.from, view.state.selection.main.to, view.state.sliceDoc(view.state.selection.main.from, view.state.selection.main.to)];
    const far = text.indexOf('scene 120.');
    view.dispatch({ selection: { anchor: far } });
    proofreader.next(view);
    expect(selected()).toEqual(whole.find(([, to]) => to > far));
    expect(shownMarks(view)).toContainEqual(selected());
    view.dispatch({ selection: { anchor: whole[whole.length - 1][1] } });
    proofreader.next(view);
    expect(selected()).toEqual(whole[0]);
    proofreader.previous(view);
    expect(selected()).toEqual(whole[whole.length - 1]);
    proofreader.previous(view);
    expect(selected()).toEqual(whole[whole.length - 2]);
  });

  it('keeps the marks on their words after a replace-all of a long script and its undo, and finds the far ones', async () => {
    const checker = fakeChecker(MISSPELT);
    const { view, proofreader } = setUp(scenes(150), async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settled(view);
    const before = view.state.doc;
    // Hundreds of places, each moving everything after it: the marks of the words between must follow.
    const edit = view.state.update({
      changes: [...before.toString().matchAll(/helo|scene/g)].map((found) => ({
        from: found.index,
        to: found.index + found[0].length,
        insert: found[0] === 'helo' ? 'hello' : 'act',
      })),
    });
    view.dispatch(edit);
    await settled(view);
    const after = view.state.doc.toString();
    const far = after.indexOf('act 140.');
    view.dispatch({ selection: { anchor: far } });
    proofreader.next(view);
    expect(view.state.sliceDoc(view.state.selection.main.from, view.state.selection.main.to)).toBe('wrld');
    expect(view.state.selection.main.from).toBe(after.indexOf('wrld', far));

    const asked = checker.checkedTexts.length;
    view.dispatch({ changes: edit.changes.invert(before) });
    await settled(view);
    expect(view.state.doc.toString()).toBe(before.toString());
    expect(checker.checkedTexts).toHaveLength(asked);
  });

  it('after undo, shows the earlier marks again without asking the checker', async () => {
    const checker = fakeChecker(MISSPELT);
    const { view, proofreader } = setUp(scenes(12), async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settled(view);
    const before = view.state.doc;
    const edit = view.state.update({ changes: { from: before.toString().indexOf('scene 4.'), insert: 'wrld ' } });
    view.dispatch(edit);
    await settled(view);
    const asked = checker.checkedTexts.length;
    // What undo does to the text (the command itself scrolls, which this test page cannot measure).
    view.dispatch({ changes: edit.changes.invert(before) });
    await settled(view);
    expect(checker.checkedTexts).toHaveLength(asked);
  });

  it('lets the checker go once no check has used it for a while, and loads it again, quietly, for the next one', async () => {
    const first = fakeChecker(MISSPELT);
    const second = fakeChecker(MISSPELT);
    const checkers = [first, second];
    const { view, proofreader, statuses, loads } = setUp(scenes(3), async () => checkers[loads.length - 1], { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    await settle();
    expect(first.checkedTexts).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(PROOFREADING_IDLE_RELEASE_MS - 1000);
    expect(first.disposed).toBe(false);
    await vi.advanceTimersByTimeAsync(2000);
    expect(first.disposed).toBe(true);
    expect(shownMarks(view)).toEqual(await wholeCheckMarks(view.state.doc.toString(), MISSPELT));

    view.dispatch({ changes: { from: 0, insert: 'Teh start. ' } });
    await settled(view);
    expect(loads).toHaveLength(2);
    expect(second.checkedTexts).toHaveLength(1);
    expect(states(statuses).some((state) => state.startsWith('downloading'))).toBe(false);
  });

  it('reads a long script in steps before its first check, so a note closed far below still hides the words above', async () => {
    const checker = fakeChecker(MISSPELT);
    const filler = 'A plain line of action.\n\n'.repeat(50_000);
    const doc = `Start [[ a long note with helo\n\n${filler}it closes ]] helo.`;
    const { view, proofreader, statuses } = setUp(doc, async () => checker, { [CACHED]: 'true' });
    proofreader.setEnabled(true, view);
    // Until the first check answers, the status says it is checking, not that nothing was found.
    expect(states(statuses)).toEqual(['loading 0']);
    await vi.advanceTimersByTimeAsync(100);
    expect(states(statuses).slice(-1)).toEqual(['ready 0']);
    expect(shownMarks(view)).toEqual([]);
    expect(checker.checkedTexts.join('').length).toBeLessThan(100_000);
  });
});
