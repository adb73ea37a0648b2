// The parse's result and what the workspace shows of it: scenes, statistics, page figures.

import type { ScriptBlocks } from './blockTypes';
import type { Breakdown } from './castTypes';
import type { LineKind } from './lineTypes';
import type { ScriptToken } from './tokenTypes';
import type { ScriptTokens } from './scriptDeriver';

export interface SceneEntry {
  sceneNo: number;
  heading: string;
  anchor: string;
  /** 1-based line of the writer's text holding the heading. */
  lineNumber: number;
}

export interface ParsedDocument {
  tokens: ScriptToken[];
  scenes: SceneEntry[];
  error: string | null;
}

export interface WriterStats {
  totalLines: number;
  currentLine: number;
  totalScenes: number;
  currentScene: number;
  charCount: number;
  wordCount: number;
  pageCount: number;
  currentPage: number;
}

export interface SceneAnchor {
  scene_no: number;
  line_no: number;
}

/** Label shown for the cursor's line kind in the status bar. */
export type ElementTypeLabel = Exclude<LineKind, 'scene-heading' | 'empty'> | 'scene heading' | 'empty line';

export interface PreviewModel {
  /** The tokens of the last parse, as the page holds them (a handle when the worker keeps them). */
  previewTokens: ScriptTokens;
  scenes: SceneEntry[];
  parseError: string | null;
  isParsing: boolean;
  selectedAnchor: SceneAnchor | null;
  setSelectedAnchor: (anchor: SceneAnchor | null) => void;
  cursorSceneNo: number | null;
  activeSceneNo: number | null;
  onSceneSelect: (sceneNo: number) => void;
  writerStats: WriterStats;
  currentElementKind: LineKind;
  currentElementType: ElementTypeLabel;
  currentLinePreview: string;
  breakdown: Breakdown;
}

/** The part of a page layout the preview model reads: a laid-out page's items and source lines. */
export interface PreviewLayoutItem {
  line?: number;
}

export interface PreviewLayoutPage {
  kind: 'title' | 'body';
  number?: number;
  items: PreviewLayoutItem[];
}

export interface PreviewLayout {
  pages: PreviewLayoutPage[];
  pageCount: number;
  /** Scene number to the body page holding its heading. */
  scenePages: Record<number, number>;
}

/** The layout function the preview model runs; the page layout's `paginate` fits it. */
export type PreviewLayoutFunction = (blocks: ScriptBlocks, options: { includeTitlePage: boolean }) => PreviewLayout;
