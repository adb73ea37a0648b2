// What an undo or redo of a replace-all piece returns to is a text the editor already had: the one
// before the piece (or before its undo). Its word count and line kinds were worked out then, and are
// taken back instead of being counted and classified again over the piece's whole stretch, which
// held the window for up to a quarter of a second a piece on the longest script.

import { StateEffect, type Transaction } from '@codemirror/state';
import { cursorLineIndex } from './cursorLine';
import type { LineKinds } from './reclassify';

/** The figures of a text the history returns to, as they were when the editor had it. */
export interface KnownFigures {
  /** The text's length and the cursor's line then: the figures hold only if they are the same. */
  readonly length: number;
  readonly cursorLine: number;
  readonly words?: number;
  readonly kinds?: LineKinds;
}

/**
 * Carried by the history with a piece's event. Text changed outside the history (text from
 * elsewhere) moves the event's changes, and the text they return to is then another: the figures
 * are dropped and worked out afresh.
 */
export const returnsToKnown = StateEffect.define<KnownFigures>({
  map: (value, mapping) => (mapping.empty ? value : undefined),
});

/** The figures `tr` returns to, if it returns to a text whose figures are known. */
export function knownFiguresOf(tr: Transaction): KnownFigures | null {
  if (!tr.docChanged) return null;
  for (const effect of tr.effects) {
    if (!effect.is(returnsToKnown)) continue;
    const known = effect.value;
    return known.length === tr.state.doc.length && known.cursorLine === cursorLineIndex(tr.state) ? known : null;
  }
  return null;
}
