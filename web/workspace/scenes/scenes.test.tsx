import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ProofreadingStatus } from '../../editor/proofreading/proofreader';
import type { SceneEntry, WriterStats } from '../../screenplay/previewTypes';
import { SceneNavigator } from './SceneNavigator';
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
