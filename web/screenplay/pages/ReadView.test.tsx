import { act, cleanup, fireEvent, render, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { groupScriptBlocks } from '../scriptModel';
import { parseFountainDocument } from '../parse';
import { readViewLayout } from '../scriptDerivation';
import { WorkerDeriver, type HeldTokens, type ReadLayoutDone, type ShownScript } from '../scriptDeriver';
import type { ScriptToken } from '../tokenTypes';
import { inPlaceWorker } from '../testing/inPlaceWorker';
import { longScript } from '../testing/longScript';
import { seededRandom } from '../../shell/testing/seededRandom';
import { highlightColorIndex, partColorIndex } from './highlight';
import * as layoutModule from './paginate';
import type { PageLayout } from './pageTypes';
import { drawReadViewLine, ReadView } from './ReadView';
import { packPages, unpackPages } from './packedPages';
import {
  firstRunOfLine,
  keepUnchangedPages,
  openAtRun,
  openAtRunIndex,
  runPosition,
  sheetBlocks,
  sheetMarks,
  sheetsAround,
  sheetsBelow,
  sheetsInView,
} from './readViewModel';

vi.mock('./paginate', async (importOriginal) => {
  const real = await importOriginal<typeof import('./paginate')>();
  return { ...real, paginate: vi.fn(real.paginate) };
});

const SCRIPT = `Title: Night

INT. HALL - NIGHT

Mara waits.

MARA
Is he coming?

BEN
No.

===

EXT. YARD - DAY

Rain.

MARA AND BEN
Together.
`;

const tokens = parseFountainDocument(SCRIPT).tokens;
const scrolled: Element[] = [];

beforeEach(() => {
  vi.mocked(layoutModule.paginate).mockClear();
  scrolled.length = 0;
  Element.prototype.scrollIntoView = function scrollIntoView(this: Element) {
    scrolled.push(this);
  };
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('part colours', () => {
  it.each([
    ['not highlighted without parts', undefined, ['A'], null],
    ['not highlighted when none is selected', ['A'], [], null],
    ['the first chosen part is yellow', ['A'], ['A', 'B'], 0],
    ['the second chosen part is green', ['B'], ['A', 'B'], 1],
    ['choosing B first swaps them', ['B'], ['B', 'A'], 0],
    ['a line of both takes the earliest chosen', ['B', 'A'], ['A', 'B'], 0],
    ['a seventh part wraps to the first colour', ['G'], ['A', 'B', 'C', 'D', 'E', 'F', 'G'], 0],
    ['a part that is not chosen', ['Z'], ['A', 'B'], null],
  ])('%s', (_name, itemParts, selected, expected) => {
    expect(highlightColorIndex(itemParts, selected)).toBe(expected);
  });

  it('gives a part its position in the selection for swatches', () => {
    const selected = ['A', 'B', 'C', 'D', 'E', 'F', 'G'];
    expect(['A', 'B', 'G', 'X'].map((id) => partColorIndex(selected, id))).toEqual([0, 1, 0, -1]);
  });
});

describe('openAtRunIndex', () => {
  it.each([
    ['the run on the target line', [0, 2, 4], 2, 1],
    ['the nearest run before the target', [0, 2, 4], 3, 1],
    ['the first of several runs on that line', [0, 2, 2, 4], 3, 1],
    ['a target before every run goes to the smallest line', [5, 3, 8], 1, 1],
    ['after the last run', [0, 2, 4], 99, 2],
    ['no runs', [], 3, -1],
  ])('%s', (_name, lines, target, expected) => {
    expect(openAtRunIndex(lines, target)).toBe(expected);
  });
});

describe('open requests over laid-out pages', () => {
  const item = (line: number | undefined, kind: 'body' | 'more' | 'page_number' = 'body') => ({
    text: 'x',
    x: 0,
    y: 0,
    style: 'regular' as const,
    kind,
    line,
  });
  const pages = [
    { kind: 'title' as const, items: [item(undefined)] },
    { kind: 'body' as const, number: 1, items: [item(2), item(4), item(6, 'more')] },
    { kind: 'body' as const, number: 2, items: [item(undefined, 'page_number'), item(6), item(8)] },
  ];

  // The same pages as the worker sends them: packed, their runs read without making them.
  const shapes = { plain: pages, packed: unpackPages(packPages(pages)) };

  describe.each(Object.entries(shapes))('%s', (_shape, given) => {
    it.each([
      ['a run on its own page', 4, { page: 1, item: 1 }],
      ['a "(MORE)" is passed over for the run of the same line', 6, { page: 2, item: 1 }],
      ['before every run: the first', 0, { page: 1, item: 0 }],
      ['after every run: the last', 99, { page: 2, item: 2 }],
    ])('%s', (_name, target, expected) => {
      expect(openAtRun(given, target)).toEqual(expected);
    });

    it.each([
      ['the first run of a line, a "(MORE)" too', 6, { page: 1, item: 2 }],
      ['a line on a later page', 8, { page: 2, item: 2 }],
      ['a line no run has', 5, null],
    ])('the first run of a line: %s', (_name, line, expected) => {
      expect(firstRunOfLine(given, line)).toEqual(expected);
    });

    it('finds nothing on pages without lines', () => {
      expect(openAtRun([given[0]], 3)).toBeNull();
    });
  });

  // Pages whose lines do not rise from one page to the next: a speech carried over repeats its cue's
  // line at the top of the next page, and a speech split inside a line has that line on both.
  const carried = [
    { kind: 'body' as const, number: 1, items: [item(10), item(11), item(12), item(13, 'more')] },
    { kind: 'body' as const, number: 2, items: [item(11), item(13), item(12), item(14)] },
    { kind: 'body' as const, number: 3, items: [item(20), item(21)] },
  ];
  describe.each(Object.entries({ plain: carried, packed: unpackPages(packPages(carried)) }))('%s, lines out of order', (_shape, given) => {
    it.each([
      ['a line on the earlier page beats the cue repeated lower on the next', 12, { page: 0, item: 2 }],
      ['the cue line repeated: its first run', 11, { page: 0, item: 1 }],
      ['a line only the later page has, not its "(MORE)"', 13, { page: 1, item: 1 }],
      ['a line inside a page whose runs go down and up', 19, { page: 1, item: 3 }],
      ['between pages: the last run before', 15, { page: 1, item: 3 }],
    ])('%s', (_name, target, expected) => {
      expect(openAtRun(given, target)).toEqual(expected);
    });

    it('finds the first run of a line carried over, on its "(MORE)"', () => {
      expect(firstRunOfLine(given, 13)).toEqual({ page: 0, item: 3 });
      expect(firstRunOfLine(given, 21)).toEqual({ page: 2, item: 1 });
    });
  });

  it('lands where one list of every run would, for generated pages', () => {
    const random = seededRandom(39);
    for (let round = 0; round < 200; round += 1) {
      let line = Math.floor(random() * 5);
      const generated = Array.from({ length: 1 + Math.floor(random() * 6) }, (_, page) => ({
        kind: 'body' as const,
        number: page + 1,
        items: Array.from({ length: Math.floor(random() * 5) }, () => {
          line = Math.max(0, line + Math.floor(random() * 7) - 2);
          const kind = random() < 0.1 ? ('more' as const) : random() < 0.1 ? ('page_number' as const) : ('body' as const);
          return item(kind === 'page_number' ? undefined : line, kind);
        }),
      }));
      // The rule on one list: every landing run's line, in order, and where each stands.
      const places = generated.flatMap((page, pageIndex) =>
        page.items.flatMap((run, itemIndex) => (run.line === undefined || run.kind === 'more' ? [] : [{ line: run.line, at: { page: pageIndex, item: itemIndex } }])),
      );
      for (const target of [-1, 0, 3, 8, 15, 40]) {
        const index = openAtRunIndex(places.map((place) => place.line), target);
        const expected = index < 0 ? null : places[index].at;
        expect(openAtRun(generated, target), `round ${round}, target ${target}`).toEqual(expected);
        expect(openAtRun(unpackPages(packPages(generated)), target)).toEqual(expected);
      }
    }
  });
});

describe('sheets to draw', () => {
  const geometry = { top: 24, stride: 1000 };
  it.each([
    ['not yet measured: the first few', null, 0, 800, 50, { first: 0, last: 3 }],
    ['at the top: the view and two beyond', geometry, 0, 800, 50, { first: 0, last: 2 }],
    ['mid-script: two either side of the view', geometry, 10_500, 800, 50, { first: 8, last: 13 }],
    ['at the end: stops at the last sheet', geometry, 49_500, 800, 50, { first: 47, last: 49 }],
    ['a short script: every sheet', geometry, 0, 800, 2, { first: 0, last: 1 }],
  ])('%s', (_name, measured, scrollTop, height, count, expected) => {
    expect(sheetsInView(measured, scrollTop, height, count)).toEqual(expected);
  });

  it('draws around a far page just enough to show it at any place in the view', () => {
    const range = sheetsAround(geometry, 30, 1800, 50);
    expect(range).toEqual({ first: 28, last: 32 });
    const pageTop = 24 + 30 * 1000;
    for (const scrollTop of [pageTop, pageTop + 999 - 1800, pageTop - 1800 + 1]) {
      const showing = sheetsInView(geometry, scrollTop, 1800, 50, 0);
      expect(showing.first).toBeGreaterThanOrEqual(range.first);
      expect(showing.last).toBeLessThanOrEqual(range.last);
    }
  });
});

describe('sheets to draw for a line shown at the top', () => {
  const geometry = { top: 24, stride: 1000 };
  it.each([
    ['near the top of its sheet', 0.1, 800, { first: 30, last: 30 }],
    ['halfway down: the next sheet shows below', 0.5, 800, { first: 30, last: 31 }],
    ['a tall view near the foot', 0.95, 1800, { first: 30, last: 32 }],
  ])('%s', (_name, depth, height, expected) => {
    const range = sheetsBelow(geometry, 30, depth, height, 50);
    expect(range).toEqual(expected);
    // The view the writer pane scrolls to: the line a little below the view's top edge.
    const showing = sheetsInView(geometry, 24 + 30 * 1000 + depth * 1000 - 16, height, 50, 0);
    expect(showing).toEqual(range);
  });

  it('stops at the last sheet and draws a few below while the sheets are not measured', () => {
    expect(sheetsBelow(geometry, 49, 0.9, 1800, 50)).toEqual({ first: 49, last: 49 });
    expect(sheetsBelow(null, 10, 0.5, 800, 50)).toEqual({ first: 10, last: 13 });
  });
});

describe('sheets put on the page', () => {
  it.each([
    ['a short script: every sheet', 5, { first: 4, last: 4 }, [['sheets', 0, 4]]],
    ['none', 0, { first: 0, last: 3 }, []],
    ['a long one: the block in view, gaps on either side', 20, { first: 8, last: 9 }, [['gap', 0, 5], ['sheets', 6, 11], ['gap', 12, 19]]],
    ['a range across two blocks', 20, { first: 5, last: 6 }, [['sheets', 0, 11], ['gap', 12, 19]]],
    ['the last, short block', 20, { first: 19, last: 19 }, [['gap', 0, 17], ['sheets', 18, 19]]],
    ['nothing drawn: one gap', 20, { first: 1, last: 0 }, [['gap', 0, 19]]],
  ])('%s', (_name, count, range, expected) => {
    expect(sheetBlocks(count, range, 8, 6).map((block) => [block.kind, block.first, block.last])).toEqual(expected);
  });
});

describe('keeping pages across edits', () => {
  const layoutOf = (text: string): PageLayout =>
    layoutModule.paginate(groupScriptBlocks(parseFountainDocument(text).tokens));
  const script = longScript(6);
  const before = layoutOf(script);
  const lastPage = before.pages.length - 1;

  const all = { first: 0, last: Number.MAX_SAFE_INTEGER };

  it('keeps every drawn page an edit did not change and takes the changed ones', () => {
    // Same length, so no line moves and nothing reflows: only the last page reads differently.
    const edited = script.replace('FADE OUT.', 'FADE OFF.');
    const after = keepUnchangedPages(before, layoutOf(edited), all);
    expect(after.pages.slice(0, lastPage).every((page, index) => page === before.pages[index])).toBe(true);
    expect(after.pages[lastPage]).not.toBe(before.pages[lastPage]);
    expect(after.pages[lastPage].items.some((item) => item.text === 'FADE OFF.')).toBe(true);
  });

  it('reads only the drawn pages: the others are taken as they come', () => {
    const next = layoutOf(script);
    // A page that is not drawn is never read: one whose runs throw when read would fail the call.
    const unread = next.pages.map((page, index) =>
      index === 1 ? page : Object.defineProperty({ ...page }, 'items', { get: () => { throw new Error(`page ${index} read`); } }),
    );
    const after = keepUnchangedPages(before, { ...next, pages: unread }, { first: 1, last: 1 });
    expect(after.pages[1]).toBe(before.pages[1]);
    expect(after.pages.filter((page) => before.pages.includes(page))).toHaveLength(1);
    // A range past either layout's end reads nothing beyond it.
    expect(keepUnchangedPages(before, next, { first: lastPage, last: lastPage + 40 }).pages[lastPage]).toBe(before.pages[lastPage]);
  });

  it('takes every page whose lines moved, and new pages', () => {
    const longer = `${script.replace('FADE IN:\n', 'FADE IN:\n\nA door opens.\n')}\n${longScript(2)}`;
    const after = keepUnchangedPages(before, layoutOf(longer), all);
    expect(after.pages.length).toBeGreaterThan(before.pages.length);
    expect(after.pages[0]).toBe(before.pages[0]);
    expect(after.pages.slice(1).some((page, index) => page === before.pages[index + 1])).toBe(false);
  });
});

function runs(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>('.writer-read__run'));
}

describe('ReadView', () => {
  it('holds a right-to-left line by its right end, reading right to left, and prints a flag as its letters', () => {
    const script = 'שרה פותחת את הדלת ורואה שיש שלושה מכתבים על השולחן, ואחד מהם מ-John Smith משנת 1999.\n\nA flag 🇫🇷.\n';
    const { container } = render(<ReadView tokens={parseFountainDocument(script).tokens} active theme="paper" />);
    const [first, second, flag] = runs(container);
    for (const run of [first, second]) {
      expect(run.getAttribute('dir')).toBe('rtl');
      expect(run.style.left).toBe('');
      // The column's right edge, 540 of the page's 612 points.
      expect(run.style.right).toBe(`${Math.round((72 / 612) * 1_000_000) / 10_000}%`);
    }
    expect(second.textContent).toBe('מ-John Smith משנת 1999.');
    expect(flag.hasAttribute('dir')).toBe(false);
    expect(flag.textContent).toBe('A flag FR.');
  });

  it('shows the pages as sheets with markers, positioned runs and highlights', () => {
    const { container } = render(
      <ReadView tokens={tokens} active theme="paper" highlightParts={['BEN', 'MARA']} />,
    );
    const root = container.querySelector('section.writer-read')!;
    expect(root.getAttribute('data-theme')).toBe('paper');
    expect(root.getAttribute('aria-label')).toBe('Read');
    expect(root.getAttribute('aria-busy')).toBe('false');
    const body = root.querySelector('.writer-read__body')!;
    expect(body.hasAttribute('data-jump')).toBe(false);
    expect(
      Array.from(body.querySelectorAll(':scope > .writer-read__marker, :scope > .writer-read__sheet')).map((child) =>
        child.classList.contains('writer-read__marker')
          ? `marker ${child.getAttribute('data-scene-no')}`
          : child.getAttribute('aria-label'),
      ),
    ).toEqual(['Title page', 'marker 1', 'Page 1', 'marker 2', 'Page 2']);

    const heading = runs(container).find((run) => run.textContent === 'INT. HALL - NIGHT')!;
    expect(heading.dataset.line).toBe('2');
    expect(heading.dataset.kind).toBe('body');
    expect(heading.style.left).toBe(runPosition({ x: 108, y: 708 }).left);
    expect(heading.style.top).toBe(runPosition({ x: 108, y: 708 }).top);
    const colourOf = (text: string) => {
      const run = runs(container).find((candidate) => candidate.textContent === text)!;
      return run.hasAttribute('data-highlighted') ? run.dataset.highlightColour : 'none';
    };
    expect(['MARA', 'No.', 'MARA AND BEN', 'Rain.'].map(colourOf)).toEqual(['2', '1', '1', 'none']);
    const pageNumber = runs(container).find((run) => run.dataset.kind === 'page_number')!;
    expect(pageNumber.textContent).toBe('2.');
    expect(pageNumber.hasAttribute('data-line')).toBe(false);
  });

  describe('the empty sentence', () => {
    const emptySentence = (container: HTMLElement) => container.querySelector('.writer-pane__empty')?.textContent ?? null;
    const busy = (container: HTMLElement) => container.querySelector('.writer-read')?.getAttribute('aria-busy');
    const SENTENCE = 'Start typing to read your screenplay as pages.';

    /** Tokens held by a worker whose pages land only when the test says so. */
    function heldTokens(): { tokens: HeldTokens; land(layout: PageLayout): void } {
      let done: ReadLayoutDone | null = null;
      return {
        tokens: { readLayout: (laidOut) => ((done = laidOut), () => (done = null)) },
        land: (layout) => act(() => done?.(layout, sheetMarks(layout))),
      };
    }

    it.each([
      { case: 'a script with no text, shown', given: [] as ScriptToken[], active: true, isParsing: false, sentence: SENTENCE },
      { case: 'a script with no text, not shown yet', given: [], active: false, isParsing: false, sentence: SENTENCE },
      { case: 'a script with text, not laid out yet', given: tokens, active: false, isParsing: false, sentence: null },
      { case: 'no text yet while a new text is parsed', given: [], active: true, isParsing: true, sentence: null },
    ])('$case', ({ given, active, isParsing, sentence }) => {
      const { container } = render(<ReadView tokens={given} active={active} isParsing={isParsing} theme="dark" />);
      expect(emptySentence(container)).toBe(sentence);
    });

    it('is not shown while the worker lays out the pages of a script with text, only busy', () => {
      const held = heldTokens();
      const { container } = render(<ReadView tokens={held.tokens} active theme="dark" />);
      expect(busy(container)).toBe('true');
      expect(emptySentence(container)).toBeNull();
      held.land(readViewLayout(tokens));
      expect(emptySentence(container)).toBeNull();
      expect(runs(container).length).toBeGreaterThan(0);
    });

    it('is shown once the worker finds no pages, and not while the next text is laid out', () => {
      const empty = heldTokens();
      const { container, rerender } = render(<ReadView tokens={empty.tokens} active theme="dark" />);
      expect(emptySentence(container)).toBeNull();
      empty.land(readViewLayout([]));
      expect(emptySentence(container)).toBe(SENTENCE);
      expect(busy(container)).toBe('false');

      const imported = heldTokens();
      rerender(<ReadView tokens={imported.tokens} active theme="dark" />);
      expect(busy(container)).toBe('true');
      expect(emptySentence(container)).toBeNull();
    });
  });

  it('jumps to a clicked line, but not when the click ends a text selection', () => {
    const onRunSelect = vi.fn();
    const { container } = render(<ReadView tokens={tokens} active theme="dark" onRunSelect={onRunSelect} />);
    expect(container.querySelector('.writer-read__body')!.getAttribute('data-jump')).toBe('');
    const action = runs(container).find((run) => run.textContent === 'Mara waits.')!;
    fireEvent.click(action);
    expect(onRunSelect).toHaveBeenCalledWith({ line: 4 });

    onRunSelect.mockClear();
    fireEvent.click(runs(container).find((run) => run.dataset.kind === 'page_number')!);
    fireEvent.click(container.querySelector('.writer-read__sheet')!);
    expect(onRunSelect).not.toHaveBeenCalled();

    vi.spyOn(window, 'getSelection').mockReturnValue({ toString: () => 'Mara' } as Selection);
    fireEvent.click(action);
    expect(onRunSelect).not.toHaveBeenCalled();
  });

  it('opens at a line once per request key, only while active and not parsing', () => {
    const { container, rerender } = render(
      <ReadView tokens={tokens} active theme="dark" isParsing openAt={{ line: 0, key: 1 }} />,
    );
    expect(scrolled).toEqual([]);
    rerender(<ReadView tokens={tokens} active theme="dark" openAt={{ line: 0, key: 1 }} />);
    // Line 0 is the title, before every body run: the first run with a line.
    expect(scrolled.map((run) => run.textContent)).toEqual(['INT. HALL - NIGHT']);
    rerender(<ReadView tokens={tokens} active theme="dark" openAt={{ line: 9, key: 1 }} />);
    expect(scrolled).toHaveLength(1);
    rerender(<ReadView tokens={tokens} active theme="dark" openAt={{ line: 10, key: 2 }} />);
    expect(scrolled.map((run) => run.textContent)).toEqual(['INT. HALL - NIGHT', 'No.']);
    rerender(<ReadView tokens={tokens} active={false} theme="dark" openAt={{ line: 4, key: 3 }} />);
    expect(scrolled).toHaveLength(2);
    expect(container.querySelectorAll('.writer-read__sheet').length).toBeGreaterThan(0);
  });

  it('lays out only while active and only for new tokens', () => {
    const paginate = vi.mocked(layoutModule.paginate);
    const { container, rerender } = render(<ReadView tokens={tokens} active={false} theme="dark" />);
    expect(paginate).not.toHaveBeenCalled();
    rerender(<ReadView tokens={tokens} active theme="dark" />);
    expect(paginate).toHaveBeenCalledTimes(1);
    rerender(<ReadView tokens={tokens} active={false} theme="dark" />);
    rerender(<ReadView tokens={tokens} active theme="dark" highlightParts={['MARA']} />);
    expect(paginate).toHaveBeenCalledTimes(1);

    const changed = parseFountainDocument('INT. OTHER - DAY\n\nNew text.').tokens;
    rerender(<ReadView tokens={changed} active={false} theme="dark" />);
    expect(paginate).toHaveBeenCalledTimes(1);
    expect(runs(container).some((run) => run.textContent === 'Mara waits.')).toBe(true);
    act(() => {
      rerender(<ReadView tokens={changed} active theme="dark" />);
    });
    expect(paginate).toHaveBeenCalledTimes(2);
    expect(runs(container).map((run) => run.textContent)).toEqual(['INT. OTHER - DAY', 'New text.']);
  });

  it('shows the pages the script worker laid out once they land, busy until then, and opens at a line after', async () => {
    const deriver = new WorkerDeriver(async () => inPlaceWorker());
    const derived = await new Promise<ShownScript>((resolve) => deriver.derive(SCRIPT, resolve));
    const { container, rerender } = render(<ReadView tokens={derived.tokens} active theme="dark" />);
    const root = container.querySelector('.writer-read');
    expect(root?.getAttribute('aria-busy')).toBe('true');
    rerender(<ReadView tokens={derived.tokens} active theme="dark" openAt={{ line: 4, key: 1 }} />);
    expect(scrolled).toEqual([]);
    await waitFor(() => expect(root?.getAttribute('aria-busy')).toBe('false'));
    const inPlace = render(<ReadView tokens={tokens} active theme="dark" />).container;
    expect(runs(container).map((run) => run.textContent)).toEqual(runs(inPlace).map((run) => run.textContent));
    expect(scrolled.map((run) => run.textContent)).toEqual(['Mara waits.']);
    deriver.dispose();
  });

  describe('in a long script', () => {
    const long = parseFountainDocument(longScript(12)).tokens;
    const sheets = (container: HTMLElement) => Array.from(container.querySelectorAll<HTMLElement>('.writer-read__sheet'));
    const drawnLabels = (container: HTMLElement) =>
      sheets(container)
        .filter((sheet) => sheet.childElementCount > 0)
        .map((sheet) => sheet.getAttribute('aria-label'));

    it('has a sheet for every page but draws only those near the view', () => {
      const { container } = render(<ReadView tokens={long} active theme="dark" />);
      const all = sheets(container);
      expect(all.length).toBe(layoutModule.paginate(groupScriptBlocks(long)).pages.length);
      expect(all.at(-1)!.getAttribute('aria-label')).toBe(`Page ${all.length - 1}`);
      expect(drawnLabels(container)).toEqual(['Title page', 'Page 1', 'Page 2', 'Page 3']);
      expect(container.querySelectorAll('.writer-read__marker').length).toBe(12);
    });

    it('past its size, has elements only for the blocks of sheets near the view, and gaps as tall as the rest', () => {
      const total = layoutModule.paginate(groupScriptBlocks(long)).pages.length;
      const bodyRef = { current: null as HTMLDivElement | null };
      const block = { allUpTo: 4, size: 3 };
      const view = (openAt?: { line: number; key: number }) => (
        <ReadView tokens={long} active theme="dark" bodyRef={bodyRef} sheetBlock={block} openAt={openAt} />
      );
      const { container, rerender } = render(view());
      const onPage = () => sheets(container).map((sheet) => Number(sheet.dataset.sheet));
      const gaps = () => Array.from(container.querySelectorAll<HTMLElement>('.writer-read__gap')).map((gap) => gap.style.getPropertyValue('--sheets'));
      expect(onPage()).toEqual([0, 1, 2, 3, 4, 5]);
      expect(gaps()).toEqual([String(total - 6)]);

      const lastLine = long.reduce((most, token) => Math.max(most, token.source_line ?? -1), -1);
      rerender(view({ line: lastLine, key: 1 }));
      expect(scrolled.map((run) => run.textContent)).toEqual(['FADE OUT.']);
      expect(onPage().at(-1)).toBe(total - 1);
      expect(onPage()).not.toContain(0);
      expect(gaps().reduce((sum, sheetsInGap) => sum + Number(sheetsInGap), 0) + onPage().length).toBe(total);

      // A scene far from the view: its block comes back before the writer pane looks for its heading.
      const firstHeading = long.find((token) => token.type === 'scene_heading')!;
      act(() => drawReadViewLine(bodyRef.current!, firstHeading.source_line!));
      expect(container.querySelector(`.writer-read__run[data-line="${firstHeading.source_line}"]`)?.textContent).toBe(
        firstHeading.text,
      );
      expect(container.querySelector('.writer-read__marker[data-scene-no="1"]')).not.toBeNull();
    });

    it('draws the page of a far line before showing it', () => {
      const bodyRef = { current: null as HTMLDivElement | null };
      const { container, rerender } = render(<ReadView tokens={long} active theme="dark" bodyRef={bodyRef} />);
      const lastLine = long.reduce((most, token) => Math.max(most, token.source_line ?? -1), -1);
      rerender(<ReadView tokens={long} active theme="dark" bodyRef={bodyRef} openAt={{ line: lastLine, key: 1 }} />);
      expect(scrolled.map((run) => run.textContent)).toEqual(['FADE OUT.']);
      expect(scrolled[0].closest('.writer-read__sheet')).toBe(sheets(container).at(-1));
      expect(drawnLabels(container)).not.toContain('Title page');

      // The writer pane draws a scene's page before it looks for the heading's run.
      const firstHeading = long.find((token) => token.type === 'scene_heading')!;
      expect(container.querySelector(`.writer-read__run[data-line="${firstHeading.source_line}"]`)).toBeNull();
      act(() => drawReadViewLine(bodyRef.current!, firstHeading.source_line!));
      expect(container.querySelector(`.writer-read__run[data-line="${firstHeading.source_line}"]`)?.textContent).toBe(
        firstHeading.text,
      );
    });
  });

  describe('where the engine places the sheets', () => {
    /** A stand-in for the engine's size observer, reporting when the test says; sheets 1,000 px apart. */
    function placingEngine() {
      const observers: Array<() => void> = [];
      vi.stubGlobal(
        'ResizeObserver',
        class {
          constructor(private readonly report: () => void) {}
          observe() {
            observers.push(this.report);
          }
          disconnect() {
            observers.splice(observers.indexOf(this.report), 1);
          }
        },
      );
      vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function box(this: Element) {
        const index = this.classList.contains('writer-read__sheet')
          ? Array.from(this.parentElement!.querySelectorAll(':scope > .writer-read__sheet')).indexOf(this)
          : -1;
        const top = index < 0 ? 0 : 24 + index * 1000;
        return { top, bottom: top + 990, left: 0, right: 800, width: 800, height: index < 0 ? 800 : 990 } as DOMRect;
      });
      return { report: () => act(() => [...observers].forEach((report) => report())) };
    }
    afterEach(() => vi.unstubAllGlobals());

    it('lays a new sheet list out unseen and draws its lines in the next task, then opens at the line', async () => {
      const engine = placingEngine();
      const { container, rerender } = render(<ReadView tokens={tokens} active theme="dark" openAt={{ line: 10, key: 1 }} />);
      const root = container.querySelector('.writer-read')!;
      const body = container.querySelector('.writer-read__body')!;
      expect(body.hasAttribute('data-settling')).toBe(true);
      expect(root.getAttribute('aria-busy')).toBe('true');
      expect(scrolled).toEqual([]);
      // Unplaced sheets hold no lines yet.
      expect(body.querySelector('.writer-read__run')).toBeNull();

      // The engine's first report of the new sheets measures them; the lines wait for the next task.
      engine.report();
      expect(body.hasAttribute('data-settling')).toBe(true);
      expect(body.querySelector('.writer-read__run')).toBeNull();
      await waitFor(() => expect(body.hasAttribute('data-settling')).toBe(false));
      expect(root.getAttribute('aria-busy')).toBe('false');
      expect(scrolled.map((run) => run.textContent)).toEqual(['No.']);

      // Once placed, a new sheet list is measured at once and never hidden again.
      const longer = parseFountainDocument(`${SCRIPT}\n${longScript(4)}`).tokens;
      rerender(<ReadView tokens={longer} active theme="dark" openAt={{ line: 10, key: 1 }} />);
      expect(body.hasAttribute('data-settling')).toBe(false);
      expect(root.getAttribute('aria-busy')).toBe('false');
    });
  });

  it('hands the scrolling body to the writer pane', () => {
    const bodyRef = { current: null as HTMLDivElement | null };
    const { container } = render(<ReadView tokens={tokens} active theme="dark" bodyRef={bodyRef} />);
    expect(bodyRef.current).toBe(container.querySelector('.writer-read__body'));
  });
});
