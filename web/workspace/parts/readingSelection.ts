// The rules of the reading-parts selection, kept apart from the components that show it.
import { MAX_HIGHLIGHT_PARTS } from '../../screenplay/parts';
import type { ReadingPart } from '../../screenplay/partTypes';

/** The selection without the ids the script no longer has; the same array when nothing dropped out. */
export function effectiveSelection(selection: readonly string[], parts: readonly ReadingPart[]): readonly string[] {
  const ids = new Set(parts.map((part) => part.id));
  return selection.every((id) => ids.has(id)) ? selection : selection.filter((id) => ids.has(id));
}

/** Removes a chosen id, or adds a new one at the end unless the selection is full. */
export function toggleSelection(selection: readonly string[], id: string, max = MAX_HIGHLIGHT_PARTS): readonly string[] {
  if (selection.includes(id)) return selection.filter((chosen) => chosen !== id);
  if (selection.length >= max) return selection;
  return [...selection, id];
}
