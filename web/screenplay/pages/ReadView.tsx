import {
  Fragment,
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type MouseEvent,
  type Ref,
} from 'react';
import { flushSync } from 'react-dom';
import '../../fonts/courier-prime.css';
import '../../fonts/fallback.css';
import { readViewLayout } from '../scriptDerivation';
import { isTokenList, readLayoutSource, type ScriptTokens } from '../scriptDeriver';
import { highlightColorIndex } from './highlight';
import type { LayoutPage, PageItem, ReadPages } from './pageTypes';
import { PAGE_LAYOUT } from './layoutConstants';
import './readView.css';
import { cellCount, PLAIN, printedLetters } from './textLayout';
import {
  firstRunOfLine,
  itemDepth,
  keepUnchangedPages,
  openAtRun,
  rangeCovers,
  rangeHolds,
  READ_EMPTY_TEXT,
  runFont,
  runPosition,
  sheetBlocks,
  sheetMarks,
  sheetsAround,
  sheetsBelow,
  sheetsInView,
  type RunRef,
  type SheetGeometry,
  type SheetMarks,
  type SheetRange,
} from './readViewModel';
import { useLatest } from '../../shell/useLatest';
import { PROBE_STYLES, PROBE_TEXT, runFitter } from './runFitter';
import { setLineDrawer } from './readViewLines';

export interface OpenAtRequest {
  line: number;
  /** A new key makes a new request, even for the same line. */
  key: string | number;
}

export interface ReadViewProps {
  tokens: ScriptTokens;
  active: boolean;
  isParsing?: boolean;
  bodyRef?: Ref<HTMLDivElement>;
  theme: string;
  onRunSelect?: (target: { line: number }) => void;
  openAt?: OpenAtRequest | null;
  /** Selected reading-part ids, in the order they were chosen. */
  highlightParts?: readonly string[];
  /** Past `allUpTo` sheets, only the blocks of `size` sheets near the view are elements. */
  sheetBlock?: SheetBlockSize;
}

export interface SheetBlockSize {
  allUpTo: number;
  size: number;
}

/** A 300-page script's sheets all stand on the page; a longer one's in blocks of 50 near the view. */
export const SHEET_BLOCK: SheetBlockSize = { allUpTo: 300, size: 50 };

const NO_PARTS: readonly string[] = [];

function sameParts(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((id, index) => id === b[index]);
}

/** Keeps the previous selection array while its contents stay the same, so sheets need not redraw. */
function useStableParts(parts: readonly string[] | undefined): readonly string[] {
  const kept = useRef<readonly string[]>(NO_PARTS);
  const next = parts ?? NO_PARTS;
  if (!sameParts(kept.current, next)) kept.current = next;
  return kept.current;
}

function assignRef<T>(ref: Ref<T> | undefined, value: T | null): void {
  if (typeof ref === 'function') ref(value);
  else if (ref) (ref as { current: T | null }).current = value;
}

function Run({ item, parts }: { item: PageItem; parts: readonly string[] }) {
  // A plain line is narrowed by its style's rule; any other is measured (see runFitter).
  const plain = PLAIN.test(item.text);
  const colour = parts.length > 0 ? highlightColorIndex(item.parts, parts) : null;
  return (
    <span
      className="writer-read__run"
      data-line={item.line}
      data-kind={item.kind}
      dir={item.rightToLeft ? 'rtl' : undefined}
      data-highlighted={colour === null ? undefined : ''}
      data-highlight-colour={colour === null ? undefined : colour + 1}
      data-plain={plain ? item.style : undefined}
      data-fit={plain ? undefined : cellCount(item.text)}
      style={{ ...runPosition(item), ...runFont(item.style) }}
    >
      {printedLetters(item.text)}
    </span>
  );
}

const Sheet = memo(function Sheet({
  page,
  index,
  parts,
  drawn,
}: {
  page: LayoutPage;
  index: number;
  parts: readonly string[];
  drawn: boolean;
}) {
  const sheet = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    const fitter = runFitter();
    if (!drawn || !sheet.current || !fitter) return undefined;
    const runs = Array.from(sheet.current.querySelectorAll<HTMLElement>('.writer-read__run[data-fit]'));
    for (const run of runs) fitter.observe(run);
    return () => {
      for (const run of runs) fitter.unobserve(run);
    };
  }, [page, drawn]);
  return (
    <section
      ref={sheet}
      className="writer-read__sheet"
      data-sheet={index}
      aria-label={page.kind === 'title' ? 'Title page' : `Page ${page.number}`}
    >
      {drawn ? page.items.map((item, index) => <Run key={index} item={item} parts={parts} />) : null}
    </section>
  );
});

