import { afterEach, describe, expect, it } from 'vitest';
import { EditorSelection, EditorState, Text } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { classifyLines } from '../screenplay/classifier';
import { lineKindAt, lineKindExtension } from './lineKinds';
import { holdsNoBoneyardMark, insertsNoBoneyardMark, markFreeLines } from './markFreeLines';
import { pasteInSteps } from './largePaste';
import { cursorLineIndex } from './cursorLine';
import './testing/domShims';

/** Scenes with single line breaks, `count` lines. */
function sceneLines(count: number, from = 0): string[] {
  return Array.from({ length: count }, (_, n) => [`INT. KITCHEN ${from + n} - NIGHT`, 'BEN', `It is scene ${from + n} already.`][n % 3]);
}

/** A text longer than the lines classified at open, `head` lines first; the lines after line 1,500 are classified on their own. */
function longText(head: string[]): string {
  return [...head, ...sceneLines(3000)].join('\n');
}

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
});

function open(doc: string): EditorView {
  view = new EditorView({ state: EditorState.create({ doc, extensions: lineKindExtension() }), parent: document.body });
  return view;
}

/** Each line's kind as the editor shows it against the whole text classified at once, for lines `from` to `to` (1-based). */
function kinds(v: EditorView, from: number, to: number) {
  const whole = classifyLines(v.state.doc.toJSON(), cursorLineIndex(v.state));
  const shown = [];
  const expected = [];
  for (let line = from; line <= to; line++) {
    shown.push(lineKindAt(v.state, line));
    expected.push(whole[line - 1]);
  }
  return { shown, expected };
}

describe('lines put in with no boneyard mark', () => {
  // Each: the text before, where a paste goes (at the start of a line, or inside one), and what it puts in.
  it.each([
    { what: 'a boneyard open far above stays open across them', head: ['/* cut'], at: 'line', insert: sceneLines(2000).join('\n') + '\n' },
    { what: 'no boneyard: none is opened', head: ['INT. HALL - DAY'], at: 'line', insert: sceneLines(2000).join('\n') + '\n' },
    { what: 'a "/" before the paste and its "*" make a mark across the join', head: ['INT. HALL - DAY'], at: 'after slash', insert: '* cut\n' + sceneLines(2000).join('\n') + '\n' },
    { what: 'its "*" and a "/" after it close a boneyard across the join', head: ['/* cut'], at: 'before slash', insert: sceneLines(2000).join('\n') + '\nend *' },
  ])('are stepped over and every line shows as the whole text classifies it: $what', ({ head, at, insert }) => {
    const v = open(longText(head));
    const line = v.state.doc.line(1500);
    if (at === 'after slash') v.dispatch({ changes: { from: line.from, to: line.to, insert: '/' } });
    if (at === 'before slash') v.dispatch({ changes: { from: line.from, insert: '/ after' } });
    const from = at === 'after slash' ? v.state.doc.line(1500).to : v.state.doc.line(1500).from;
    expect(holdsNoBoneyardMark(insert)).toBe(true);
    v.dispatch({ changes: { from, insert }, annotations: insertsNoBoneyardMark.of(true) });
    const inserted = Text.of(insert.split('\n')).lines;
    expect(markFreeLines(v.state.doc).length).toBe(1);
    // Inside the lines put in, at their edges, and after them past where a line is classified from.
    for (const [a, b] of [
      [1499, 1503],
      [1500 + (inserted >> 1), 1500 + (inserted >> 1) + 3],
      [1500 + inserted - 3, 1500 + inserted + 3],
      [1500 + inserted + 300, 1500 + inserted + 303],
    ]) {
      const { shown, expected } = kinds(v, a, b);
      expect(shown).toEqual(expected);
    }
  });

  it('are noted only when the edit says so, and never the lines shared with the text around it', () => {
    const v = open('a\nb\nc');
    v.dispatch({ changes: { from: 1, insert: 'x\ny\nz' } });
    expect(markFreeLines(v.state.doc)).toEqual([]);
    // "ax", "y", "z" + "\nb": only "y" is all the edit's own.
    v.dispatch({ changes: { from: 1, insert: 'x\ny\nz' }, annotations: insertsNoBoneyardMark.of(true) });
    expect(markFreeLines(v.state.doc)).toEqual([{ first: 1, last: 1 }]);
  });

  it.each([
    ['an opening mark', 'INT. HALL\n/* cut\nMARA'],
    ['a closing mark', 'end of it */\nMARA'],
  ])('a large paste holding %s is read line by line, and its lines show as the whole text classifies them', async (_what, marked) => {
    const v = open(longText(['INT. HALL - DAY']));
    const text = [...sceneLines(1000), marked, ...sceneLines(1000, 1000)].join('\n') + '\n';
    v.dispatch({ selection: EditorSelection.cursor(v.state.doc.line(1500).from) });
    expect(await pasteInSteps(v, text, { sliceChars: 4096, atOnce: 4096 })).toBe(true);
    expect(markFreeLines(v.state.doc)).toEqual([]);
    const { shown, expected } = kinds(v, 2490, 3510);
    expect(shown).toEqual(expected);
  });

  it('a large paste with no mark says so, and the lines after it show as the whole text classifies them', async () => {
    const v = open(longText(['/* cut']));
    v.dispatch({ selection: EditorSelection.cursor(v.state.doc.line(1500).from) });
    expect(await pasteInSteps(v, sceneLines(2000).join('\n') + '\n', { sliceChars: 4096, atOnce: 4096 })).toBe(true);
    expect(markFreeLines(v.state.doc)).toEqual([{ first: 1499, last: 3498 }]);
    const { shown, expected } = kinds(v, 3495, 3505);
    expect(shown).toEqual(expected);
  });
});
