import { createRef } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { act, render } from '@testing-library/react';
import { WriterContext } from '../shell/writerContext';
import type { EditorHandle } from './editorHandle';
import { ScreenplayEditor, type ScreenplayEditorProps } from './ScreenplayEditor';
import { fakeChecker } from './testing/fakeChecker';
import { memoryStore } from './testing/memoryStore';

function renderEditor(props: Partial<ScreenplayEditorProps> = {}) {
  const ref = createRef<EditorHandle>();
  const onChange = vi.fn();
  const onTextChange = vi.fn();
  const store = memoryStore({ 'quorvallen:writer:proofreading-model-cached': 'true' });
  const checker = fakeChecker({ helo: 'hello' });
  const all: ScreenplayEditorProps = { value: 'INT. HOUSE - DAY', onChange, onTextChange, theme: 'paper', loadChecker: async () => checker, ...props };
  const rendered = render(
    <WriterContext.Provider value={{ preferences: store }}>
      <ScreenplayEditor ref={ref} {...all} />
    </WriterContext.Provider>,
  );
  const rerender = (next: Partial<ScreenplayEditorProps>) =>
    rendered.rerender(
      <WriterContext.Provider value={{ preferences: store }}>
        <ScreenplayEditor ref={ref} {...all} {...next} />
      </WriterContext.Provider>,
    );
  return { ...rendered, ref, onChange, onTextChange, rerender, checker };
}

describe('ScreenplayEditor', () => {
  it('renders the themed shell around the editor', () => {
    const { getByTestId, container } = renderEditor({ fitWidth: true });
    const shell = getByTestId('writer-cm6-shell');
    expect(shell.className).toBe('writer-cm6-shell writer-fountain-theme writer-cm6-shell--fit');
    expect(shell.getAttribute('data-theme')).toBe('paper');
    expect(shell.style.getPropertyValue('--writer-fit-columns')).toBe('60');
    expect(container.querySelector('.writer-cm6-host .cm-editor')).not.toBe(null);
    expect(container.querySelector('.writer-cm6-ssr')).toBe(null);
    expect(container.querySelector('.cm-line')?.className).toContain('cm-scene-heading');
  });

  it('hands out a handle, takes value changes and switches sections in place', () => {
    const { ref, rerender, container, onChange, onTextChange } = renderEditor();
    act(() => ref.current?.setCursor(4));
    expect(ref.current?.getCursor()).toBe(4);
    expect(onChange).toHaveBeenLastCalledWith('INT. HOUSE - DAY', 4);
    const [doc, cursor, figures] = onTextChange.mock.lastCall ?? [];
    expect([String(doc), cursor]).toEqual(['INT. HOUSE - DAY', 4]);
    expect(figures).toMatchObject({ chars: 16, words: 4, lines: 1, line: 0, lineText: 'INT. HOUSE - DAY', kind: 'scene-heading' });

    rerender({ value: 'EXT. GARDEN - NIGHT' });
    expect(container.querySelector('.cm-content')?.textContent).toBe('EXT. GARDEN - NIGHT');

    act(() => ref.current?.setCursor(4));
    rerender({ value: 'EXT. GARDEN - NIGHT', readOnly: true, screenplayLayoutEnabled: false });
    expect(container.querySelector('.cm-content')?.getAttribute('aria-readonly')).toBe('true');
    expect(container.querySelector('.cm-screenplay-layout')).toBe(null);
    expect(ref.current?.getCursor()).toBe(4);
  });

  it('forwards spelling statuses and stops the checker on unmount', async () => {
    const onProofreadingStatusChange = vi.fn();
    const { unmount, checker } = renderEditor({ value: 'Say helo.', proofreadingEnabled: true, onProofreadingStatusChange });
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(onProofreadingStatusChange).toHaveBeenLastCalledWith({ state: 'ready', count: 1 });
    unmount();
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(checker.disposed).toBe(true);
  });
});
