import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProofreadingStatus } from '../../editor/proofreading/proofreader';
import type { SceneEntry, WriterStats } from '../../screenplay/previewTypes';
import { SceneNavigator } from './SceneNavigator';
import { DRAW_WHOLE_UP_TO, ROWS_AROUND_VIEW, ROWS_UNMEASURED, rowsToDraw, topShowingRow } from './sceneRows';
import { StatusBar, spellingStatusText } from './StatusBar';
import { resolveSceneText, sceneText } from './sceneText';
import { COPY_STATUS_MS, copyToClipboard, useCopyStatus } from './useCopyStatus';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const SCRIPT = [
  'INT. KITCHEN - NIGHT',
  '',
  'Mara waits.',
  '',
  'EXT. STREET - DAY',
  '',
  'John walks.',
  '',
  '',
].join('\n');

function scene(sceneNo: number, heading: string, lineNumber: number): SceneEntry {
  return { sceneNo, heading, anchor: `scene-${sceneNo}`, lineNumber };
}

describe('sceneText', () => {
  const scenes = [scene(1, 'INT. KITCHEN - NIGHT', 1), scene(2, 'EXT. STREET - DAY', 5)];
  const cases: Array<[string, string, readonly SceneEntry[], number, string]> = [
    ['a scene stops before the next heading', SCRIPT, scenes, 0, 'INT. KITCHEN - NIGHT\n\nMara waits.'],
    ['the last scene runs to the end without trailing blank lines', SCRIPT, scenes, 1, 'EXT. STREET - DAY\n\nJohn walks.'],
    ['CR LF ends come out as LF', SCRIPT.replace(/\n/g, '\r\n'), scenes, 0, 'INT. KITCHEN - NIGHT\n\nMara waits.'],
    ['a position without a scene is empty', SCRIPT, scenes, 2, ''],
    ['a scene without a line is empty', SCRIPT, [scene(1, 'X', 0)], 0, ''],
    ['a next scene without a line runs to the end', SCRIPT, [scene(1, 'INT. KITCHEN - NIGHT', 1), scene(2, '?', 0)], 0, SCRIPT.trimEnd()],
  ];
  it.each(cases)('%s', (_, text, list, index, expected) => {
    expect(sceneText(text, list, index)).toBe(expected);
  });
});

describe('resolveSceneText', () => {
  const cases: Array<[string, string, Pick<SceneEntry, 'sceneNo' | 'heading'>, number, string]> = [
    ['finds the scene by number and heading', SCRIPT, { sceneNo: 2, heading: 'EXT. STREET - DAY' }, 1, 'EXT. STREET - DAY\n\nJohn walks.'],
    [
      'a scene added above: found again by its heading, not its old number',
      `INT. HALL - DAY\n\nNew.\n\n${SCRIPT}`,
      { sceneNo: 1, heading: 'INT. KITCHEN - NIGHT' },
      0,
      'INT. KITCHEN - NIGHT\n\nMara waits.',
    ],
    [
      'two scenes share a heading: the one nearest the old position',
      'INT. HALL - DAY\n\nOne.\n\nINT. ROOM - DAY\n\nTwo.\n\nINT. HALL - DAY\n\nThree.\n',
      { sceneNo: 9, heading: 'INT. HALL - DAY' },
      2,
      'INT. HALL - DAY\n\nThree.',
    ],
    ['a heading gone: the scene at the same position', SCRIPT, { sceneNo: 7, heading: 'INT. GONE - DAY' }, 1, 'EXT. STREET - DAY\n\nJohn walks.'],
    ['no scenes at all', 'Just action.\n', { sceneNo: 1, heading: 'INT. KITCHEN - NIGHT' }, 0, ''],
  ];
  it.each(cases)('%s', (_, text, wanted, index, expected) => {
    expect(resolveSceneText(text, wanted, index)).toBe(expected);
  });
});

