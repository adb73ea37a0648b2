// Shapes shared by the PDF text extraction and its conversion to Fountain. Positions are
// PDF points at scale 1, y upwards from the page's bottom edge (a run's y is its baseline).

/**
 * An element kind a document states outright (a Word paragraph style, or the marks of a section,
 * synopsis or note typed around the text), not read from the page.
 */
export type KnownKind =
  | 'scene_heading'
  | 'character'
  | 'dialogue'
  | 'parenthetical'
  | 'transition'
  | 'action'
  | 'section'
  | 'synopsis'
  | 'note'
  | 'page_break';

export interface TextRun {
  x: number;
  y: number;
  /** Advance width; 0 when the extractor gives none. */
  width: number;
  text: string;
  /** The kind its document named for it; a printed page never names one. */
  kind?: KnownKind;
  /** Its type's size in points, when the extractor gives one. */
  size?: number;
}

export interface PdfPage {
  /** 1-based. */
  number: number;
  width: number;
  height: number;
  runs: TextRun[];
  /** The step between the lines of a paragraph, when the page's maker knows it; read from the gaps otherwise. */
  lineHeight?: number;
  /** Text drawn slantwise across the page (a watermark): no line of the script, but named to the writer. */
  slanted?: string[];
  /** Comments left on the page: no words of the script, but the writer's to keep. */
  comments?: PdfComment[];
}

/** A comment left on a page: its text, and the point it was left at when the file says (upright, as the runs). */
export interface PdfComment {
  text: string;
  x?: number;
  y?: number;
}

export interface PdfPages {
  pages: PdfPage[];
}

/** A stretch of a line set apart from the rest by a wide gap: one column of side-by-side text. */
export interface LineSegment {
  x: number;
  right: number;
  text: string;
}

/** A line rebuilt from the runs that share a baseline. */
export interface PdfLine {
  page: number;
  /** Baseline of its leftmost run. */
  y: number;
  x: number;
  right: number;
  text: string;
  /** The previous line's y minus this y on the same page; null for a page's first line. */
  gapAbove: number | null;
  isArtifact: boolean;
  /** Its stretches of text, left to right, split where a gap is wide enough to part columns. */
  segments: LineSegment[];
  /** A scene number stood in the margin beside it. */
  numbered: boolean;
  /** The kind its document named for it, when its runs agree on one. */
  kind?: KnownKind;
  /** Its first run's type size in points, when known. */
  size?: number;
}

export interface PageGeometry {
  leftMargin: number;
  dialogueIndent: number | null;
  parentheticalIndent: number | null;
  characterIndent: number | null;
  rightEdge: number;
  lineHeight: number;
}

export interface PdfElementCounts {
  scene_heading: number;
  action: number;
  character: number;
  dialogue: number;
  parenthetical: number;
  transition: number;
  centered: number;
}

export interface PdfImportSummary {
  pages: number;
  pagesWithoutText: number;
  elements: PdfElementCounts;
  unclassifiedLines: number;
  droppedArtifacts: number;
  titlePageDetected: boolean;
  warnings: string[];
}

export interface PdfTitlePage {
  title: string | null;
  credit: string | null;
  author: string | null;
  /** Centred lines under the authors: what the script is based on, a contest, a series. */
  source: string | null;
  draftDate: string | null;
  contact: string[];
  copyright: string | null;
}
