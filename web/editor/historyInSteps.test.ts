import { afterEach, describe, expect, it } from 'vitest';
import { defaultKeymap, history, isolateHistory, undoDepth } from '@codemirror/commands';
import { search, SearchQuery, setSearchQuery } from '@codemirror/search';
import { Compartment, EditorSelection, EditorState, type Transaction } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { historyCommandsInSteps, historyInStepsExtension, historyInStepsKeymap } from './historyInSteps';
import { holdInputExtension } from './heldInput';
import { takeMenuEditCommand } from './menuEditing';
import { morePiecesFollow, replaceAllInSteps, replaceAllInStepsExtension } from './replaceAll';
import { inPlaceSpanningSearch } from './testing/inPlaceSearchWorker';
import './testing/domShims';

const SCENE = ['INT. THE HOUSE - NIGHT', '', 'The door opens. Theo sees the other door, then the stairs.', '', 'THE DRIVER', 'Is there anything in the car?'].join('\n');
const LONG = Array.from({ length: 300 }, (_, n) => `${SCENE}\n\nScene ${n} ends.`).join('\n\n');
const REPLACED = LONG.replace(/the/gi, 'teh');
/** Long enough for a few dozen pieces. */
const LONGER = LONG.repeat(16);

let views: EditorView[] = [];
afterEach(() => {
  for (const view of views) view.destroy();
  views = [];
  document.body.replaceChildren();
});

const readOnly = new Compartment();
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

/**
 * An editor with the history, held input and replace-all as the program has them, Undo and Redo
 * going through a step's pieces with `between` run at each pause; its text after a long replace-all
 * of "the" made in pieces, and every transaction from then on; with `lastLineTyped`, the last line
 * of the text was typed just before, an undo step of its own.
 */
async function replacedInPieces({
  lastLineTyped = false,
  clock,
  text = LONG,
}: { lastLineTyped?: boolean; clock?: Parameters<typeof historyCommandsInSteps>[1]; text?: string } = {}) {
  const hook: { between: (view: EditorView) => void; dispatched: () => void } = { between: () => undefined, dispatched: () => undefined };
  const commands = historyCommandsInSteps(async () => hook.between(view), clock);
  const transactions: Transaction[] = [];
  const view = new EditorView({
    parent: document.body.appendChild(document.createElement('div')),
    state: EditorState.create({
      doc: lastLineTyped ? text.slice(0, text.lastIndexOf('\n')) : text,
      selection: EditorSelection.cursor(text.indexOf('Scene 7')),
      extensions: [
        history(),
        historyInStepsExtension(commands),
        holdInputExtension,
        search({ top: true }),
        replaceAllInStepsExtension,
        readOnly.of([]),
        keymap.of([...historyInStepsKeymap(commands), ...defaultKeymap]),
      ],
    }),
    dispatchTransactions: (trs, target) => {
      transactions.push(...trs);
      target.update(trs);
      if (trs.some((tr) => tr.docChanged)) hook.dispatched();
    },
  });
  views.push(view);
  // An undo step of its own under the replace all.
  if (lastLineTyped) view.dispatch({ changes: { from: view.state.doc.length, insert: text.slice(text.lastIndexOf('\n')) }, annotations: isolateHistory.of('full') });
  view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: 'the', replace: 'teh' })) });
  await replaceAllInSteps(view, { stepMs: Infinity, pieceChars: 8000, pause: async () => undefined, spanning: inPlaceSpanningSearch() });
  const pieces = transactions.filter((tr) => tr.docChanged).length;
  transactions.length = 0;
  view.contentDOM.focus();
  return { view, hook, transactions, pieces, commands };
}

const press = (view: EditorView, key: string, init: KeyboardEventInit = {}) =>
  view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }));

/** Does `act` once, at the first pause it gets. */
const once = (act: (view: EditorView) => void) => {
  let done = false;
  return (view: EditorView) => {
    if (!done) act(view);
    done = true;
  };
};

