// The view a sheet's long lists are windowed against: the row height measured once from a probe
// row, the scrolling element around the sheet, and the lists told whenever the view moves or
// changes size. Each list keeps only the rows near the view as elements (see rowWindow.ts).
import {
  createContext,
  useCallback,
  useContext,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type FocusEvent,
  type RefObject,
} from 'react';
import { flushSync } from 'react-dom';
import { covers, NO_ROWS, rowSegments, rowsWithin, rowWindow, scrollingAncestor, type RowRange, type RowSegment } from './rowWindow';

export interface RowView {
  /** A row's height in pixels: null until measured, 0 where nothing is laid out. */
  rowHeight: number | null;
  /** The view's top (in the window's coordinates) and height. */
  view(): { top: number; height: number } | null;
  /** Calls `check` whenever the view scrolls or something in it changes size. */
  subscribe(check: () => void): () => void;
}

const RowViewContext = createContext<RowView | null>(null);
export const RowViewProvider = RowViewContext.Provider;

/**
 * The view for the lists inside `root` (null while not on the page), whose rows are as high as the
 * element `probe`.
 */
export function useRowView(root: HTMLElement | null, probe: RefObject<HTMLElement | null>): RowView {
  const [rowHeight, setRowHeight] = useState<number | null>(null);
  const scroller = useRef<Element | null>(null);
  const checks = useRef(new Set<() => void>());
  useLayoutEffect(() => {
    const element = root;
    if (!element) return undefined;
    const scrolling = scrollingAncestor(element);
    scroller.current = scrolling;
    setRowHeight(probe.current?.getBoundingClientRect().height ?? 0);
    const notify = () => checks.current.forEach((check) => check());
    // The document's scrolling element reports its scrolls on the window.
    const target = scrolling === document.scrollingElement ? window : scrolling;
    target.addEventListener('scroll', notify, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(notify);
    observer?.observe(scrolling);
    observer?.observe(element);
    return () => {
      target.removeEventListener('scroll', notify);
      observer?.disconnect();
    };
  }, [root, probe]);
  return useMemo<RowView>(
    () => ({
      rowHeight,
      view() {
        const scrolling = scroller.current;
        if (!scrolling) return null;
        if (scrolling === document.scrollingElement) return { top: 0, height: window.innerHeight };
        const box = scrolling.getBoundingClientRect();
        return { top: box.top, height: box.height };
      },
      subscribe(check) {
        checks.current.add(check);
        return () => checks.current.delete(check);
      },
    }),
    [rowHeight],
  );
}

export interface RowWindow {
  segments: RowSegment[];
  rowHeight: number;
  onFocus(event: FocusEvent<HTMLElement>): void;
  onBlur(event: FocusEvent<HTMLElement>): void;
}

/** The row of a list element carrying `data-row`, around `target`. */
function rowOf(target: EventTarget | null): number | null {
  const row = target instanceof Element ? target.closest<HTMLElement>('[data-row]') : null;
  return row ? Number(row.dataset.row) : null;
}

/**
 * Which of `count` rows of the list element `list` to draw: those near the sheet's view, and the
 * row holding the focus wherever the view goes, so Tab goes on from it. Outside a sheet that
 * provides a view, every row.
 */
export function useRowWindow(list: RefObject<HTMLElement | null>, count: number): RowWindow {
  const rowView = useContext(RowViewContext);
  const [range, setRange] = useState<RowRange>(NO_ROWS);
  const [focused, setFocused] = useState<number | null>(null);
  const rowHeight = rowView?.rowHeight ?? null;
  const drawn = useRef(range);
  drawn.current = range;
  /** Asks for the rows the view needs; `now` draws them before the next frame when some in view are missing. */
  const check = useCallback(
    (now: boolean) => {
      const element = list.current;
      const view = rowView?.view();
      if (!element || !view || rowHeight === null) return;
      const before = drawn.current;
      // The box around the list first: a card far from the view may be skipped by the engine's lazy
      // rendering, and reading the list's own place would lay it out, for every card on each scroll.
      const around = element.parentElement?.getBoundingClientRect();
      const far = around && rowHeight > 0 && (around.bottom < view.top - 2 * view.height || around.top > view.top + 3 * view.height);
      const listTop = far ? 0 : element.getBoundingClientRect().top - view.top;
      const next = far ? NO_ROWS : rowWindow(before, listTop, view.height, rowHeight, count);
      if (next === before || (far && before.last < before.first)) return;
      if (next === before) return;
      drawn.current = next;
      const showing = far ? NO_ROWS : rowHeight > 0 ? rowsWithin(listTop, 0, view.height, rowHeight, count) : next;
      if (now && !covers(before, showing)) flushSync(() => setRange(next));
      else setRange(next);
    },
    [list, rowView, rowHeight, count],
  );
  // Before the first paint: the sheet's lists stand at their full height once the row is measured,
  // so each list's place no longer depends on what the others draw.
  useLayoutEffect(() => {
    check(false);
    return rowView?.subscribe(() => check(true));
  }, [check, rowView]);
  const onFocus = useCallback((event: FocusEvent<HTMLElement>) => setFocused(rowOf(event.target)), []);
  const onBlur = useCallback((event: FocusEvent<HTMLElement>) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocused(null);
  }, []);
  const segments = !rowView
    ? rowSegments(count, { first: 0, last: count - 1 }, null, false)
    : rowHeight === null
      ? []
      : rowSegments(count, range, focused, rowHeight > 0);
  return { segments, rowHeight: rowHeight ?? 0, onFocus, onBlur };
}
