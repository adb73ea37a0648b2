// Page-like layout in the editor: the 60-character page column with cues, parentheticals, dialogue
// and lyrics indented as on the printed page, the title page left alone, and scene numbers in a
// gutter. The indents come from the printed page's element columns.

import { RangeSet, RangeSetBuilder, type EditorState, type Extension, type Text } from '@codemirror/state';
import { EditorView, GutterMarker, ViewPlugin, gutter, type ViewUpdate } from '@codemirror/view';
import { layoutStyle } from './layoutColumns';
import { carryAnswerOverEdit, lineKindField } from './lineKinds';
import { countSceneStarts, type SceneCount } from './pendingSceneStarts';
import { restartAt } from './reclassify';
import { titlePageExtension } from './titlePageLines';
import { sceneStarts } from '../screenplay/sceneLines';

export {
  FIT_WIDTH_PREF,
  LAYOUT_INDENTS,
  PAGE_COLUMNS,
  SCREENPLAY_LAYOUT_PREF,
  columnIndent,
  type ColumnIndent,
} from './layoutColumns';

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

/** The last count below the classified lines for each text, carried over edits after it, so that steps and scrolling do not count again from the classified lines. */
const pendingCounts = new WeakMap<Text, SceneCount & { from: number }>();

/** The scene count at the first line not classified yet, from the classified lines; null when the line above does not tell whether a boneyard is open. */
function countAtClassified(state: EditorState): SceneCount | null {
  const { list, classified } = state.field(lineKindField);
  const restart = restartAt(list, state.doc, classified);
  if (!restart) return null;
  const afterBlank = classified === 0 || list.at(classified - 1) === 'empty';
  return { line: classified, scenes: list.sceneStartsBefore(classified), open: restart.insideBoneyard, afterBlank };
}

/** Lines counted past the classified ones at one look, a few milliseconds: a count further down goes on at the next look (the steps make one each). */
const COUNT_REACH = 20_000;

/**
 * The scene count at line `index`, past the classified lines, when every line above it is certain.
 * Where a line is not, or the look has gone as far as it may, the count stops there and is kept,
 * so the next look goes on from it.
 */
function pendingCountAt(state: EditorState, index: number): SceneCount | null {
  const { doc } = state;
  const { classified } = state.field(lineKindField);
  const known = pendingCounts.get(doc);
  const from = known && known.line >= classified && known.line <= index ? known : countAtClassified(state);
  if (!from) return null;
  const count = countSceneStarts(doc, from, Math.min(index, from.line + COUNT_REACH));
  pendingCounts.set(doc, { ...count, from: count.line < doc.lines ? doc.line(count.line + 1).from : doc.length });
  return count.line === index ? count : null;
}

/**
 * The scene numbers of the lines in `ranges` (in order, not overlapping) as [0-based line, number]:
 * the number of a scene is the count of scene starts above it plus one, which the kinds keep per
 * chunk. Past the classified lines the starts are counted from the lines themselves while they are
 * certain, and left without a number where they are not.
 */
export function sceneNumbersIn(state: EditorState, ranges: readonly { from: number; to: number }[]): [number, number][] {
  const { doc } = state;
  const { list, classified } = state.field(lineKindField);
  const numbers: [number, number][] = [];
  const add = (index: number, sceneNo: number) => numbers.push([index, sceneNo]);
  let done = 0;
  for (const range of ranges) {
    const first = Math.max(doc.lineAt(range.from).number - 1, done);
    const last = doc.lineAt(range.to).number;
    const end = Math.min(last, classified);
    if (first < end) {
      for (const { index, sceneNo } of sceneStarts(list.kinds(first, end), first, list.sceneStartsBefore(first))) add(index, sceneNo);
    }
    const pending = Math.max(first, classified);
    if (pending < last) {
      const count = pendingCountAt(state, pending);
      // The lines in view draw their numbers up to the first line that is not certain.
      if (count) countSceneStarts(doc, count, last, add);
    }
    done = last;
  }
  return numbers;
}

/** Scene numbers for the lines in view. */
export function sceneMarkers(view: EditorView): RangeSet<SceneNumberMarker> {
  const { doc } = view.state;
  const builder = new RangeSetBuilder<SceneNumberMarker>();
  for (const [index, sceneNo] of sceneNumbersIn(view.state, view.visibleRanges)) {
    const from = doc.line(index + 1).from;
    builder.add(from, from, new SceneNumberMarker(String(sceneNo)));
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
      if (update.docChanged) carryAnswerOverEdit(pendingCounts, update);
      const kinds = update.state.field(lineKindField);
      const kindsChanged = kinds !== update.startState.field(lineKindField);
      // Lines not classified yet keep their placeholder kinds through typing, but not their numbers.
      const pendingEdited = update.docChanged && kinds.classified < update.state.doc.lines;
      if (kindsChanged || update.viewportChanged || pendingEdited) this.markers = sceneMarkers(update.view);
      else if (update.docChanged) this.markers = this.markers.map(update.changes);
    }
  },
);

/** The layout section, installed while the page-like layout is on. */
export function screenplayLayoutExtension(): Extension {
  return [
    EditorView.editorAttributes.of({ class: 'cm-screenplay-layout', style: layoutStyle() }),
    titlePageExtension(),
    sceneMarkerPlugin,
    gutter({
      class: 'cm-scene-gutter',
      markers: (view) => view.plugin(sceneMarkerPlugin)?.markers ?? RangeSet.empty,
      initialSpacer: () => new SceneNumberMarker('999'),
    }),
  ];
}
