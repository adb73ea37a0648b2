import { afterEach, describe, expect, it, vi } from 'vitest';
import { EditorState, type Text } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { classifyLines } from '../screenplay/classifier';
import { lineKindExtension, lineKindField, OPENING_LINES } from './lineKinds';
import { WHOLE_TEXT_LINES } from './reclassify';
import { LAYOUT_INDENTS, screenplayLayoutExtension } from './screenplayLayout';

let view: EditorView | null = null;

function open(doc: string, layout = false, cursor = 0): EditorView {
  view = new EditorView({
    state: EditorState.create({
      doc,
      selection: { anchor: cursor },
      extensions: [lineKindExtension(), layout ? screenplayLayoutExtension() : []],
    }),
    parent: document.body,
  });
  return view;
}

function lineClasses(v: EditorView): string[] {
  return [...v.contentDOM.querySelectorAll('.cm-line')].map((line) =>
    [...line.classList].filter((c) => c !== 'cm-line' && c !== 'cm-activeLine').join(' '),
  );
}

function moveTo(v: EditorView, line: number) {
  v.dispatch({ selection: { anchor: v.state.doc.line(line).from } });
}

afterEach(() => {
  view?.destroy();
  view = null;
});

describe('the line-kind field', () => {
  it('keeps the very same list while the cursor moves between ordinary lines', () => {
    const v = open('INT. HOUSE - DAY\n\nShe walks in.\nShe sits down.\n\nMARA\nHello.');
    const before = v.state.field(lineKindField);
    const decorated = v.contentDOM.querySelector('.cm-line');
    moveTo(v, 3);
    moveTo(v, 4);
    moveTo(v, 7);
    expect(v.state.field(lineKindField)).toBe(before);
    expect(v.contentDOM.querySelector('.cm-line')).toBe(decorated);
  });

  it('keeps every line its class while typing inside lines, at their starts and across them', () => {
    const v = open('INT. HOUSE - DAY\n\nMARA\nHello.\n\nShe sits.', false, 22);
    const expected = () =>
      classifyLines(v.state.doc.toJSON(), v.state.doc.lineAt(v.state.selection.main.head).number - 1).map((kind) => `cm-${kind}`);
    const edits = [
      () => v.dispatch({ changes: { from: 22, insert: 'lo' }, selection: { anchor: 24 } }),
      () => v.dispatch({ changes: { from: v.state.doc.line(4).from, insert: 'Oh, ' }, selection: { anchor: v.state.doc.line(4).from + 4 } }),
      () => v.dispatch({ changes: { from: v.state.doc.line(6).from + 3, insert: '\n\nANNA\n' } }),
      () => v.dispatch({ changes: { from: v.state.doc.line(3).to, insert: 'H' }, selection: { anchor: v.state.doc.line(3).to + 1 } }),
    ];
    for (const edit of edits) {
      edit();
      expect(lineClasses(v)).toEqual(expected());
    }
  });

  it('turns a lone capitalised line after a blank into a cue while the cursor is on it', () => {
    const v = open('She waits.\n\nMARA', false, 0);
    expect(lineClasses(v)).toEqual(['cm-action', 'cm-empty', 'cm-action']);
    moveTo(v, 3);
    expect(lineClasses(v)).toEqual(['cm-action', 'cm-empty', 'cm-character']);
    moveTo(v, 1);
    expect(lineClasses(v)).toEqual(['cm-action', 'cm-empty', 'cm-action']);
  });

  it('classifies again on every edit', () => {
    const v = open('\nMARA\nHello.');
    expect(v.state.field(lineKindField).list.toArray()).toEqual(['empty', 'character', 'dialogue']);
    v.dispatch({ changes: { from: 0, insert: 'INT. HOUSE - DAY\n' } });
    expect(lineClasses(v)).toEqual(['cm-scene-heading', 'cm-empty', 'cm-character', 'cm-dialogue']);
  });
});

