// The line the cursor stands on, worked out here for every part of the editor.

import type { EditorState } from '@codemirror/state';
import { lineAtOffset } from '../screenplay/textSource';

/** 0-based line of the main selection's head. */
export function cursorLineIndex(state: EditorState): number {
  return lineAtOffset(state.doc, state.selection.main.head);
}