describe('Undo and Redo of a long replace all', () => {
  it.each<[string, (view: EditorView) => void, (view: EditorView) => void]>([
    ['Ctrl+Z and Ctrl+Y', (view) => press(view, 'z', { ctrlKey: true }), (view) => press(view, 'y', { ctrlKey: true })],
    ['the window’s Edit menu', () => takeMenuEditCommand('undo'), () => takeMenuEditCommand('redo')],
  ])('take it back and bring it again whole, one press each, a piece after each pause: %s', async (_, undo, redo) => {
    const { view, hook, transactions, pieces } = await replacedInPieces();
    expect(view.state.doc.toString()).toBe(REPLACED);
    expect(pieces).toBeGreaterThan(2);
    for (const [press, text] of [
      [undo, LONG],
      [redo, REPLACED],
      [undo, LONG],
    ] as const) {
      let pauses = 0;
      hook.between = () => pauses++;
      transactions.length = 0;
      press(view);
      // Only the first piece before the first pause.
      expect(transactions.filter((tr) => tr.docChanged)).toHaveLength(1);
      await settled();
      expect(view.state.doc.toString()).toBe(text);
      const edits = transactions.filter((tr) => tr.docChanged);
      expect(edits).toHaveLength(pieces);
      expect(pauses).toBeGreaterThanOrEqual(pieces - 1);
      // What follows the whole text waits for the last piece.
      expect(edits.map((tr) => morePiecesFollow({ transactions: [tr] }))).toEqual(edits.map((__, index) => index < pieces - 1));
      expect(morePiecesFollow({ transactions: transactions.slice(-1) })).toBe(false);
    }
    expect(view.state.selection.main.head).toBe(LONG.indexOf('Scene 7'));
  });

  const typeWord = (view: EditorView) => [...'new '].forEach((key) => press(view, key));
  const SCENE_7 = (text: string) => text.indexOf('Scene 7');
  const WITHOUT_LAST_LINE = LONG.slice(0, LONG.lastIndexOf('\n'));
  it.each<[string, (view: EditorView) => void, 'undo' | 'redo', string[]]>([
    // [what the writer does at the first pause, the press it comes in, the text after it all and then after each Undo]
    ['types a word during the Undo', typeWord, 'undo', [`${LONG.slice(0, SCENE_7(LONG))}new ${LONG.slice(SCENE_7(LONG))}`, LONG, WITHOUT_LAST_LINE]],
    ['types a word during the Redo', typeWord, 'redo', [`${REPLACED.slice(0, SCENE_7(REPLACED))}new ${REPLACED.slice(SCENE_7(REPLACED))}`, REPLACED, LONG, WITHOUT_LAST_LINE]],
    ['presses Ctrl+Z again during the Undo, which then undoes the line typed before it', (view) => press(view, 'z', { ctrlKey: true }), 'undo', [WITHOUT_LAST_LINE]],
    ['picks Edit ▸ Redo during the Undo, which then brings it back again', () => takeMenuEditCommand('redo'), 'undo', [REPLACED, LONG, WITHOUT_LAST_LINE]],
  ])('keep what the writer does meanwhile for after it, done once: %s', async (_, act, during, texts) => {
    const { view, hook, commands } = await replacedInPieces({ lastLineTyped: true });
    if (during === 'redo') {
      commands.undo(view);
      await settled();
      expect(view.state.doc.toString()).toBe(LONG);
    }
    hook.between = once(act);
    (during === 'undo' ? commands.undo : commands.redo)(view);
    await settled();
    const [after, ...undone] = texts;
    expect(view.state.doc.toString()).toBe(after);
    for (const text of undone) {
      commands.undo(view);
      await settled();
      expect(view.state.doc.toString()).toBe(text);
    }
    expect(undoDepth(view.state)).toBe(0);
  });

  it.each<[string, (view: EditorView) => void, (partial: string) => string[]]>([
    // [what happens at the first pause, the text after it and then after each Undo]
    ['the editor becomes read-only', (view) => view.dispatch({ effects: readOnly.reconfigure(EditorState.readOnly.of(true)) }), (p) => [p, LONG]],
    [
      'text arrives from elsewhere',
      (view) => view.dispatch({ changes: { from: 0, insert: 'FADE IN:\n' }, annotations: isolateHistory.of('full') }),
      (p) => [`FADE IN:\n${p}`, p, LONG],
    ],
  ])('stops where it is when %s, and the next Undo takes back the rest', async (_, act, texts) => {
    const { view, hook, commands } = await replacedInPieces();
    let partial = '';
    hook.between = once((v) => {
      partial = v.state.doc.toString();
      act(v);
    });
    commands.undo(view);
    await settled();
    expect(partial).not.toBe(REPLACED);
    expect(partial).not.toBe(LONG);
    const [after, ...undone] = texts(partial);
    expect(view.state.doc.toString()).toBe(after);
    view.dispatch({ effects: readOnly.reconfigure([]) });
    for (const text of undone) {
      commands.undo(view);
      await settled();
      expect(view.state.doc.toString()).toBe(text);
    }
    expect(undoDepth(view.state)).toBe(0);
  });

  it.each<[string, (piece: number) => number, number]>([
    // [how long each piece takes on the test's clock, by its place in the walk; the most pieces a task after the first holds]
    ['quick pieces', () => 1, 9],
    ['slow pieces', () => 20, 1],
    ['one slow piece among quick ones, after which two fit', (piece) => (piece === 5 ? 8 : 1), 5],
  ])('go as many to a task as its time allows, judged by the longest so far: %s', async (_, cost, most) => {
    let time = 0;
    const { view, hook, commands, pieces } = await replacedInPieces({ clock: { now: () => time, taskMs: 10 }, text: LONGER });
    expect(pieces).toBeGreaterThan(20);
    let piece = 0;
    const tasks: number[][] = [[]];
    hook.dispatched = () => {
      const took = cost(piece++);
      time += took;
      tasks.at(-1)!.push(took);
    };
    hook.between = () => tasks.push([]);
    commands.undo(view);
    await settled();
    expect(view.state.doc.toString()).toBe(LONGER);
    expect(piece).toBe(pieces);
    // The first piece goes alone, in the press's own task.
    expect(tasks[0]).toHaveLength(1);
    // A piece is begun only while the task's time so far and the longest piece yet fit in it.
    for (const task of tasks.slice(1)) expect(task.slice(0, -1).reduce((a, b) => a + b, 0)).toBeLessThan(10);
    expect(Math.max(...tasks.map((task) => task.length))).toBe(most);
  });
});
