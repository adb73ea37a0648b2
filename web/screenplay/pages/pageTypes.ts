// Shapes of a laid-out script: pages of positioned text lines.

export type ItemStyle = 'regular' | 'bold' | 'italic' | 'boldItalic';

export type ItemKind = 'body' | 'more' | 'page_number' | 'scene_number' | 'title';

/** One line of text on a page: `x` its left end and `y` its baseline, in points from the bottom-left corner. */
export interface PageItem {
  text: string;
  x: number;
  y: number;
  style: ItemStyle;
  kind: ItemKind;
  /** 0-based source line the text came from. */
  line?: number;
  /** Reading-part ids the text belongs to. */
  parts?: readonly string[];
  /** Set on a line of a paragraph that reads right to left: it is drawn so, against its column's right edge. */
  rightToLeft?: true;
}

export interface LayoutPage {
  kind: 'title' | 'body';
  /** Body pages count from 1; the title page has no number. */
  number?: number;
  items: PageItem[];
}

export interface PageLayout {
  /** The title page (when made) and then the body pages. */
  pages: LayoutPage[];
  /** Number of body pages. */
  pageCount: number;
  /** Scene number to the body page on which its heading's first line stands. */
  scenePages: Record<number, number>;
}

/** The pages the read view shows: the layout without its record of scenes' pages, which it never reads. */
export type ReadPages = Pick<PageLayout, 'pages' | 'pageCount'>;

export interface PaginateOptions {
  linesPerPage?: number;
  includeTitlePage?: boolean;
  sceneNumbers?: boolean;
  /** Whether lines carry the reading parts they belong to, for highlighting; true by default. */
  readingParts?: boolean;
}
