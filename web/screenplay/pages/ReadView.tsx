import { Fragment, memo, useCallback, useLayoutEffect, useMemo, useRef, type MouseEvent, type Ref } from 'react';
import '../../fonts/courier-prime.css';
import { groupScriptBlocks } from '../document';
import type { ScriptToken } from '../types';
import { highlightColorIndex } from './highlight';
import { paginate } from './paginate';
import type { LayoutPage, PageItem, PageLayout } from './pageTypes';
import './readView.css';
import { openAtRunIndex, READ_EMPTY_TEXT, runFont, runPosition, scenesByPage } from './readViewModel';

export interface OpenAtRequest {
  line: number;
  /** A new key makes a new request, even for the same line. */
  key: string | number;
}

export interface ReadViewProps {
  tokens: readonly ScriptToken[];
  active: boolean;
  isParsing?: boolean;
  bodyRef?: Ref<HTMLDivElement>;
  theme: string;
  onRunSelect?: (target: { line: number }) => void;
  openAt?: OpenAtRequest | null;
  /** Selected reading-part ids, in the order they were chosen. */
  highlightParts?: readonly string[];
}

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
  const colour = parts.length > 0 ? highlightColorIndex(item.parts, parts) : null;
  return (
    <span
      className="writer-read__run"
      data-line={item.line}
      data-kind={item.kind}
      data-highlighted={colour === null ? undefined : ''}
      data-highlight-colour={colour === null ? undefined : colour + 1}
      style={{ ...runPosition(item), ...runFont(item.style) }}
    >
      {item.text}
    </span>
  );
}

const Sheet = memo(function Sheet({ page, parts }: { page: LayoutPage; parts: readonly string[] }) {
  return (
    <section className="writer-read__sheet" aria-label={page.kind === 'title' ? 'Title page' : `Page ${page.number}`}>
      {page.items.map((item, index) => (
        <Run key={index} item={item} parts={parts} />
      ))}
    </section>
  );
});

/** The script as printed pages: sheets of positioned lines, clickable back into the editor. */
export const ReadView = memo(function ReadView({
  tokens,
  active,
  isParsing = false,
  bodyRef,
  theme,
  onRunSelect,
  openAt,
  highlightParts,
}: ReadViewProps) {
  // Laid out only while showing, and only for a token list it has not laid out yet.
  const laidOut = useRef<{ tokens: readonly ScriptToken[]; layout: PageLayout } | null>(null);
  if (active && laidOut.current?.tokens !== tokens) {
    laidOut.current = { tokens, layout: paginate(groupScriptBlocks(tokens)) };
  }
  const layout = laidOut.current?.layout ?? null;
  const parts = useStableParts(highlightParts);
  const markers = useMemo(() => (layout ? scenesByPage(layout) : new Map<number, number[]>()), [layout]);

  const body = useRef<HTMLDivElement | null>(null);
  const setBody = useCallback(
    (element: HTMLDivElement | null) => {
      body.current = element;
      assignRef(bodyRef, element);
    },
    [bodyRef],
  );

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

  const handledKey = useRef<string | number | undefined>(undefined);
  useLayoutEffect(() => {
    if (!active || !layout || isParsing || !openAt || openAt.key === handledKey.current) return;
    handledKey.current = openAt.key;
    const runs = Array.from(
      body.current?.querySelectorAll<HTMLElement>('.writer-read__run[data-line]:not([data-kind="more"])') ?? [],
    );
    const index = openAtRunIndex(
      runs.map((run) => Number(run.dataset.line)),
      openAt.line,
    );
    if (index >= 0) runs[index].scrollIntoView({ block: 'center' });
  }, [active, layout, isParsing, openAt]);

  const pages = layout?.pages ?? [];
  return (
    <section
      className="writer-read writer-fountain-theme"
      data-theme={theme}
      aria-label="Read"
      aria-busy={isParsing}
    >
      <div
        className="writer-read__body"
        ref={setBody}
        data-jump={onRunSelect ? '' : undefined}
        onClick={handleClick}
      >
        {pages.length === 0 ? (
          <p className="writer-pane__empty">{READ_EMPTY_TEXT}</p>
        ) : (
          pages.map((page) => (
            <Fragment key={page.kind === 'title' ? 'title' : page.number}>
              {page.kind === 'body' &&
                (markers.get(page.number ?? 0) ?? []).map((scene) => (
                  <div key={scene} className="writer-read__marker" data-scene-no={scene} />
                ))}
              <Sheet page={page} parts={parts} />
            </Fragment>
          ))
        )}
      </div>
    </section>
  );
});
