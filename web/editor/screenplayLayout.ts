// Page-like layout in the editor: the 60-character page column with cues, parentheticals, dialogue
// and lyrics indented as on the printed page, the title page left alone, and scene numbers in a
// gutter. The indents come from the printed page's element columns.

import { RangeSet, RangeSetBuilder, StateField, type EditorState, type Extension } from '@codemirror/state';
import { Decoration, EditorView, GutterMarker, ViewPlugin, gutter, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { layoutStyle } from './layoutColumns';
import { lineKindField } from './lineKinds';
import { titlePageLineCount } from './titlePage';
import { sceneStarts } from '../screenplay/sceneLines';

export {
  FIT_WIDTH_PREF,
  LAYOUT_INDENTS,
  PAGE_COLUMNS,
  SCREENPLAY_LAYOUT_PREF,
  columnIndent,
  type ColumnIndent,
} from './layoutColumns';

const titlePageLine = Decoration.line({ class: 'cm-title-page' });

function titlePageDecorations(state: EditorState): DecorationSet {
  const { doc } = state;
  const count = titlePageLineCount((index) => doc.line(index + 1).text, doc.lines);
  const builder = new RangeSetBuilder<Decoration>();
  for (let number = 1; number <= count; number++) {
    const from = doc.line(number).from;
    builder.add(from, from, titlePageLine);
  }
  return builder.finish();
}

const titlePageField = StateField.define<DecorationSet>({
  create: titlePageDecorations,
  update: (decorations, tr) => (tr.docChanged ? titlePageDecorations(tr.state) : decorations),
  provide: (field) => EditorView.decorations.from(field),
});

class SceneNumberMarker extends GutterMarker {
  constructor(readonly label: string) {
    super();
  }
  eq(other: GutterMarker): boolean {
    return other instanceof SceneNumberMarker && other.label === this.label;
  }
  toDOM(): Node {
    return document.createTextNode(this.label);
  }
}

/**
 * Scene numbers for the lines in view, from the classified lines: the number of a scene is the
 * count of scene starts above it plus one, which the kinds keep per chunk.
 */
export function sceneMarkers(view: EditorView): RangeSet<SceneNumberMarker> {
  const { state } = view;
  const { doc } = state;
  const { list, classified } = state.field(lineKindField);
  const builder = new RangeSetBuilder<SceneNumberMarker>();
  let done = 0;
  for (const range of view.visibleRanges) {
    const first = Math.max(doc.lineAt(range.from).number - 1, done);
    const end = Math.min(doc.lineAt(range.to).number, classified);
    if (first >= end) continue;
    for (const { index, sceneNo } of sceneStarts(list.kinds(first, end), first, list.sceneStartsBefore(first))) {
      const from = doc.line(index + 1).from;
      builder.add(from, from, new SceneNumberMarker(String(sceneNo)));
    }
    done = end;
  }
  return builder.finish();
}

/** The scene-number markers, built again when the kinds or the lines in view change. */
const sceneMarkerPlugin = ViewPlugin.fromClass(
  class {
    markers: RangeSet<GutterMarker>;
    constructor(view: EditorView) {
      this.markers = sceneMarkers(view);
    }
    update(update: ViewUpdate) {
      const kindsChanged = update.state.field(lineKindField) !== update.startState.field(lineKindField);
      if (kindsChanged || update.viewportChanged) this.markers = sceneMarkers(update.view);
      else if (update.docChanged) this.markers = this.markers.map(update.changes);
    }
  },
);

/** The layout section, installed while the page-like layout is on. */
export function screenplayLayoutExtension(): Extension {
  return [
    EditorView.editorAttributes.of({ class: 'cm-screenplay-layout', style: layoutStyle() }),
    titlePageField,
    sceneMarkerPlugin,
    gutter({
      class: 'cm-scene-gutter',
      markers: (view) => view.plugin(sceneMarkerPlugin)?.markers ?? RangeSet.empty,
      initialSpacer: () => new SceneNumberMarker('999'),
    }),
  ];
}
