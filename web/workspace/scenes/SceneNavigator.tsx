// The scenes rail: every scene heading as a button, with a button to copy that scene's text. A long
// list draws only the rows in and near the view (the others are room kept above and below), follows
// the active scene into view, and moves between scenes with the arrow, Page and Home/End keys.
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { flushSync } from 'react-dom';
import type { SceneEntry } from '../../screenplay/previewTypes';
import { CheckIcon, CopyIcon, WarningIcon } from '../icons';
import { useLatest } from '../../shell/useLatest';
import { rowsPerPage, rowsToDraw, sameRows, topShowingRow, type ListView } from './sceneRows';
import type { CopyStatus } from './useCopyStatus';

export interface SceneNavigatorProps {
  scenes: readonly SceneEntry[];
  activeSceneNo: number | null;
  copyStatus: CopyStatus | null;
  onSceneSelect: (sceneNo: number) => void;
  onCopyScene: (scene: SceneEntry, index: number) => void;
}

/** A row's height before one is measured: the rows' usual height in the window. */
const ROW_HEIGHT_GUESS = 30;

function copyButtonText(scene: SceneEntry, status: CopyStatus['status'] | null) {
  if (status === 'copied') return { label: `Copied scene ${scene.sceneNo}`, title: 'Copied', icon: <CheckIcon className="writer-icon--ok" /> };
  if (status === 'error') return { label: `Could not copy scene ${scene.sceneNo}`, title: 'Copy failed', icon: <WarningIcon className="writer-icon--warn" /> };
  return { label: `Copy scene ${scene.sceneNo}: ${scene.heading}`, title: 'Copy scene', icon: <CopyIcon /> };
}

/** Where the list shows inside the rail that scrolls it. */
function listView(rail: HTMLElement, list: HTMLElement): ListView {
  return { top: rail.scrollTop - list.offsetTop, height: rail.clientHeight };
}

