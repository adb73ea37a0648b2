// Letters the engine draws as one cluster from one face, though no face here has all of them: an old
// Hangul syllable whose initial and vowel come from two faces, a letter with a mark no face has (a
// Hangul tone mark, some Arabic marks), a flag named by tags. The engine then draws the cluster in
// the face of its first letter and the rest as that face's empty glyph: boxes or nothing. Set each such letter in
// a span of its own, and the engine draws each from the face that has it, or as the missing
// letter's box, as Read and the PDF show them. Only the lines in view are looked at.

import { Decoration, EditorView, MatchDecorator, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { MISSING_MARK } from '../fonts/missingMarks';

/** Conjoining Hangul letters, marks no face has, and a run of tags. */
const APART = new RegExp(`[\\u1100-\\u11ff\\ua960-\\ua97f\\ud7b0-\\ud7ff]|${MISSING_MARK.source}|[\\u{e0020}-\\u{e007f}]+`, 'gu');

// Two marks that never merge, for neighbours in turn.
const SPANS = [Decoration.mark({ class: 'cm-letter-apart' }), Decoration.mark({ class: 'cm-letter-apart-next' })];

const apart = new MatchDecorator({
  regexp: APART,
  decoration: (_match, _view, from) => SPANS[from % 2],
});

export const lettersApart = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = apart.createDeco(view);
    }
    update(update: ViewUpdate) {
      this.decorations = apart.updateDeco(update, this.decorations);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);
