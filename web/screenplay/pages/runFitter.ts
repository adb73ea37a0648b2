// Keeps Read's lines inside their cells, as the PDF keeps them. The engine rounds the screenplay
// face's advances to whole pixels (a 60-letter line on a sheet 816 pixels wide ran 24 pixels past
// its column) and some fallback faces are wider than the page's cells (Thai, Ethiopic).
//
// A plain line (printable ASCII, all in the screenplay face, one advance for every letter) is
// never measured: a hidden probe line of each style is, and one scale per style, set on the body,
// narrows every plain line of that style by style rules alone. Only the other lines are watched,
// and each report reads every width it needs before it writes any scale, so the engine lays the
// sheets out once per report, not once per line.

import type { ItemStyle } from './pageTypes';
import { fitScale } from './readViewModel';

/** Letters of each probe line: a full action line's, so the probe rounds as a plain line does. */
export const PROBE_LETTERS = 60;
export const PROBE_TEXT = 'M'.repeat(PROBE_LETTERS);
export const PROBE_STYLES: readonly ItemStyle[] = ['regular', 'bold', 'italic', 'boldItalic'];

/** The body's property holding the transform of plain lines of `style`. */
export function plainFitProperty(style: ItemStyle): string {
  return `--writer-read-fit-${style}`;
}

interface Fitted {
  element: HTMLElement;
  natural: number;
  cells: number;
  holder: Element;
}

function transformOf(scale: number | null): string {
  return scale === null ? 'none' : `scaleX(${scale})`;
}

/** Applies one report: every holder's width read first, then every scale written. */
export function fitReported(entries: readonly ResizeObserverEntry[]): void {
  const holderWidths = new Map<Element, number>();
  const fitted: Fitted[] = [];
  for (const entry of entries) {
    const element = entry.target as HTMLElement;
    const holder = element.parentElement;
    if (!holder) continue;
    if (!holderWidths.has(holder)) holderWidths.set(holder, holder.getBoundingClientRect().width);
    const cells = element.dataset.probe ? PROBE_LETTERS : Number(element.dataset.fit);
    fitted.push({ element, natural: entry.contentRect.width, cells, holder });
  }
  for (const { element, natural, cells, holder } of fitted) {
    const width = holderWidths.get(holder) ?? 0;
    const transform = transformOf(width > 0 && cells > 0 ? fitScale(natural, cells, width) : null);
    const probe = element.dataset.probe as ItemStyle | undefined;
    if (probe) {
      const body = element.closest<HTMLElement>('.writer-read__body');
      const property = plainFitProperty(probe);
      if (body && body.style.getPropertyValue(property) !== transform) body.style.setProperty(property, transform);
    } else if (transform === 'none') {
      if (element.style.transform !== '') element.style.removeProperty('transform');
    } else if (element.style.transform !== transform) {
      element.style.setProperty('transform', transform);
    }
  }
}

let watcher: ResizeObserver | null | undefined;

/** The one watcher of Read's drawn, measured lines and probes; null where the engine has none. */
export function runFitter(): ResizeObserver | null {
  if (watcher === undefined) watcher = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(fitReported);
  return watcher;
}
