// The first screen gives each of a script's first lines the classes and scene number the editor
// gives it when it opens the script, so the hand-over to the editor moves nothing.
import { afterEach, describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { lineKindExtension, lineKindField } from '../../editor/lineKinds';
import { sceneMarkers, screenplayLayoutExtension } from '../../editor/screenplayLayout';
import { memoryStore } from '../../editor/testing/memoryStore';
import { PREFERENCE_KEYS } from '../../shell/preferences';
import { editorLength } from './firstScreenStart';
import { OPENING_CLASSIFIED_LINES, firstScreenLines, firstScreenOf, leadingLines, openingSceneHeadings } from './firstScreenLayout';
import { sceneHeadingsKnown } from '../../editor/sceneHeadingsKnown';

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
});

interface ShownLine {
  text: string;
  classes: string[];
  sceneNumber: string | null;
}

/** The lines as the editor shows `text` at open, the layout on or off. */
function editorLines(text: string, layout: boolean): ShownLine[] {
  view = new EditorView({
    state: EditorState.create({ doc: text, extensions: [lineKindExtension(), layout ? screenplayLayoutExtension() : []] }),
    parent: document.body,
  });
  const numbers = new Map<number, string>();
  if (layout) sceneMarkers(view).between(0, text.length, (from, _to, marker) => void numbers.set(from, marker.label));
  const { doc } = view.state;
  return Array.from(view.contentDOM.querySelectorAll('.cm-line'), (element, index) => ({
    text: element.textContent ?? '',
    classes: element.className.split(/\s+/).sort(),
    sceneNumber: numbers.get(doc.line(index + 1).from) ?? null,
  }));
}

function firstLines(text: string, layout: boolean, count = 50): ShownLine[] {
  return firstScreenLines(text, count, layout).map(({ text: line, classes, sceneNumber }) => ({
    text: line,
    classes: classes.split(/\s+/).sort(),
    sceneNumber,
  }));
}

const SCRIPTS: Array<[string, string]> = [
  ['a title page, then a scene', 'Title: The Long Night\nAuthor: Me\n\nINT. KITCHEN - NIGHT\n\nMara waits.\n\nEXT. GARDEN - DAY\n\nRain.'],
  ['a speech with a parenthetical, a transition', 'INT. A - DAY\n\nMARA\n(quietly)\nIt will rain.\n\nCUT TO:\n\nEXT. B - DAY'],
  ['capitals on the line the cursor opens on, a blank line after', 'MARA\n\nStands.\n\nBOB\nHi.'],
  ['forced elements', '.HALLWAY\n\n@mara\nHello.\n\n> THE END\n\n!INT. NOT A HEADING'],
  ['sections, synopses, notes and lyrics', '# Act One\n\n= She comes home.\n\n[[Check this]]\n\nMARA\n~La la la\n~La la'],
  ['a boneyard across a heading', 'INT. A - DAY\n\n/*\nINT. B - DAY\n\n*/\n\nINT. C - DAY'],
  ['carriage returns', 'INT. A - DAY\r\n\r\nMARA\r\nHi.\r\n\rINT. B - DAY'],
];

describe('the first screen lines against the editor', () => {
  it.each(SCRIPTS)('%s, layout on', (_, text) => {
    expect(firstLines(text, true)).toEqual(editorLines(text, true));
  });

  it.each(SCRIPTS)('%s, layout off', (_, text) => {
    expect(firstLines(text, false)).toEqual(editorLines(text, false));
  });

  it('classifies the last line it shows by the line after it, as the editor does', () => {
    const text = 'INT. A - DAY\n\nMARA\nHi there.';
    // Three lines shown: MARA is a cue because a line follows it, though that line is not shown.
    expect(firstLines(text, true, 3)).toEqual(editorLines(text, true).slice(0, 3));
    expect(firstLines(text, true, 3)[2].classes).toContain('cm-character');
  });
});

describe('leadingLines', () => {
  it.each([
    ['line breaks of every kind', 'a\r\nb\rc\nd', 10, undefined, ['a', 'b', 'c', 'd']],
    ['no more lines than asked', 'a\nb\nc\nd', 2, undefined, ['a', 'b']],
    ['a last line break leaves an empty line', 'a\n', 5, undefined, ['a', '']],
    ['an empty text is one empty line', '', 5, undefined, ['']],
    ['a character bound cuts a long line', 'abcdef\nxyz', 5, 4, ['abcd']],
  ])('%s', (_, text, count, maxChars, expected) => {
    expect(leadingLines(text, count, maxChars)).toEqual(expected);
  });
});

describe('editorLength', () => {
  it.each([
    ['a pair counts once', 'a\r\nb', 3],
    ['lone breaks count once each', 'a\rb\nc', 5],
    ['pairs next to each other', '\r\n\r\n\r', 3],
  ])('%s', (_, text, expected) => {
    expect(editorLength(text)).toBe(expected);
    view = new EditorView({ state: EditorState.create({ doc: text }) });
    expect(view.state.doc.length).toBe(expected);
  });
});

describe('firstScreenOf', () => {
  const opened = { path: '/s/Night.fountain', name: 'Night.fountain', contents: 'INT. A - DAY\n\nText.', modifiedMs: 0 };

  it('takes the stored theme and view switches, and the title from the file name', () => {
    const store = memoryStore({
      [PREFERENCE_KEYS.editorTheme]: 'paper',
      [PREFERENCE_KEYS.screenplayLayout]: 'false',
      [PREFERENCE_KEYS.fitWidth]: 'true',
    });
    const frame = firstScreenOf(opened, store);
    expect(frame).toMatchObject({ title: 'Night', theme: 'paper', layoutStyle: null, fitColumns: 60 });
    expect(frame.lines.map((line) => line.sceneNumber)).toEqual([null, null, null]);
  });

  it('falls back to the defaults for nothing stored, or a store that fails', () => {
    const failing = {
      read: () => {
        throw new Error('no storage');
      },
      write: () => undefined,
    };
    for (const store of [memoryStore(), failing]) {
      const frame = firstScreenOf(opened, store);
      expect(frame).toMatchObject({ theme: 'dark', fitColumns: null });
      expect(frame.layoutStyle).toContain('--screenplay-page-columns: 60ch');
      expect(frame.lines[0].sceneNumber).toBe('1');
    }
  });
});

describe('openingSceneHeadings', () => {
  const action = (lines: number) => 'Rain.\n'.repeat(lines);
  it.each([
    ['a heading among the first lines', 'Title: X\n\n' + 'INT. HOUSE - DAY\n\nRain.\n', true],
    ['a short script without one', action(OPENING_CLASSIFIED_LINES - 1), false],
    ['a long script without one in its first lines', action(OPENING_CLASSIFIED_LINES * 2) + '\nINT. HOUSE - DAY\n', null],
  ])('%s: as the editor tells when it opens the script', (_, text, answer) => {
    expect(openingSceneHeadings(text)).toBe(answer);
    const opened = EditorState.create({ doc: text, extensions: lineKindExtension() });
    expect(sceneHeadingsKnown(opened.field(lineKindField))).toBe(answer);
  });
});