describe('a long text', () => {
  it('is classified at its top when opened and whole once the editor has painted', async () => {
    const scene = ['INT. HOUSE - DAY', '', 'She waits.', '', 'MARA', '(quietly)', 'Hello.', ''];
    const text = Array.from({ length: (OPENING_LINES * 4) / scene.length }, () => scene.join('\n')).join('\n');
    const v = open(text);
    const opened = v.state.field(lineKindField);
    expect(opened.classified).toBeGreaterThanOrEqual(OPENING_LINES);
    expect(opened.classified).toBeLessThan(v.state.doc.lines);
    // The steps wait for frames and timers: on a busy machine they can take longer than a second.
    await vi.waitFor(() => expect(v.state.field(lineKindField).classified).toBe(v.state.doc.lines), { timeout: 20_000 });
    expect(v.state.field(lineKindField).list.toArray()).toEqual(classifyLines(v.state.doc.toJSON(), 0));
  });

  it('is classified whole after open, a step at a time, while the writer types', async () => {
    const scene = ['INT. HOUSE - DAY', '', 'She waits.', '', 'MARA', '(quietly)', 'Hello.', ''];
    const text = Array.from({ length: WHOLE_TEXT_LINES / scene.length + 500 }, () => scene.join('\n')).join('\n');
    const v = open(text, true);
    expect(v.state.field(lineKindField).classified).toBeLessThan(v.state.doc.lines);
    v.dispatch({ changes: { from: 0, insert: 'EXT. ROAD - NIGHT\n\n' }, selection: { anchor: 17 } });
    await vi.waitFor(() => expect(v.state.field(lineKindField).classified).toBe(v.state.doc.lines), { timeout: 60_000 });
    const cursor = v.state.doc.lineAt(v.state.selection.main.head).number - 1;
    expect(v.state.field(lineKindField).list.toArray()).toEqual(classifyLines(v.state.doc.toJSON(), cursor));
  });
});

describe('the layout mode', () => {
  it('marks the title page, and only after a title key with a colon', () => {
    const v = open('Title: X\nAuthor: Y\n\nINT. HOUSE - DAY', true);
    const titleLines = [...v.contentDOM.querySelectorAll('.cm-line')].map((l) => l.classList.contains('cm-title-page'));
    expect(titleLines).toEqual([true, true, false, false]);
    view!.destroy();
    const plain = open('Notes\nMore notes\n\nAction.', true);
    expect(plain.contentDOM.querySelectorAll('.cm-title-page')).toHaveLength(0);
  });

  it('numbers the scene headings in the gutter and renumbers after an edit', () => {
    const v = open('INT. A - DAY\n\nOne.\n\nEXT. B - DAY\n\nTwo.\n\nINT. C - NIGHT\n\nThree.', true);
    const markers = () =>
      [...v.dom.querySelectorAll('.cm-scene-gutter .cm-gutterElement')]
        .map((element) => element.textContent)
        .filter((text) => text && text !== '999');
    expect(markers()).toEqual(['1', '2', '3']);
    v.dispatch({ changes: { from: 0, to: v.state.doc.line(3).to + 1 } });
    expect(markers()).toEqual(['1', '2']);
  });

  it.each([
    ['typing inside an action line', (doc: Text) => ({ from: doc.line(3).to, insert: ' More.' }), ['1', '2', '3']],
    ['turning an action line into a heading', (doc: Text) => ({ from: doc.line(3).from, to: doc.line(3).to, insert: 'INT. D - DAY' }), ['1', '2', '3', '4']],
    ['breaking a heading at its start', (doc: Text) => ({ from: doc.line(5).from, insert: 'x' }), ['1', '2']],
    ['joining a heading to the action above it', (doc: Text) => ({ from: doc.line(3).to, to: doc.line(5).from }), ['1', '2']],
  ])('keeps the gutter numbers right after %s', (_, change, expected) => {
    const v = open('INT. A - DAY\n\nOne.\n\nEXT. B - DAY\n\nTwo.\n\nINT. C - NIGHT\n\nThree.', true);
    v.dispatch({ changes: change(v.state.doc) });
    const shown = [...v.dom.querySelectorAll('.cm-scene-gutter .cm-gutterElement')]
      .map((element) => element.textContent)
      .filter((text) => text && text !== '999');
    expect(shown).toEqual(expected);
  });

  it('sets the page column and the element indents on the editor', () => {
    const v = open('Text.', true);
    expect(v.dom.classList.contains('cm-screenplay-layout')).toBe(true);
    const style = v.dom.getAttribute('style') ?? '';
    expect(style).toContain('--screenplay-page-columns: 60ch');
    expect(style).toContain('--screenplay-character-left: 36.667%');
    expect(LAYOUT_INDENTS).toEqual({
      dialogue: { left: '16.667%', right: '25.000%' },
      parenthetical: { left: '26.667%', right: '40.000%' },
      character: { left: '36.667%', right: '0.000%' },
      lyrics: { left: '16.667%', right: '25.000%' },
    });
  });
});
