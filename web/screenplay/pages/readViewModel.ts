// Pure helpers of the read view: where runs sit on a sheet, which sheet holds which scene
// markers, and which run a request to show a source line lands on.

import { PAGE_LAYOUT } from './layoutConstants';
import type { ItemStyle, PageItem, PageLayout } from './pageTypes';

export const READ_EMPTY_TEXT = 'Start typing to read your screenplay as pages.';

/** Scene numbers whose heading starts on each body page, ascending. */
export function scenesByPage(layout: PageLayout): Map<number, number[]> {
  const byPage = new Map<number, number[]>();
  for (const [scene, page] of Object.entries(layout.scenePages)) {
    const list = byPage.get(page) ?? [];
    list.push(Number(scene));
    byPage.set(page, list);
  }
  for (const list of byPage.values()) list.sort((a, b) => a - b);
  return byPage;
}

/** A fraction as a percentage, to a ten-thousandth of a percent (far below a pixel). */
function percent(fraction: number): number {
  return Math.round(fraction * 1_000_000) / 10_000;
}

/** Position of a run on its sheet in percent; the baseline sits 0.8 em below the run's top. */
export function runPosition(item: Pick<PageItem, 'x' | 'y'>): { left: string; top: string } {
  const left = percent(item.x / PAGE_LAYOUT.pageWidth);
  const top = percent((PAGE_LAYOUT.pageHeight - item.y) / PAGE_LAYOUT.pageHeight);
  return { left: `${left}%`, top: `calc(${top}% - 0.8em)` };
}

export function runFont(style: ItemStyle): { fontWeight?: number; fontStyle?: 'italic' } {
  switch (style) {
    case 'bold':
      return { fontWeight: 700 };
    case 'italic':
      return { fontStyle: 'italic' };
    case 'boldItalic':
      return { fontWeight: 700, fontStyle: 'italic' };
    default:
      return {};
  }
}

/**
 * Index of the run to show for `target`, given the source lines of the candidate runs in
 * document order: the run with the greatest line not after the target (the first of equals),
 * or, when every run lies after it, the run with the smallest line; -1 when there are none.
 */
export function openAtRunIndex(lines: readonly number[], target: number): number {
  let before = -1;
  let earliest = -1;
  for (let i = 0; i < lines.length; i += 1) {
    const line = lines[i];
    if (line <= target && (before < 0 || line > lines[before])) before = i;
    if (earliest < 0 || line < lines[earliest]) earliest = i;
  }
  return before >= 0 ? before : earliest;
}
