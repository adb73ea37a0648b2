import { EditorState } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { lineKindExtension, lineKindField, OPENING_LINES } from './lineKinds';
import { sceneHeadingsKnown } from './sceneHeadingsKnown';

const SCENE = 'INT. KITCHEN - NIGHT\n\nMara pours coffee.\n\n';
const known = (state: EditorState) => sceneHeadingsKnown(state.field(lineKindField));
const stateOf = (doc: string) => EditorState.create({ doc, extensions: lineKindExtension() });

describe('scene headings as the line kinds tell', () => {
  it.each([
    ['an empty text', '', false],
    ['a scene', SCENE, true],
    ['action only, every line classified', 'Rain.\n\nMore rain.\n', false],
    ['a heading below the lines classified at open', 'Rain.\n\n'.repeat(OPENING_LINES * 4) + SCENE, null],
  ])('at open: %s', (_, doc, answer) => {
    expect(known(stateOf(doc))).toBe(answer);
  });

  it('knows in the paste\'s own update, and again when the last heading is taken out', () => {
    let state = stateOf('');
    state = state.update({ changes: { from: 0, insert: SCENE.repeat(300) }, userEvent: 'input.paste' }).state;
    expect(known(state)).toBe(true);
    state = state.update({ changes: { from: 0, to: state.doc.length, insert: 'Rain.' } }).state;
    expect(known(state)).toBe(false);
  });
});