function keyTarget(key: string, index: number, count: number, page: number): number | null {
  switch (key) {
    case 'ArrowDown':
      return Math.min(count - 1, index + 1);
    case 'ArrowUp':
      return Math.max(0, index - 1);
    case 'PageDown':
      return Math.min(count - 1, index + page);
    case 'PageUp':
      return Math.max(0, index - page);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

// Redrawn only when its scenes, the active one, a copy status or the rows in view change, not on
// every keystroke.
export const SceneNavigator = memo(function SceneNavigator({
  scenes,
  activeSceneNo,
  copyStatus,
  onSceneSelect,
  onCopyScene,
}: SceneNavigatorProps) {
  const rail = useRef<HTMLElement | null>(null);
  const list = useRef<HTMLOListElement | null>(null);
  const [view, setView] = useState<ListView>({ top: 0, height: 0 });
  const [rowHeight, setRowHeight] = useState(ROW_HEIGHT_GUESS);
  const count = scenes.length;
  const rows = rowsToDraw(count, view, rowHeight);
  const latest = useLatest({ count, rowHeight, rows });

  /** Takes the view as it is now; draws at once when `now` and other rows come into it. */
  const follow = useCallback((now: boolean) => {
    const element = rail.current;
    const ol = list.current;
    if (!element || !ol) return;
    const next = listView(element, ol);
    const { count: total, rowHeight: height, rows: drawn } = latest.current;
    if (sameRows(rowsToDraw(total, next, height), drawn)) return;
    if (now) flushSync(() => setView(next));
    else setView(next);
  }, []);

  // Rows are measured once drawn, and the view whenever the rail changes size, both as the frame is
  // laid out: measured while committing, the whole page (an editor holding a long script beside)
  // would be laid out then, and again for the frame.
  useEffect(() => {
    const measure = () => {
      const measured = list.current?.querySelector('li')?.getBoundingClientRect().height ?? 0;
      if (measured > 0 && Math.abs(measured - rowHeight) > 0.5) setRowHeight(measured);
    };
    if (typeof requestAnimationFrame === 'undefined') return measure();
    const frame = requestAnimationFrame(measure);
    return () => cancelAnimationFrame(frame);
  });
  useLayoutEffect(() => {
    const element = rail.current;
    if (!element) return undefined;
    const remeasure = () => {
      const ol = list.current;
      if (ol) setView(listView(element, ol));
    };
    // The observer tells the size once it is laid out, the first time too.
    if (typeof ResizeObserver === 'undefined') return remeasure();
    const observer = new ResizeObserver(remeasure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  useEffect(() => {
    const element = rail.current;
    if (!element) return undefined;
    const onScroll = () => follow(true);
    element.addEventListener('scroll', onScroll, { passive: true });
    return () => element.removeEventListener('scroll', onScroll);
  }, [follow]);

  /** Scrolls row `index` into view when it is not, and draws it (at once when `now`). */
  const showRow = useCallback(
    (index: number, now: boolean) => {
      const element = rail.current;
      const ol = list.current;
      if (!element || !ol) return;
      const top = topShowingRow(index, listView(element, ol), latest.current.rowHeight);
      if (top === null) return;
      element.scrollTop = top + ol.offsetTop;
      follow(now);
    },
    [follow],
  );

  // The active scene is brought into view whenever it changes (and when the list opens).
  const activeIndex = activeSceneNo === null ? -1 : scenes.findIndex((scene) => scene.sceneNo === activeSceneNo);
  useLayoutEffect(() => {
    if (activeIndex >= 0) showRow(activeIndex, false);
  }, [activeIndex, showRow]);

  const onKeyDown = (event: KeyboardEvent<HTMLOListElement>) => {
    const button = (event.target as HTMLElement).closest<HTMLElement>('.writer-scenes__scene');
    const index = Number(button?.closest('li')?.dataset.index ?? NaN);
    if (!button || !Number.isInteger(index)) return;
    const element = rail.current;
    const page = element && list.current ? rowsPerPage(listView(element, list.current), rowHeight) : 1;
    const target = keyTarget(event.key, index, count, page);
    if (target === null) return;
    event.preventDefault();
    showRow(target, true);
    list.current?.querySelector<HTMLElement>(`li[data-index="${target}"] .writer-scenes__scene`)?.focus();
  };

  const drawnScenes = scenes.slice(rows.start, rows.end);
  return (
    <nav aria-label="Scenes" className="writer-rail writer-scenes" ref={rail}>
      <ol
        ref={list}
        className="writer-scenes__list"
        style={{ paddingTop: rows.start * rowHeight, paddingBottom: (count - rows.end) * rowHeight }}
        onKeyDown={onKeyDown}
      >
        {drawnScenes.map((scene, offset) => {
          const index = rows.start + offset;
          const active = scene.sceneNo === activeSceneNo;
          const status = copyStatus?.sceneNo === scene.sceneNo ? copyStatus.status : null;
          const copy = copyButtonText(scene, status);
          return (
            <li
              key={`${scene.sceneNo}:${scene.heading}:${index}`}
              className="writer-scenes__row"
              data-index={index}
              aria-posinset={index + 1}
              aria-setsize={count}
            >
              <button
                type="button"
                className={`writer-scenes__scene${active ? ' writer-scenes__scene--active' : ''}`}
                aria-current={active ? 'true' : undefined}
                onClick={() => onSceneSelect(scene.sceneNo)}
              >
                <span className="writer-scenes__number">{scene.sceneNo}</span>
                <span className="writer-scenes__heading">{scene.heading}</span>
              </button>
              <button
                type="button"
                className="writer-scenes__copy"
                aria-label={copy.label}
                title={copy.title}
                onClick={() => onCopyScene(scene, index)}
              >
                {copy.icon}
              </button>
            </li>
          );
        })}
      </ol>
    </nav>
  );
});
