// What the editor offers the screens around it.

import type { TextContent } from '../screenplay/textSource';

export interface EditorHistoryState {
  canUndo: boolean;
  canRedo: boolean;
}

export interface JumpToLineOptions {
  /** Focus the editor afterwards; true unless said otherwise. */
  focus?: boolean;
}

export interface ReplaceDocumentOptions {
  allowWhileReadOnly?: boolean;
}

export interface EditorHandle {
  focus(): void;
  getCursor(): number;
  setCursor(offset: number): void;
  jumpToLine(line: number, options?: JumpToLineOptions): void;
  /** A whole new text: a string, or an editor text built ahead. */
  replaceDocument(text: TextContent, cursor?: number, options?: ReplaceDocumentOptions): void;
  undo(): void;
  redo(): void;
  getHistoryState(): EditorHistoryState;
  nextProofreadingIssue(): void;
  previousProofreadingIssue(): void;
}

export const NO_HISTORY: EditorHistoryState = { canUndo: false, canRedo: false };
