import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseFountainDocument } from '../parse';
import { highlightColorIndex, partColorIndex } from './highlight';
import * as layoutModule from './paginate';
import { ReadView } from './ReadView';
import { openAtRunIndex, runPosition } from './readViewModel';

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

function runs(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>('.writer-read__run'));
}

describe('ReadView', () => {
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
      Array.from(body.children).map((child) =>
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

  it('shows the empty state with no layout or no pages', () => {
    const { container, rerender } = render(<ReadView tokens={tokens} active={false} theme="dark" />);
    expect(container.querySelector('.writer-pane__empty')?.textContent).toBe(
      'Start typing to read your screenplay as pages.',
    );
    rerender(<ReadView tokens={[]} active theme="dark" />);
    expect(container.querySelector('.writer-pane__empty')).not.toBeNull();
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

  it('hands the scrolling body to the writer pane', () => {
    const bodyRef = { current: null as HTMLDivElement | null };
    const { container } = render(<ReadView tokens={tokens} active theme="dark" bodyRef={bodyRef} />);
    expect(bodyRef.current).toBe(container.querySelector('.writer-read__body'));
  });
});
