// Colours of highlighted reading parts. A part's colour follows its position in the
// writer's selection, so the parts bar, the read view and the PDF agree.

export interface PartColor {
  name: string;
  /** Fill for the PDF, each channel 0..1; kept as chosen, not derived from `hex`. */
  rgb: readonly [number, number, number];
  hex: string;
  hoverHex: string;
}

export const PART_COLORS: readonly PartColor[] = [
  { name: 'yellow', rgb: [1, 0.93, 0.45], hex: '#fde68a', hoverHex: '#fcd34d' },
  { name: 'green', rgb: [0.69, 0.94, 0.66], hex: '#b0f0a8', hoverHex: '#86dd7d' },
  { name: 'pink', rgb: [1, 0.74, 0.85], hex: '#ffbdd9', hoverHex: '#f594bb' },
  { name: 'blue', rgb: [0.64, 0.84, 1], hex: '#a3d6ff', hoverHex: '#74bcf5' },
  { name: 'orange', rgb: [1, 0.79, 0.52], hex: '#ffc985', hoverHex: '#fbad52' },
  { name: 'lavender', rgb: [0.83, 0.76, 1], hex: '#d3c2ff', hoverHex: '#b9a1f7' },
];

/** Position of `partId` in the selection, modulo the colour count; -1 when it is not selected. */
export function partColorIndex(selected: readonly string[], partId: string): number {
  const index = selected.indexOf(partId);
  return index < 0 ? -1 : index % PART_COLORS.length;
}

/**
 * Colour of a text that belongs to `itemParts`: that of the earliest selected part it
 * carries, or null when it carries none of them.
 */
export function highlightColorIndex(
  itemParts: readonly string[] | undefined,
  selected: readonly string[] | undefined,
): number | null {
  if (!itemParts || itemParts.length === 0 || !selected) return null;
  for (let index = 0; index < selected.length; index += 1) {
    if (itemParts.includes(selected[index])) return index % PART_COLORS.length;
  }
  return null;
}
