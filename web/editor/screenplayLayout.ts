// Page-like layout in the editor: the 60-character page column with cues, parentheticals, dialogue
// and lyrics indented as on the printed page, the title page left alone, and scene numbers in a
// gutter. The indents come from the printed page's element columns.

import { RangeSet, RangeSetBuilder, StateField, type EditorState, type Extension, type Transaction } from '@codemirror/state';
import { Decoration, EditorView, GutterMarker, gutter, type DecorationSet } from '@codemirror/view';
import type { PreferenceDescriptor } from '../shell/preferences';
import { PREFERENCE_KEYS } from '../shell/preferences';
import { ELEMENT_COLUMNS, PAGE_LAYOUT, type ElementColumn } from '../screenplay/pages/layoutConstants';
import { lineKindField } from './lineKinds';
import { titlePageLineCount } from './titlePage';
import type { LineKind } from '../screenplay/lineTypes';

export const SCREENPLAY_LAYOUT_PREF: PreferenceDescriptor = {
  key: PREFERENCE_KEYS.screenplayLayout,
  defaultValue: true,
};

export const FIT_WIDTH_PREF: PreferenceDescriptor = {
  key: PREFERENCE_KEYS.fitWidth,
  defaultValue: false,
};

/** The page column is as wide as action: 60 characters. */
export const PAGE_COLUMNS = ELEMENT_COLUMNS.action.width;

export interface ColumnIndent {
  left: string;
  right: string;
}

function percentOfPage(characters: number): string {
  const rounded = Math.round((characters / PAGE_COLUMNS) * 100_000) / 1000;
  return `${rounded.toFixed(3)}%`;
}

/** An element's indents, as percentages of the page column. */
export function columnIndent(column: ElementColumn): ColumnIndent {
  const left = (column.x - PAGE_LAYOUT.leftMargin) / PAGE_LAYOUT.charWidth;
  const right = Math.max(0, PAGE_COLUMNS - left - column.width);
  return { left: percentOfPage(left), right: percentOfPage(right) };
}

export const LAYOUT_INDENTS = {
  dialogue: columnIndent(ELEMENT_COLUMNS.dialogue),
  parenthetical: columnIndent(ELEMENT_COLUMNS.parenthetical),
  character: columnIndent(ELEMENT_COLUMNS.character),
  lyrics: columnIndent(ELEMENT_COLUMNS.lyrics),
} as const;

function layoutStyle(): string {
  const properties = [`--screenplay-page-columns: ${PAGE_COLUMNS}ch`];
  for (const [element, indent] of Object.entries(LAYOUT_INDENTS)) {
    properties.push(`--screenplay-${element}-left: ${indent.left}`, `--screenplay-${element}-right: ${indent.right}`);
  }
  return properties.join('; ');
}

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

function sceneMarkers(state: EditorState): RangeSet<GutterMarker> {
  const kinds = state.field(lineKindField);
  const builder = new RangeSetBuilder<GutterMarker>();
  let ordinal = 0;
  for (let index = 0; index < kinds.length; index++) {
    if (kinds[index] !== 'scene-heading') continue;
    ordinal += 1;
    const from = state.doc.line(index + 1).from;
    builder.add(from, from, new SceneNumberMarker(String(ordinal)));
  }
  return builder.finish();
}

/** Whether every change stays inside one line and adds no line: the lines keep their places. */
function withinLines(tr: Transaction): boolean {
  const doc = tr.startState.doc;
  let within = true;
  tr.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    if (inserted.lines > 1 || doc.lineAt(fromA).number !== doc.lineAt(toA).number) within = false;
  });
  return within;
}

/** Whether the same lines are scene headings in both. */
function sameHeadingLines(before: readonly LineKind[], after: readonly LineKind[]): boolean {
  if (before.length !== after.length) return false;
  for (let index = 0; index < after.length; index++) {
    if ((before[index] === 'scene-heading') !== (after[index] === 'scene-heading')) return false;
  }
  return true;
}

/**
 * Scene numbers, built again only when the scene headings may have moved to other lines; an edit
 * inside lines that leaves every heading where it was only moves the markers with the text.
 */
const sceneMarkerField = StateField.define<RangeSet<GutterMarker>>({
  create: sceneMarkers,
  update: (markers, tr) => {
    const before = tr.startState.field(lineKindField);
    const after = tr.state.field(lineKindField);
    if (before === after && !tr.docChanged) return markers;
    if (withinLines(tr) && (before === after || sameHeadingLines(before, after))) {
      return tr.docChanged ? markers.map(tr.changes) : markers;
    }
    return sceneMarkers(tr.state);
  },
});

/** The layout section, installed while the page-like layout is on. */
export function screenplayLayoutExtension(): Extension {
  return [
    EditorView.editorAttributes.of({ class: 'cm-screenplay-layout', style: layoutStyle() }),
    titlePageField,
    sceneMarkerField,
    gutter({
      class: 'cm-scene-gutter',
      markers: (view) => view.state.field(sceneMarkerField),
      initialSpacer: () => new SceneNumberMarker('999'),
    }),
  ];
}