describe('copy status', () => {
  it('returns to none two seconds after it was last set', () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useCopyStatus());
    act(() => result.current[1]({ sceneNo: 1, status: 'copied' }));
    act(() => vi.advanceTimersByTime(1500));
    // Copying again restarts the wait.
    act(() => result.current[1]({ sceneNo: 2, status: 'error' }));
    act(() => vi.advanceTimersByTime(1500));
    expect(result.current[0]).toEqual({ sceneNo: 2, status: 'error' });
    act(() => vi.advanceTimersByTime(COPY_STATUS_MS - 1500 - 1));
    expect(result.current[0]).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(result.current[0]).toBeNull();
  });

  it('counts an empty text, a missing clipboard and a refused write as failures', async () => {
    vi.stubGlobal('navigator', { clipboard: undefined });
    expect(await copyToClipboard('INT. A')).toBe('error');
    const writeText = vi.fn(async () => undefined);
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    expect(await copyToClipboard('')).toBe('error');
    expect(await copyToClipboard('INT. A')).toBe('copied');
    expect(writeText).toHaveBeenCalledWith('INT. A');
    writeText.mockRejectedValueOnce(new Error('NotAllowedError'));
    expect(await copyToClipboard('INT. A')).toBe('error');
  });
});

describe('SceneNavigator', () => {
  const scenes = [scene(1, 'INT. KITCHEN - NIGHT', 1), scene(2, 'EXT. STREET - DAY', 5)];

  it('marks the active scene, selects on click and labels each copy button by its status', () => {
    const onSceneSelect = vi.fn();
    const onCopyScene = vi.fn();
    const { rerender } = render(
      <SceneNavigator scenes={scenes} activeSceneNo={2} copyStatus={null} onSceneSelect={onSceneSelect} onCopyScene={onCopyScene} />,
    );
    expect(screen.getByRole('navigation', { name: 'Scenes' })).toBeTruthy();
    const street = screen.getByRole('button', { name: '2 EXT. STREET - DAY' });
    expect(street.getAttribute('aria-current')).toBe('true');
    expect(screen.getByRole('button', { name: '1 INT. KITCHEN - NIGHT' }).getAttribute('aria-current')).toBeNull();
    fireEvent.click(street);
    expect(onSceneSelect).toHaveBeenCalledWith(2);
    const copy = screen.getByRole('button', { name: 'Copy scene 2: EXT. STREET - DAY' });
    expect(copy.title).toBe('Copy scene');
    fireEvent.click(copy);
    expect(onCopyScene).toHaveBeenCalledWith(scenes[1], 1);

    rerender(
      <SceneNavigator
        scenes={scenes}
        activeSceneNo={2}
        copyStatus={{ sceneNo: 2, status: 'copied' }}
        onSceneSelect={onSceneSelect}
        onCopyScene={onCopyScene}
      />,
    );
    expect(screen.getByRole('button', { name: 'Copied scene 2' }).title).toBe('Copied');
    expect(screen.getByRole('button', { name: 'Copy scene 1: INT. KITCHEN - NIGHT' })).toBeTruthy();
    rerender(
      <SceneNavigator
        scenes={scenes}
        activeSceneNo={null}
        copyStatus={{ sceneNo: 1, status: 'error' }}
        onSceneSelect={onSceneSelect}
        onCopyScene={onCopyScene}
      />,
    );
    expect(screen.getByRole('button', { name: 'Could not copy scene 1' }).title).toBe('Copy failed');
  });

  it('shows a heading from the script as text', () => {
    render(
      <SceneNavigator
        scenes={[scene(1, 'INT. <b>LAB</b> - DAY', 1)]}
        activeSceneNo={null}
        copyStatus={null}
        onSceneSelect={vi.fn()}
        onCopyScene={vi.fn()}
      />,
    );
    expect(screen.getByText('INT. <b>LAB</b> - DAY')).toBeTruthy();
    expect(document.querySelector('b')).toBeNull();
  });
});

