import { act, cleanup, renderHook } from '@testing-library/react';
import { StrictMode, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { EditorHandle } from '../editor/editorHandle';
import { AUTOSAVE_DELAY_MS } from './autosaveSchedule';
import { createFakeFileCommands, type FakeFileCommands } from './testing/fakeFileCommands';
import { FakeEditor, flush, SCRIPT } from './testing/harness';
import { useDocumentController } from './useDocumentController';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function renderController(files: FakeFileCommands, editor: EditorHandle | null = new FakeEditor()) {
  const editorRef = { current: editor };
  const wrapper = ({ children }: { children: ReactNode }) => <StrictMode>{children}</StrictMode>;
  return renderHook(() => useDocumentController(files.commands, editorRef), { wrapper });
}

async function settled() {
  await act(async () => {
    await flush();
  });
}

describe('useDocumentController', () => {
  it('launches once and reads the recent list once, even mounted twice over', async () => {
    const files = createFakeFileCommands();
    files.respond('reopenLast', () => ({ kind: 'opened', ...SCRIPT, contents: 'Last' }));
    files.respond('recent', () => [{ path: SCRIPT.path, name: SCRIPT.name }]);
    const view = renderController(files);
    await settled();
    expect(files.callsTo('readRecovery')).toHaveLength(1);
    expect(files.callsTo('reopenLast')).toHaveLength(1);
    expect(view.result.current).toMatchObject({
      documentValue: 'Last',
      file: SCRIPT,
      launch: { kind: 'reopened', path: SCRIPT.path, revision: 1 },
      recent: [{ path: SCRIPT.path, name: SCRIPT.name }],
    });
    expect(view.result.current).not.toHaveProperty('savedText');
  });

  it('shows typing at once and runs the changed-on-disk check when the window gains focus', async () => {
    const files = createFakeFileCommands();
    files.respond('reopenLast', () => ({ kind: 'opened', ...SCRIPT, contents: 'Last' }));
    files.respond('fileModified', () => 999);
    const view = renderController(files, null);
    await settled();
    act(() => view.result.current.handleDocumentChange('Last!', 5));
    expect(view.result.current).toMatchObject({ documentValue: 'Last!', cursorPosition: 5, isDirty: true });

    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await settled();
    expect(files.callsTo('fileModified')).toEqual([[SCRIPT.path]]);
    expect(view.result.current.saveState.kind).toBe('error');
  });

  it('keeps the operations the same across renders and leaves no timer behind', async () => {
    const files = createFakeFileCommands();
    files.respond('reopenLast', () => ({ kind: 'opened', ...SCRIPT, contents: 'Last' }));
    const view = renderController(files);
    await settled();
    const { save, handleDocumentChange } = view.result.current;
    act(() => handleDocumentChange('Last!'));
    expect(view.result.current.save).toBe(save);
    expect(vi.getTimerCount()).toBe(1);
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS * 2);
    });
    expect(files.callsTo('save')).toEqual([]);
  });
});