/** Hidden lines of the screenplay face, one per style, whose width sets the plain lines' scales. */
function FaceProbes() {
  const holder = useRef<HTMLDivElement | null>(null);
  useLayoutEffect(() => {
    const fitter = runFitter();
    const probes = holder.current ? Array.from(holder.current.children) : [];
    if (!fitter) return undefined;
    for (const probe of probes) fitter.observe(probe);
    return () => {
      for (const probe of probes) fitter.unobserve(probe);
    };
  }, []);
  return (
    <div ref={holder} className="writer-read__probes" aria-hidden="true">
      {PROBE_STYLES.map((style) => (
        <span key={style} className="writer-read__probe" data-probe={style} style={runFont(style)}>
          {PROBE_TEXT}
        </span>
      ))}
    </div>
  );
}

export { drawReadViewLine } from './readViewLines';

/** The sheet of page `index`, when it is on the page. */
function sheetElement(body: HTMLElement, index: number): HTMLElement | null {
  return body.querySelector<HTMLElement>(`:scope > .writer-read__sheet[data-sheet="${index}"]`);
}

/**
 * Where the sheets stand, read from the first two on the page (the first sheet's top counted back
 * from them); null while they have no size (not laid out).
 */
function measureSheets(body: HTMLElement): SheetGeometry | null {
  const [first, second] = Array.from(body.querySelectorAll<HTMLElement>(':scope > .writer-read__sheet'));
  if (!first) return null;
  const bodyTop = body.getBoundingClientRect().top - body.scrollTop;
  const box = first.getBoundingClientRect();
  if (box.height <= 0) return null;
  const index = Number(first.dataset.sheet);
  const stride =
    second && Number(second.dataset.sheet) === index + 1
      ? second.getBoundingClientRect().top - box.top
      : box.height + parseFloat(getComputedStyle(first).marginBottom || '0');
  return stride > 0 ? { top: box.top - bodyTop - index * stride, stride } : null;
}

/** Stands for sheets `first` to `last` off the page: their height and the space below each. */
function SheetGap({ first, last }: { first: number; last: number }) {
  const sheets = last - first + 1;
  const style = { '--sheets': sheets, aspectRatio: `${PAGE_LAYOUT.pageWidth} / ${PAGE_LAYOUT.pageHeight * sheets}` } as CSSProperties;
  return <div className="writer-read__gap" aria-hidden="true" style={style} />;
}

const sameRange = (a: SheetRange, b: SheetRange) => a.first === b.first && a.last === b.last;

/**
 * The script as printed pages: sheets of positioned lines, clickable back into the editor. Every
 * page has its sheet, of its printed size, but only the sheets in and near the view are drawn.
 */
