import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { undo } from '@codemirror/commands';
import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import '../editor/testing/domShims';
import { holdInputExtension } from '../editor/heldInput';
import { COPY_AT_ONCE, sendLargeCopiesTo } from '../editor/largeCopy';
import { clipboardEvent, clipboardViews } from '../editor/testing/clipboardViews';
import { longScript } from '../screenplay/testing/longScript';
import { pasteFromClipboard } from '../editor/largePasteRead';
import { clipboardThrough, pastesThrough, type PastedSlice } from './nativeClipboard';
import type { UploadChannel } from './textUpload';

/** The native side's stand-in: the pieces each upload got, and a clipboard answered by the test. */
function nativeSide() {
  const uploads = new Map<number, Uint8Array[]>();
  let next = 1;
  const taken: string[] = [];
  let answer: (uploadId: number) => Promise<void> = async () => {};
  const channel: UploadChannel = {
    begin: async () => {
      uploads.set(next, []);
      return next++;
    },
    append: async (id, bytes) => {
      uploads.get(id)!.push(bytes.slice());
    },
  };
  const clipboard = clipboardThrough(channel, async (uploadId) => {
    await answer(uploadId);
    const pieces = uploads.get(uploadId)!;
    taken.push(Buffer.concat(pieces).toString('utf8'));
  });
  return {
    clipboard,
    taken,
    answerWith(fn: (uploadId: number) => Promise<void>) {
      answer = fn;
    },
  };
}

const views = clipboardViews(holdInputExtension);
const createView = views.create;
let native: ReturnType<typeof nativeSide>;
beforeEach(() => {
  native = nativeSide();
  sendLargeCopiesTo(native.clipboard);
});
afterEach(() => {
  sendLargeCopiesTo(null);
  views.destroyAll();
});

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
async function until(check: () => boolean) {
  for (let i = 0; i < 200 && !check(); i++) await settled();
  expect(check()).toBe(true);
}
const alertText = (view: EditorView) => view.dom.querySelector('[role=alert]')?.textContent ?? null;

const SCRIPT = longScript(400);
const WINDOWS = SCRIPT.replace(/\n/g, '\r\n');
// Characters of two, three and four bytes all through it, so pieces are cut inside some.
const TAKEN_OVER = "Nothing was pasted. The clipboard's text did not arrive whole. Try again.";
const NOT_READ = 'Nothing was pasted. The clipboard could not be read. Try again.';
const WIDE = SCRIPT.replace(/e/g, '\u00e9').replace(/a/g, '\u2014').replace(/o/g, '\u{1F377}');

describe('a large copy goes to the program’s clipboard', () => {
  it.each<[string, string, (length: number) => EditorSelection, (text: string) => string]>([
    ['the whole script', SCRIPT, (length) => EditorSelection.single(0, length), (text) => text],
    ['the whole script given with Windows line breaks, as given', WINDOWS, (length) => EditorSelection.single(length, 0), (text) => text],
    ['a stretch from mid-line, characters of every width', WIDE, (length) => EditorSelection.single(1003, length - 17), (text) => text.slice(1003, -17)],
    ['a stretch of a script with Windows line breaks, as the editor holds it', WINDOWS, (length) => EditorSelection.single(5, length - 5), (text) => text.replace(/\r\n/g, '\n').slice(5, -5)],
  ])('copied exactly, the engine given nothing: %s', async (_, text, selection, expected) => {
    const view = createView(text, selection);
    const before = view.state.doc;
    expect(before.length).toBeGreaterThanOrEqual(COPY_AT_ONCE);
    expect(clipboardEvent(view, 'copy')).toEqual({ taken: true, engine: undefined });
    await until(() => native.taken.length === 1);
    expect(native.taken[0]).toBe(expected(text));
    expect(view.state.doc).toBe(before);
  });

  it('a cut takes the text out only once the clipboard has it; keys meanwhile are typed after, and one undo brings it back', async () => {
    let give: (() => void) | null = null;
    native.answerWith(() => new Promise<void>((resolve) => (give = resolve)));
    const view = createView(SCRIPT, (length) => EditorSelection.single(100, length - 100));
    expect(clipboardEvent(view, 'cut').taken).toBe(true);
    view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key: 'q', bubbles: true, cancelable: true }));
    // An edit from elsewhere meanwhile, before the stretch: the cut still takes exactly the stretch.
    view.dispatch({ changes: { from: 0, insert: 'XY' } });
    await until(() => give !== null);
    expect(view.state.doc.length).toBe(SCRIPT.length + 2);
    give!();
    await until(() => view.state.doc.length < SCRIPT.length);
    expect(native.taken).toEqual([SCRIPT.slice(100, -100)]);
    expect(view.state.doc.toString()).toBe('XY' + SCRIPT.slice(0, 100) + 'q' + SCRIPT.slice(-100));
    undo(view);
    undo(view);
    expect(view.state.doc.toString()).toBe('XY' + SCRIPT);
  });

  it.each<[string, 'copy' | 'cut', () => Promise<void>, string]>([
    ['a cut the clipboard refused', 'cut', () => Promise.reject('The clipboard did not take the copy. Try again.'), 'Nothing was cut. The clipboard did not take the copy. Try again.'],
    ['a cut too large to copy', 'cut', () => Promise.reject('The selection is larger than 16 MB, the most the program copies.'), 'Nothing was cut. The selection is larger than 16 MB, the most the program copies.'],
    ['a cut whose request failed', 'cut', () => Promise.reject(new TypeError('Load failed')), 'Nothing was cut. The clipboard did not take the copy. Try again.'],
    ['a copy the clipboard refused', 'copy', () => Promise.reject('The clipboard did not take the copy. Try again.'), 'The clipboard did not take the copy. Try again.'],
  ])('%s: the text stays and the writer reads why', async (_, type, answer, said) => {
    native.answerWith(answer);
    const view = createView(SCRIPT, (length) => EditorSelection.single(0, length));
    const before = view.state.doc;
    clipboardEvent(view, type);
    await until(() => alertText(view) !== null);
    expect(alertText(view)).toBe(said);
    expect(view.state.doc).toBe(before);
    // Gone once the writer moves on.
    view.dispatch({ selection: { anchor: 3 } });
    expect(alertText(view)).toBeNull();
  });

  it('a cut replaced by a newer copy before the clipboard took it cuts nothing and says nothing', async () => {
    const answers: (() => void)[] = [];
    // The native side refuses the cut's upload (the first begun), replaced by the copy's, whichever arrives first.
    native.answerWith((uploadId) => new Promise<void>((resolve, reject) => answers.push(uploadId === 1 ? () => reject('The copy did not arrive whole, so the clipboard was not changed. Try again.') : resolve)));
    const view = createView(SCRIPT, (length) => EditorSelection.single(0, length));
    clipboardEvent(view, 'cut');
    clipboardEvent(view, 'copy');
    await until(() => answers.length === 2);
    answers[0]();
    answers[1]();
    await until(() => native.taken.length === 1);
    await settled();
    expect(view.state.doc.toString()).toBe(SCRIPT);
    expect(alertText(view)).toBeNull();
  });

  it.each<[string, (length: number) => EditorSelection]>([
    ['a small selection', () => EditorSelection.single(10, 400)],
    ['two ranges, one large', (length) => EditorSelection.create([EditorSelection.range(0, 10), EditorSelection.range(20, length)])],
  ])('leaves the editor’s own copy to make: %s', async (_, selection) => {
    const view = createView(SCRIPT, selection);
    expect(clipboardEvent(view, 'copy').taken).toBe(false);
    await settled();
    expect(native.taken).toEqual([]);
  });
});

