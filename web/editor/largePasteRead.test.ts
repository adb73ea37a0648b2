import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultKeymap, history, historyKeymap, undo } from '@codemirror/commands';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { holdInputExtension } from './heldInput';
import { largeInsertsExtension } from './largePaste';
import { pasteReadExtension, readPastesFrom, type ClipboardRead, type PasteSource } from './largePasteRead';
import './testing/domShims';

const SCRIPT = ['INT. HALL - DAY', '', 'Mara waits by the door.', ''].join('\n');
/** A low threshold and short slices, so that a few hundred characters are made in steps. */
const SMALL_STEPS = { fromChars: 40, sliceChars: 16, atOnce: 16 };
/** Two- to four-byte characters and Windows line breaks, longer than the steps' threshold. */
const LONG = Array.from({ length: 12 }, (_, n) => `INT. CAFÉ ${n} — NIGHT\r\n\r\nThe naïve wine 🍷 pours.\r\n`).join('');

let views: EditorView[] = [];
afterEach(() => {
  vi.unstubAllGlobals();
  for (const view of views) view.destroy();
  views = [];
  readPastesFrom(null);
});

function createView(selection = EditorSelection.single(SCRIPT.indexOf('Mara'))) {
  const view = new EditorView({
    parent: document.body.appendChild(document.createElement('div')),
    state: EditorState.create({
      doc: SCRIPT,
      selection,
      extensions: [
        history(),
        holdInputExtension,
        largeInsertsExtension(SMALL_STEPS),
        pasteReadExtension(SMALL_STEPS),
        keymap.of([...historyKeymap, ...defaultKeymap]),
      ],
    }),
  });
  views.push(view);
  return view;
}

interface PasteInit {
  middleButton?: boolean;
  /** Made by a script, its text given with it (events here are never the engine's own). */
  scriptMade?: boolean;
  engine?: boolean;
}

/**
 * A paste as the engine sends it; unless it is left to the engine, asking it for its text (the
 * engine's read of the clipboard) fails the test.
 */
function paste(view: EditorView, init: PasteInit = {}): boolean {
  if (init.middleButton) view.contentDOM.dispatchEvent(new MouseEvent('mouseup', { button: 1, bubbles: true }));
  const event = new Event('paste', { bubbles: true, cancelable: true });
  const engineRead: string[] = [];
  const data = { getData: (type: string) => (engineRead.push(type), 'from the engine') };
  if (init.scriptMade) {
    // The test page has no DataTransfer: a script's paste event carries one with its own text.
    class ScriptData {}
    vi.stubGlobal('DataTransfer', ScriptData);
    Object.setPrototypeOf(data, ScriptData.prototype);
  }
  Object.defineProperty(event, 'clipboardData', { value: data });
  view.contentDOM.dispatchEvent(event);
  if (!init.engine) expect(engineRead).toEqual([]);
  return event.defaultPrevented;
}

function press(view: EditorView, key: string) {
  if (view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })) && key.length === 1) {
    view.dispatch(view.state.update(view.state.replaceSelection(key), { userEvent: 'input.type' }));
  }
}

async function until(done: () => boolean) {
  for (let task = 0; task < 1000 && !done(); task++) await new Promise((resolve) => setTimeout(resolve, 0));
  expect(done()).toBe(true);
}

/** A clipboard answered when the test says so: `answer` with the text, or `fail` with a sentence. */
function clipboard() {
  const reads: { answer: (text: string) => void; fail: (sentence: string) => void }[] = [];
  const taken: string[] = [];
  const source: PasteSource = {
    read: () =>
      new Promise<ClipboardRead>((resolve, reject) => {
        reads.push({
          // As the native side answers: a short text at once, a long one taken on its own.
          answer: (text) => resolve({ length: text.length, text: async () => (taken.push(text), text) }),
          fail: reject,
        });
      }),
  };
  readPastesFrom(source);
  return { reads, taken };
}

const notice = (view: EditorView) => view.dom.querySelector('[role=alert]')?.textContent ?? null;

describe('a paste read from the program’s clipboard', () => {
  it.each([
    ['a short text', 'BEN\nHello.\n'],
    ['a long text of 2–4-byte characters with Windows line breaks, made in steps', LONG],
  ])('goes in where the paste was asked for, as one undo step, the engine never asked: %s', async (_, text) => {
    const { reads } = clipboard();
    const view = createView();
    const at = view.state.selection.main.head;
    expect(paste(view)).toBe(true);
    expect(view.state.doc.toString()).toBe(SCRIPT);
    reads[0].answer(text);
    // As the editor's own paste makes its line breaks.
    const lines = text.replace(/\r\n/g, '\n');
    await until(() => view.state.doc.length === SCRIPT.length + lines.length);
    expect(view.state.doc.toString()).toBe(SCRIPT.slice(0, at) + lines + SCRIPT.slice(at));
    expect(view.state.selection.main.head).toBe(at + lines.length);
    expect(undo(view)).toBe(true);
    expect(view.state.doc.toString()).toBe(SCRIPT);
  });

  it('holds keys typed while the clipboard is read and types them after the paste, an undo step of their own', async () => {
    const { reads } = clipboard();
    const view = createView();
    paste(view);
    press(view, 'a');
    press(view, 'b');
    expect(view.state.doc.toString()).toBe(SCRIPT);
    reads[0].answer(LONG);
    await until(() => view.state.doc.toString().includes('pours.\nab'));
    undo(view);
    expect(view.state.doc.toString()).toBe(SCRIPT.replace('Mara', LONG.replace(/\r\n/g, '\n') + 'Mara'));
  });

  it('held during another paste is read when its turn comes, and goes after it', async () => {
    const { reads } = clipboard();
    const view = createView();
    paste(view);
    paste(view);
    expect(reads).toHaveLength(1);
    reads[0].answer('ONE ');
    await until(() => reads.length === 2);
    reads[1].answer('TWO ');
    await until(() => view.state.doc.toString().includes('ONE TWO Mara'));
  });

  it('pastes nothing and says nothing for a clipboard without text; on a failure says why at the cursor', async () => {
    const { reads } = clipboard();
    const view = createView();
    paste(view);
    reads[0].answer('');
    await until(() => !view.dom.querySelector('[role=alert]') && reads.length === 1);
    press(view, 'x');
    expect(view.state.doc.toString()).toBe(SCRIPT.replace('Mara', 'xMara'));
    expect(notice(view)).toBeNull();

    const sentence = 'Nothing was pasted. The clipboard holds more than 16 MB, the most the program pastes.';
    paste(view);
    reads[1].fail(sentence);
    await until(() => notice(view) === sentence);
    expect(view.state.doc.toString()).toBe(SCRIPT.replace('Mara', 'xMara'));
    // Gone once the writer moves on.
    press(view, 'y');
    expect(notice(view)).toBeNull();
  });

  it.each<[string, PasteInit, () => void]>([
    ['the middle button’s paste of the primary selection', { middleButton: true, engine: true }, () => undefined],
    ['a paste outside the program (no clipboard of its own)', { engine: true }, () => readPastesFrom(null)],
    ['a paste made by a script with its own text', { scriptMade: true, engine: true }, () => undefined],
  ])('leaves to the engine %s', (_, init, before) => {
    const { reads } = clipboard();
    before();
    const view = createView();
    paste(view, init);
    expect(reads).toHaveLength(0);
    expect(view.state.doc.toString()).toBe(SCRIPT.replace('Mara', 'from the engineMara'));
  });
});