export const ReadView = memo(function ReadView({
  tokens,
  active,
  isParsing = false,
  bodyRef,
  theme,
  onRunSelect,
  openAt,
  highlightParts,
  sheetBlock = SHEET_BLOCK,
}: ReadViewProps) {
  const [drawn, setDrawn] = useState<SheetRange>(() => sheetsInView(null, 0, 0, Number.MAX_SAFE_INTEGER));
  // The range last drawn, and the one last asked for (which may still be waiting to be drawn).
  const drawnNow = useLatest(drawn);
  // Laid out only while showing, and only for a token list it has not laid out yet; drawn pages
  // that read as before are kept, so their sheets need not redraw.
  // The sheets' marks come with the pages: from the worker, worked out there, so the page only reads them.
  const laidOut = useRef<{ tokens: ScriptTokens; layout: ReadPages; marks: SheetMarks } | null>(null);
  const wanted = active && laidOut.current?.tokens !== tokens;
  // Tokens from the script worker are laid out there; the last pages show until the new ones land.
  const layoutSource = wanted ? readLayoutSource(tokens) : undefined;
  if (wanted && isTokenList(tokens)) {
    const layout = readViewLayout(tokens);
    const next = { pages: layout.pages, pageCount: layout.pageCount };
    laidOut.current = { tokens, layout: keepUnchangedPages(laidOut.current?.layout ?? null, next, drawnNow.current), marks: sheetMarks(layout) };
  }
  const [, setLanded] = useState(0);
  useEffect(() => {
    if (!layoutSource) return undefined;
    return layoutSource((next, marks) => {
      laidOut.current = { tokens, layout: keepUnchangedPages(laidOut.current?.layout ?? null, next, drawnNow.current), marks };
      setLanded((count) => count + 1);
    });
  }, [layoutSource, tokens]);
  const layingOut = layoutSource !== undefined;
  const layout = laidOut.current?.layout ?? null;
  const pageCount = layout?.pages.length ?? 0;
  const pages = layout?.pages ?? [];
  // Only a script with no text says so; one whose pages are still coming shows nothing but busy.
  const pagesOfTheseTokens = laidOut.current?.tokens === tokens;
  const noText =
    !isParsing && !layingOut && (pagesOfTheseTokens ? pageCount === 0 : isTokenList(tokens) && tokens.length === 0);
  const parts = useStableParts(highlightParts);
  const markers = laidOut.current?.marks.scenes;
  const language = laidOut.current?.marks.language;

  const body = useRef<HTMLDivElement | null>(null);
  const geometry = useRef<SheetGeometry | null>(null);
  const asked = useRef(drawn);
  const latest = useLatest({ layout, pageCount });

  /** Draws `range`, at once when `now` so the next frame shows it. */
  const draw = useCallback((range: SheetRange, now: boolean) => {
    if (sameRange(range, asked.current) && (!now || sameRange(range, drawnNow.current))) return;
    asked.current = range;
    if (now) flushSync(() => setDrawn(range));
    else setDrawn(range);
  }, []);

  // Sheets coming into view are drawn before the frame that shows them; those only near it may wait.
  const drawView = useCallback(
    (scrolling: boolean) => {
      const element = body.current;
      if (!element) return;
      const { scrollTop, clientHeight } = element;
      const count = latest.current.pageCount;
      const near = sheetsInView(geometry.current, scrollTop, clientHeight, count);
      const showing = sheetsInView(geometry.current, scrollTop, clientHeight, count, 0);
      draw(near, scrolling && !rangeCovers(drawnNow.current, showing));
    },
    [draw],
  );

  const drawLine = useCallback(
    (line: number) => {
      const element = body.current;
      const pages = latest.current.layout?.pages;
      if (!element || !pages) return;
      const run = firstRunOfLine(pages, line);
      if (!run) return;
      const depth = itemDepth(pages[run.page].items[run.item]);
      const needed = sheetsBelow(geometry.current, run.page, depth, element.clientHeight, pages.length);
      if (!rangeCovers(drawnNow.current, needed)) draw(needed, true);
    },
    [draw],
  );

  const setBody = useCallback(
    (element: HTMLDivElement | null) => {
      if (body.current) setLineDrawer(body.current, null);
      body.current = element;
      if (element) setLineDrawer(element, drawLine);
      assignRef(bodyRef, element);
    },
    [bodyRef, drawLine],
  );

  // Sheets keep their size whatever they hold: measure them again only when the body's size or the
  // number of pages changes, and draw what the view then shows. The first measure of a new sheet
  // list waits for the engine's own layout of it (the observer's first report) and its drawing for
  // the next task, so the sheets' first styling and their lines are two short blocks, not one long.
  const [placed, setPlaced] = useState(false);
  useLayoutEffect(() => {
    const element = body.current;
    if (!element) return undefined;
    const remeasure = () => {
      geometry.current = measureSheets(element);
      drawView(false);
    };
    if (typeof ResizeObserver === 'undefined') {
      remeasure();
      return undefined;
    }
    if (geometry.current) remeasure();
    let later: ReturnType<typeof setTimeout> | undefined;
    const observer = new ResizeObserver(() => {
      if (geometry.current) {
        remeasure();
        return;
      }
      geometry.current = measureSheets(element);
      if (!geometry.current || later !== undefined) return;
      later = setTimeout(() => {
        setPlaced(true);
        drawView(false);
      }, 0);
    });
    observer.observe(element);
    return () => {
      observer.disconnect();
      clearTimeout(later);
    };
  }, [pageCount, drawView]);
  // Until the sheets are placed (where the engine can place them), they are laid out unseen.
  const settling = !placed && pageCount > 0 && typeof ResizeObserver !== 'undefined';

  useEffect(() => {
    const element = body.current;
    if (!element) return undefined;
    const onScroll = () => drawView(true);
    element.addEventListener('scroll', onScroll, { passive: true });
    return () => element.removeEventListener('scroll', onScroll);
  }, [drawView]);

  const handleClick = useCallback(
    (event: MouseEvent<HTMLDivElement>) => {
      if (!onRunSelect) return;
      // A click that ends a text selection is the writer copying, not jumping.
      const selection = window.getSelection();
      if (selection && selection.toString() !== '') return;
      const target = event.target instanceof Element ? event.target : null;
      const run = target?.closest('.writer-read__run[data-line]');
      if (!run || !event.currentTarget.contains(run)) return;
      const line = Number(run.getAttribute('data-line'));
      if (Number.isInteger(line)) onRunSelect({ line });
    },
    [onRunSelect],
  );

  // An open request whose run is not drawn yet draws its sheets first and is shown once they are.
  const handledKey = useRef<string | number | undefined>(undefined);
  const pendingRun = useRef<{ run: RunRef; layout: ReadPages } | null>(null);
  useLayoutEffect(() => {
    const waiting = isParsing || layingOut || settling;
    if (!active || !layout || waiting || !openAt || openAt.key === handledKey.current) return;
    handledKey.current = openAt.key;
    const run = openAtRun(layout.pages, openAt.line);
    if (!run) return;
    pendingRun.current = { run, layout };
    const around = sheetsAround(geometry.current, run.page, body.current?.clientHeight ?? 0, layout.pages.length);
    if (!rangeCovers(drawnNow.current, around)) draw(around, false);
  }, [active, layout, isParsing, layingOut, settling, openAt, draw]);
  useLayoutEffect(() => {
    const pending = pendingRun.current;
    const element = body.current;
    if (pending && pending.layout !== layout) pendingRun.current = null;
    if (!pending || pending.layout !== layout || !element || !rangeHolds(drawn, pending.run.page)) return;
    pendingRun.current = null;
    const { run } = pending;
    const target = sheetElement(element, run.page)?.children[run.item];
    target?.scrollIntoView({ block: 'center' });
  });

  return (
    <section
      className="writer-read writer-fountain-theme"
      data-theme={theme}
      aria-label="Read"
      aria-busy={isParsing || layingOut || settling}
    >
      <div
        className="writer-read__body"
        ref={setBody}
        data-settling={settling ? '' : undefined}
        lang={language}
        data-jump={onRunSelect ? '' : undefined}
        onClick={handleClick}
      >
        {pages.length > 0 ? <FaceProbes /> : null}
        {pages.length === 0
          ? noText
            ? <p className="writer-pane__empty">{READ_EMPTY_TEXT}</p>
            : null
          : // One flat list, so a page's sheet keeps its element when the blocks around it change.
            sheetBlocks(pages.length, drawn, sheetBlock.allUpTo, sheetBlock.size).flatMap((block) =>
              block.kind === 'gap' ? (
                <SheetGap key={`gap-${block.first}`} first={block.first} last={block.last} />
              ) : (
                pages.slice(block.first, block.last + 1).map((page, offset) => {
                  const index = block.first + offset;
                  // Lines wait for the sheets' place: drawn into unplaced sheets they would only be
                  // styled and laid out twice, in the one long block the first showing is.
                  const showing = !settling && rangeHolds(drawn, index);
                  return (
                    <Fragment key={page.kind === 'title' ? 'title' : page.number}>
                      {page.kind === 'body' &&
                        (markers?.get(page.number ?? 0) ?? []).map((scene) => (
                          <div key={scene} className="writer-read__marker" data-scene-no={scene} />
                        ))}
                      <Sheet page={page} index={index} parts={showing ? parts : NO_PARTS} drawn={showing} />
                    </Fragment>
                  );
                })
              ),
            )}
      </div>
    </section>
  );
});
