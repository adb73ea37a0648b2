// The scene list and the editor's gutter put each scene on the same line under the same number.
import { afterEach, describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { parseFountainDocument } from '../screenplay/parse';
import { lineKindExtension } from './lineKinds';
import { sceneMarkers, screenplayLayoutExtension } from './screenplayLayout';

let view: EditorView | null = null;

afterEach(() => {
  view?.destroy();
  view = null;
});

/** [scene number, 1-based line] of every number the gutter shows. */
function gutterScenes(text: string): Array<[number, number]> {
  view = new EditorView({
    state: EditorState.create({ doc: text, extensions: [lineKindExtension(), screenplayLayoutExtension()] }),
    parent: document.body,
  });
  const shown: Array<[number, number]> = [];
  const { doc } = view.state;
  sceneMarkers(view).between(0, doc.length, (from, _to, marker) => {
    shown.push([Number(marker.label), doc.lineAt(from).number]);
  });
  return shown;
}

function listScenes(text: string): Array<[number, number]> {
  return parseFountainDocument(text).scenes.map((scene) => [scene.sceneNo, scene.lineNumber]);
}

describe('scene numbers in the gutter and the scene list', () => {
  it.each([
    ['plain headings', 'INT. A - DAY\n\nOne.\n\nEXT. B - NIGHT\n\nTwo.', [[1, 1], [2, 5]]],
    ['forced headings', 'Action.\n\n.HALLWAY\n\nMore.\n\n.hallway #12#\n\nEnd.', [[1, 3], [2, 7]]],
    ['a heading in a boneyard', 'INT. A - DAY\n\n/*\nINT. B - DAY\n\n*/\n\nINT. C - DAY\n', [[1, 1], [2, 8]]],
    ['a boneyard on a line of its own', 'INT. A - DAY\n\n/* INT. B - DAY */\n\nINT. C - DAY /* x */\n\nEXT. D - DAY', [[1, 1], [2, 5], [3, 7]]],
    ['a heading in a note', 'INT. A - DAY\n\n[[INT. B - DAY]]\n\nINT. C - DAY\n', [[1, 1], [2, 5]]],
    ['a title page', 'Title: INT. HOUSE - DAY\nAuthor: Me\n\nINT. A - DAY\n\nText.', [[1, 4]]],
    ['section and synopsis lines', '# Act One\n\nINT. A - DAY\n\n## INT. B - DAY\n\n= INT. C - DAY\n\nEXT. D - NIGHT', [[1, 3], [2, 9]]],
    ['scene numbers written in the heading', 'INT. A - DAY #1A#\n\nText.\n\nEXT. B - DAY #2#\n\nINT. C - DAY #1A#', [[1, 1], [2, 5], [3, 7]]],
    ['carriage returns', 'INT. A - DAY\r\n\r\nText.\r\n\r\nINT. B - DAY\r\n', [[1, 1], [2, 5]]],
    ['the same heading twice', 'INT. HALL - DAY\n\nx\n\nINT. HALL - DAY\n\ny', [[1, 1], [2, 5]]],
  ])('%s', (_, text, expected) => {
    expect(listScenes(text)).toEqual(expected);
    expect(gutterScenes(text)).toEqual(expected);
  });

  // The tokeniser sees fewer headings than the line classifier here; the list still puts each of
  // its scenes on a line the gutter numbers.
  it.each([
    ['a heading inside a note of several lines', 'INT. A - DAY\n\n[[\nINT. B - DAY\n]]\n\nINT. C - DAY\n'],
    ['a heading with no blank line before it', 'Some action.\nINT. A - DAY\n\nText.\n\nINT. B - DAY'],
  ])('%s', (_, text) => {
    const numbered = new Set(gutterScenes(text).map(([, line]) => line));
    for (const [, line] of listScenes(text)) expect(numbered.has(line)).toBe(true);
  });
});