describe('SceneNavigator over a long script', () => {
  // The rail as the window lays it out: 300 px high, scrolled by its own offset, rows 30 px high.
  const VIEW = 300;
  const ROW = 30;
  const COUNT = 2000;
  const many = Array.from({ length: COUNT }, (_, index) => scene(index + 1, `INT. ROOM ${index + 1} - DAY`, index * 4 + 1));
  const offsets = new WeakMap<Element, number>();

  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('writer-rail') ? VIEW : 0;
    });
    vi.spyOn(Element.prototype, 'scrollTop', 'get').mockImplementation(function (this: Element) {
      return offsets.get(this) ?? 0;
    });
    vi.spyOn(Element.prototype, 'scrollTop', 'set').mockImplementation(function (this: Element, top: number) {
      offsets.set(this, Math.max(0, Math.min(top, COUNT * ROW - VIEW)));
    });
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      return { height: this.tagName === 'LI' ? ROW : 0, width: 0, top: 0, left: 0, bottom: 0, right: 0, x: 0, y: 0, toJSON: () => ({}) };
    });
  });
  afterEach(() => vi.restoreAllMocks());

  function renderList(activeSceneNo: number | null = null, onCopyScene = vi.fn()) {
    const props = { scenes: many, copyStatus: null, onSceneSelect: vi.fn(), onCopyScene };
    const view = render(<SceneNavigator {...props} activeSceneNo={activeSceneNo} />);
    const rail = screen.getByRole('navigation', { name: 'Scenes' });
    const list = rail.querySelector('ol')!;
    const drawn = () => Array.from(list.querySelectorAll('li'), (row) => Number(row.getAttribute('aria-posinset')));
    return { ...view, rail, list, drawn, rerenderActive: (no: number | null) => view.rerender(<SceneNavigator {...props} activeSceneNo={no} />) };
  }
  const sceneButton = (no: number) => screen.getByRole('button', { name: `${no} INT. ROOM ${no} - DAY` });

  it('draws only the rows in and near the view, keeping the room of the others', () => {
    const { rail, list, drawn } = renderList();
    expect(drawn()).toEqual(Array.from({ length: VIEW / ROW + ROWS_AROUND_VIEW }, (_, index) => index + 1));
    expect(list.querySelector('li')?.getAttribute('aria-setsize')).toBe(String(COUNT));
    expect(list.style.paddingTop).toBe('0px');
    expect(list.style.paddingBottom).toBe(`${(COUNT - drawn().length) * ROW}px`);

    act(() => {
      rail.scrollTop = 1000 * ROW;
      fireEvent.scroll(rail);
    });
    const rows = drawn();
    expect(rows[0]).toBe(1001 - ROWS_AROUND_VIEW);
    expect(rows).toContain(1001);
    expect(rows).toContain(1000 + VIEW / ROW);
    expect(list.style.paddingTop).toBe(`${(rows[0] - 1) * ROW}px`);
    expect(screen.queryByRole('button', { name: '1 INT. ROOM 1 - DAY' })).toBeNull();
  });

  it('copies a drawn row by its place in the whole list', () => {
    const onCopyScene = vi.fn();
    const { rail } = renderList(null, onCopyScene);
    act(() => {
      rail.scrollTop = 1500 * ROW;
      fireEvent.scroll(rail);
    });
    fireEvent.click(screen.getByRole('button', { name: 'Copy scene 1503: INT. ROOM 1503 - DAY' }));
    expect(onCopyScene).toHaveBeenCalledWith(many[1502], 1502);
  });

  it('brings the active scene into view when the list opens and whenever it changes', () => {
    const { rail, rerenderActive } = renderList(1200);
    expect(sceneButton(1200).getAttribute('aria-current')).toBe('true');
    // The least scroll that shows it whole: at the bottom of the view, coming from above.
    expect(rail.scrollTop).toBe(1200 * ROW - VIEW);

    rerenderActive(40);
    expect(sceneButton(40).getAttribute('aria-current')).toBe('true');
    expect(rail.scrollTop).toBe(39 * ROW);
    // A scene already in view moves nothing.
    rerenderActive(42);
    expect(rail.scrollTop).toBe(39 * ROW);
  });

  it('moves between scenes with the keys, drawing and focusing the scene it lands on', () => {
    const { rail } = renderList();
    const focused = () => document.activeElement?.querySelector('.writer-scenes__number')?.textContent;
    sceneButton(1).focus();
    const press = (key: string) => fireEvent.keyDown(document.activeElement!, { key });
    press('End');
    expect(focused()).toBe(String(COUNT));
    expect(rail.scrollTop).toBe(COUNT * ROW - VIEW);
    press('ArrowUp');
    expect(focused()).toBe(String(COUNT - 1));
    press('Home');
    expect(focused()).toBe('1');
    expect(rail.scrollTop).toBe(0);
    press('ArrowDown');
    expect(focused()).toBe('2');
    // A page is the rows the view holds less one.
    press('PageDown');
    expect(focused()).toBe(String(2 + VIEW / ROW - 1));
    press('PageUp');
    expect(focused()).toBe('2');
    // Other keys are left alone.
    press('a');
    expect(focused()).toBe('2');
  });
});

