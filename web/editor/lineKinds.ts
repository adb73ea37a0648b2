// Every line's kind, kept in the editor state, and the "cm-<kind>" class on each line.

import { StateField, type EditorState, type Extension, type Transaction } from '@codemirror/state';
import { Decoration, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view';
import { RangeSetBuilder } from '@codemirror/state';
import { isLoneCue } from '../screenplay/classifier';
import { classifyDocument, reclassify } from './reclassify';
import { cursorLineIndex } from './cursorLine';
import type { LineKind } from '../screenplay/lineTypes';


/** Whether line `index` (0-based) or the one before it is a capitalised line followed by a blank or nothing. */
function isNextToLoneCue(state: EditorState, index: number): boolean {
  const { doc } = state;
  const lone = (i: number) =>
    i >= 0 && i < doc.lines && isLoneCue(doc.line(i + 1).text, i + 1 < doc.lines ? doc.line(i + 2).text : null);
  return lone(index) || lone(index - 1);
}

function updateKinds(kinds: readonly LineKind[], tr: Transaction): readonly LineKind[] {
  if (tr.docChanged) return reclassify(kinds, tr);
  if (!tr.selection) return kinds;
  const before = cursorLineIndex(tr.startState);
  const after = cursorLineIndex(tr.state);
  if (before === after) return kinds;
  // Only a cue followed by a blank line can change kind with the cursor.
  if (!isNextToLoneCue(tr.state, before) && !isNextToLoneCue(tr.state, after)) return kinds;
  return reclassify(kinds, tr);
}

/**
 * One kind per document line, as classifying the whole text with the cursor line would give. A new
 * array after every edit; the same array across cursor moves that change no kind.
 */
export const lineKindField = StateField.define<readonly LineKind[]>({
  create: classifyDocument,
  update: updateKinds,
});

export function lineKindAt(state: EditorState, lineNumber: number): LineKind {
  return state.field(lineKindField, false)?.[lineNumber - 1] ?? 'action';
}

const lineDecoration = (kind: LineKind) => Decoration.line({ class: `cm-${kind}` });

/** The class of each line kind; a kind added to `LineKind` does not compile until it has one here. */
const LINE_DECORATIONS: Readonly<Record<LineKind, Decoration>> = {
  'scene-heading': lineDecoration('scene-heading'),
  transition: lineDecoration('transition'),
  character: lineDecoration('character'),
  parenthetical: lineDecoration('parenthetical'),
  dialogue: lineDecoration('dialogue'),
  lyrics: lineDecoration('lyrics'),
  section: lineDecoration('section'),
  synopsis: lineDecoration('synopsis'),
  note: lineDecoration('note'),
  boneyard: lineDecoration('boneyard'),
  action: lineDecoration('action'),
  empty: lineDecoration('empty'),
};

/** Decorations for the lines in view only: off-screen lines are not drawn, so they need none. */
function buildLineDecorations(view: EditorView): DecorationSet {
  const kinds = view.state.field(lineKindField);
  const builder = new RangeSetBuilder<Decoration>();
  const { doc } = view.state;
  let lastLine = 0;
  for (const { from, to } of view.visibleRanges) {
    let line = doc.lineAt(from);
    for (;;) {
      if (line.number > lastLine) {
        builder.add(line.from, line.from, LINE_DECORATIONS[kinds[line.number - 1] ?? 'action']);
        lastLine = line.number;
      }
      if (line.to >= to || line.number >= doc.lines) break;
      line = doc.line(line.number + 1);
    }
  }
  return builder.finish();
}

/** Whether every change lies inside one line, past its start, and breaks no line. */
function keepsLineStarts(update: ViewUpdate): boolean {
  const doc = update.startState.doc;
  let keeps = true;
  update.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    const line = doc.lineAt(fromA);
    if (fromA === line.from || toA > line.to || inserted.lines > 1) keeps = false;
  });
  return keeps;
}

const lineKindDecorations = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = buildLineDecorations(view);
    }
    update(update: ViewUpdate) {
      const kindsChanged = update.state.field(lineKindField) !== update.startState.field(lineKindField);
      if (update.viewportChanged || kindsChanged) {
        this.decorations = buildLineDecorations(update.view);
      } else if (update.docChanged) {
        // No kind changed: the classes stay on their lines, unless a line's start itself moved.
        this.decorations = keepsLineStarts(update) ? this.decorations.map(update.changes) : buildLineDecorations(update.view);
      }
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

/** The line-kind field and the line classes; always installed. */
export function lineKindExtension(): Extension {
  return [lineKindField, lineKindDecorations];
}
