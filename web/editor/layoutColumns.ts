// The page-like layout's measures, apart from the editor so that the page's first screen can set
// its lines in the same column before the editor has loaded: the 60-character page column and the
// element indents, as percentages of it, taken from the printed page's element columns.
import type { PreferenceDescriptor } from '../shell/preferences';
import { PREFERENCE_KEYS } from '../shell/preferences';
import { ELEMENT_COLUMNS, PAGE_LAYOUT, type ElementColumn } from '../screenplay/pages/layoutConstants';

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

/** The custom properties the layout's editor element carries, as one style attribute. */
export function layoutStyle(): string {
  const properties = [`--screenplay-page-columns: ${PAGE_COLUMNS}ch`];
  for (const [element, indent] of Object.entries(LAYOUT_INDENTS)) {
    properties.push(`--screenplay-${element}-left: ${indent.left}`, `--screenplay-${element}-right: ${indent.right}`);
  }
  return properties.join('; ');
}