describe('a paste read from the program’s clipboard', () => {
  it('takes a short text from the answer itself and a long one by its id, in slices, once asked', async () => {
    const asked: string[] = [];
    const answers = [
      { length: 6, text: 'FADE I' },
      { length: 300_000, readId: 7 },
    ];
    const slices: Record<number, PastedSlice> = { 0: { text: 'the lo', next: 6 }, 6: { text: 'ng text', next: null } };
    const pastes = pastesThrough(
      async () => (asked.push('read'), answers[asked.length - 1]),
      async (readId, from) => (asked.push(`take ${readId} from ${from}`), slices[from]),
    );
    const short = await pastes.read();
    expect([short.length, await short.text()]).toEqual([6, 'FADE I']);
    const long = await pastes.read();
    expect(long.length).toBe(300_000);
    expect(asked).toEqual(['read', 'read']);
    expect(await long.text()).toBe('the long text');
    expect(asked).toEqual(['read', 'read', 'take 7 from 0', 'take 7 from 6']);
  });

  // The native side cuts slices between characters; here a pair's halves fall in different
  // slices as a stand-in for any edge, and the text still goes in whole, as one undo step.
  it.each<[string, string]>([
    ['the script, Windows line breaks', WINDOWS],
    ['characters of every width, a lone surrogate', WIDE + '\ud800' + WIDE.slice(0, 999)],
  ])('a long text taken in slices goes in exactly: %s', async (_, text) => {
    const view = createView('FADE IN:\n', () => EditorSelection.single(9));
    const edges = [0, 4097, 65_537, 300_001, text.length];
    const source = pastesThrough(
      async () => ({ length: text.length, readId: 1 }),
      async (_readId, from) => {
        const at = edges.indexOf(from);
        return { text: text.slice(from, edges[at + 1]), next: edges[at + 1] < text.length ? edges[at + 1] : null };
      },
    );
    await pasteFromClipboard(view, source, { fromChars: Infinity });
    const expected = 'FADE IN:\n' + text.replace(/\r\n/g, '\n');
    expect(view.state.doc.toString()).toBe(expected);
    undo(view);
    expect(view.state.doc.toString()).toBe('FADE IN:\n');
  });

  it.each<[string, (from: number) => Promise<PastedSlice>, string]>([
    [
      'a newer paste took the clipboard’s place mid-way',
      async (from) => (from === 0 ? { text: 'x'.repeat(1000), next: 1000 } : Promise.reject(TAKEN_OVER)),
      TAKEN_OVER,
    ],
    ['a request that failed mid-way', async (from) => (from === 0 ? { text: 'x'.repeat(1000), next: 1000 } : Promise.reject(new TypeError('Load failed'))), NOT_READ],
    ['a slice that does not move on', async () => ({ text: 'x', next: 0 }), NOT_READ],
  ])('the editor’s text unchanged and the writer told: %s', async (_, take, said) => {
    const view = createView(SCRIPT, () => EditorSelection.single(5));
    const before = view.state.doc;
    await pasteFromClipboard(view, pastesThrough(async () => ({ length: 300_000, readId: 3 }), (_readId, from) => take(from)));
    expect(view.state.doc).toBe(before);
    expect(alertText(view)).toBe(said);
  });
});