describe('the rows to draw', () => {
  const view = (top: number, height = 300) => ({ top, height });
  it.each<[string, number, ReturnType<typeof view>, number, { start: number; end: number }]>([
    ['a short list is drawn whole', DRAW_WHOLE_UP_TO, view(900), 30, { start: 0, end: DRAW_WHOLE_UP_TO }],
    ['a long list before it is measured', 5000, view(0, 0), 30, { start: 0, end: ROWS_UNMEASURED }],
    ['the view with rows around it', 5000, view(3000), 30, { start: 100 - ROWS_AROUND_VIEW, end: 110 + ROWS_AROUND_VIEW }],
    ['at the end, never past the last row', 5000, view(5000 * 30 - 300), 30, { start: 4990 - ROWS_AROUND_VIEW, end: 5000 }],
    ['a view past the end still draws the last rows', 5000, view(200000), 30, { start: 5000 - ROWS_AROUND_VIEW, end: 5000 }],
  ])('%s', (_, count, at, rowHeight, expected) => {
    expect(rowsToDraw(count, at, rowHeight)).toEqual(expected);
  });

  // Rows of 30 px seen through a view of 300 px scrolled to `top`.
  it.each<[string, number, number, number | null]>([
    ['a row above the view scrolls to its top', 5, 300, 150],
    ['a row below the view scrolls until its bottom shows', 30, 300, 31 * 30 - 300],
    ['a row in view scrolls nothing', 12, 300, null],
    ['a row cut at the bottom of the view scrolls it whole', 20, 310, 21 * 30 - 300],
    ['a row cut at the top of the view scrolls it whole', 10, 310, 300],
  ])('%s', (_, index, top, expected) => {
    expect(topShowingRow(index, { top, height: 300 }, 30)).toBe(expected);
  });
});

describe('StatusBar', () => {
  const stats: WriterStats = {
    totalLines: 120,
    currentLine: 12,
    totalScenes: 4,
    currentScene: 2,
    charCount: 12345,
    wordCount: 2001,
    pageCount: 0,
    currentPage: 1,
  };

  function renderBar(proofreading: ProofreadingStatus, showSpelling = true) {
    const onPreviousIssue = vi.fn();
    const onNextIssue = vi.fn();
    render(
      <StatusBar
        writerStats={stats}
        currentElementType="scene heading"
        currentElementKind="scene-heading"
        currentLinePreview="INT. KITCHEN"
        showSpelling={showSpelling}
        proofreading={proofreading}
        onPreviousIssue={onPreviousIssue}
        onNextIssue={onNextIssue}
      />,
    );
    return { onPreviousIssue, onNextIssue };
  }

  it('shows the element, the line and the figures, never a page count of 0', () => {
    renderBar({ state: 'disabled', count: 0 }, false);
    const bar = screen.getByTestId('writer-status');
    const figures = new Intl.NumberFormat();
    expect(bar.textContent).toContain('Writing: Scene Heading');
    expect(bar.textContent).toContain('"INT. KITCHEN"');
    expect(bar.textContent).toContain(
      `Scene 2/4 • Line 12/120 • Page 1/1 • ${figures.format(2001)} words • ${figures.format(12345)} chars`,
    );
    expect(bar.textContent).not.toContain('misspelling');
  });

  it.each<[ProofreadingStatus, string]>([
    [{ state: 'ready', count: 1 }, '1 misspelling'],
    [{ state: 'ready', count: 2 }, '2 misspellings'],
    [{ state: 'disabled', count: 0 }, '0 misspellings'],
    [{ state: 'downloading', count: 0 }, 'Downloading dictionary (~8 MB, one time)…'],
    [{ state: 'loading', count: 0 }, 'Checking spelling…'],
    [{ state: 'error', count: 0 }, 'Spell check unavailable'],
    [{ state: 'feedback', count: 0, feedback: 'Added “Mara” to your dictionary.' }, 'Added “Mara” to your dictionary.'],
  ])('spelling %j reads %s', (status, text) => {
    expect(spellingStatusText(status)).toBe(text);
  });

  it('offers the issue buttons only when the checker is ready and found something', () => {
    const { onPreviousIssue, onNextIssue } = renderBar({ state: 'ready', count: 2 });
    fireEvent.click(screen.getByRole('button', { name: 'Previous misspelling' }));
    const next = screen.getByRole('button', { name: 'Next misspelling' });
    expect(next.title).toBe('Next misspelling (F8)');
    fireEvent.click(next);
    expect(onPreviousIssue).toHaveBeenCalledTimes(1);
    expect(onNextIssue).toHaveBeenCalledTimes(1);
    cleanup();
    renderBar({ state: 'ready', count: 0 });
    expect(screen.queryByRole('button', { name: 'Next misspelling' })).toBeNull();
    cleanup();
    renderBar({ state: 'loading', count: 3 });
    expect(screen.queryByRole('button', { name: 'Next misspelling' })).toBeNull();
  });
});
