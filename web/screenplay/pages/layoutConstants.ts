// Page geometry of a printed screenplay page: US Letter, 12-point monospaced type.
// Every measure is in points, y upwards from the page's bottom edge; text widths are
// counted in characters of `charWidth` points.

export const PAGE_LAYOUT = {
  pageWidth: 612,
  pageHeight: 792,
  fontSize: 12,
  charWidth: 7.2,
  lineHeight: 12,
  topMargin: 72,
  linesPerPage: 55,
  leftMargin: 108,
  rightEdge: 540,
  pageNumberY: 744,
} as const;

export type PageLayoutConstants = typeof PAGE_LAYOUT;

/** A column where an element's text starts, and how many characters it holds. */
export interface ElementColumn {
  readonly x: number;
  readonly width: number;
}

export interface DualSideColumns {
  readonly character: ElementColumn;
  readonly parenthetical: ElementColumn;
  readonly dialogue: ElementColumn;
}

export interface ElementColumns {
  readonly sceneHeading: ElementColumn;
  readonly action: ElementColumn;
  /** Cues are never wrapped by the page layout; the width is for the editor's columns. */
  readonly character: ElementColumn;
  readonly parenthetical: ElementColumn;
  readonly dialogue: ElementColumn;
  readonly lyrics: ElementColumn;
  /** One right-aligned line ending at `rightX`, never wrapped. */
  readonly transition: { readonly rightX: number };
  /** Centred between the left margin and the right edge. */
  readonly centered: { readonly width: number };
  /** The "(MORE)" line at the foot of a split speech. */
  readonly more: { readonly x: number };
  readonly sceneNumberLeft: { readonly x: number };
  readonly sceneNumberRight: { readonly x: number };
  readonly dual: { readonly left: DualSideColumns; readonly right: DualSideColumns };
}

export const ELEMENT_COLUMNS: ElementColumns = {
  sceneHeading: { x: 108, width: 60 },
  action: { x: 108, width: 60 },
  character: { x: 266.4, width: 38 },
  parenthetical: { x: 223.2, width: 20 },
  dialogue: { x: 180, width: 35 },
  lyrics: { x: 180, width: 35 },
  transition: { rightX: 540 },
  centered: { width: 60 },
  more: { x: 223.2 },
  sceneNumberLeft: { x: 72 },
  sceneNumberRight: { x: 550.8 },
  dual: {
    left: {
      character: { x: 180, width: 26 },
      parenthetical: { x: 144, width: 20 },
      dialogue: { x: 108, width: 26 },
    },
    right: {
      character: { x: 403.2, width: 26 },
      parenthetical: { x: 367.2, width: 20 },
      dialogue: { x: 331.2, width: 26 },
    },
  },
};

/** Baseline of body line `index` (0-based): 708 for the first line, 60 for the 55th. */
export function lineBaseline(index: number): number {
  return PAGE_LAYOUT.pageHeight - PAGE_LAYOUT.topMargin - (index + 1) * PAGE_LAYOUT.lineHeight;
}

/** Left end of a text of `length` characters centred between the left margin and the right edge. */
export function centredX(length: number): number {
  const span = PAGE_LAYOUT.rightEdge - PAGE_LAYOUT.leftMargin;
  return PAGE_LAYOUT.leftMargin + (span - PAGE_LAYOUT.charWidth * length) / 2;
}

/** Left end of a text of `length` characters whose right end is at `rightX`. */
export function rightAlignedX(length: number, rightX: number = PAGE_LAYOUT.rightEdge): number {
  return rightX - PAGE_LAYOUT.charWidth * length;
}
