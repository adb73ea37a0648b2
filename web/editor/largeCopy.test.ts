import { afterEach, describe, expect, it } from 'vitest';
import { EditorSelection } from '@codemirror/state';
import { undo } from '@codemirror/commands';
import './testing/domShims';
import { EditorView } from '@codemirror/view';
import { longScript } from '../screenplay/testing/longScript';
import { COPY_AT_ONCE, largeCopy } from './largeCopy';
import { clipboardEvent, clipboardViews } from './testing/clipboardViews';

const views = clipboardViews();
afterEach(() => views.destroyAll());
const createView = views.create;
/** What a copy or cut put on the engine's clipboard (undefined: the handler let it be). */
const engineCopy = (view: EditorView, type: 'copy' | 'cut') => clipboardEvent(view, type).engine;

const SCRIPT = longScript(400);
const WINDOWS = SCRIPT.replace(/\n/g, '\r\n');

describe('copy and cut of a large selection', () => {
  it.each<[string, string, (length: number) => EditorSelection]>([
    ['the whole script', SCRIPT, (length) => EditorSelection.single(0, length)],
    ['the whole script selected from its end', SCRIPT, (length) => EditorSelection.single(length, 0)],
    ['from the middle of a line to the end', SCRIPT, (length) => EditorSelection.single(1003, length)],
    ['a stretch inside, ending mid-line', SCRIPT, (length) => EditorSelection.single(17, length - 2001)],
    ['from a line start to the start of another line', SCRIPT, (length) => EditorSelection.single(SCRIPT.indexOf('\n', 500) + 1, SCRIPT.lastIndexOf('\n', length - 500) + 1)],
    ['a stretch of a script with Windows line breaks', WINDOWS, (length) => EditorSelection.single(5, length - 5)],
  ])('copies and cuts exactly the text selected, one undo step back: %s', (_, text, selection) => {
    const view = createView(text, selection);
    const { from, to } = view.state.selection.main;
    expect(to - from).toBeGreaterThanOrEqual(COPY_AT_ONCE);
    const selected = view.state.sliceDoc(from, to);
    const before = view.state.doc;
    expect(engineCopy(view, 'copy')).toBe(selected);
    expect(view.state.doc).toBe(before);
    expect(engineCopy(view, 'cut')).toBe(selected);
    expect(view.state.doc.toString()).toBe(before.sliceString(0, from) + before.sliceString(to));
    expect(undo(view)).toBe(true);
    expect(view.state.doc.eq(before)).toBe(true);
  });

  it('copies the whole of a script given with Windows line breaks as it was given', () => {
    const view = createView(WINDOWS, (length) => EditorSelection.single(0, length));
    expect(engineCopy(view, 'copy')).toBe(WINDOWS);
  });

  it.each<[string, (length: number) => EditorSelection]>([
    ['a small selection', () => EditorSelection.single(10, 400)],
    ['nothing selected', () => EditorSelection.single(50)],
    ['two ranges, one large', (length) => EditorSelection.create([EditorSelection.range(0, 10), EditorSelection.range(20, length)])],
  ])('leaves the editor’s own copy to make: %s', (_, selection) => {
    const view = createView(SCRIPT, selection);
    expect(largeCopy(view.state)).toBeNull();
  });
});
