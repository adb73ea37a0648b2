import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, renderHook } from '@testing-library/react';
import { JUST_PULLED_MS, useJustPulled } from './justPulled';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function mount(pulledAt: string | null, dismiss = vi.fn()) {
  return renderHook(({ at, onDismiss }) => useJustPulled(at, onDismiss), {
    initialProps: { at: pulledAt, onDismiss: dismiss },
  });
}

describe('useJustPulled', () => {
  it('follows pulledAt and asks to dismiss after the delay', () => {
    const dismiss = vi.fn();
    const hook = mount(null, dismiss);
    expect(hook.result.current).toBe(false);
    vi.advanceTimersByTime(JUST_PULLED_MS * 2);
    expect(dismiss).not.toHaveBeenCalled();

    hook.rerender({ at: '2024-05-01T10:00:00Z', onDismiss: dismiss });
    expect(hook.result.current).toBe(true);
    vi.advanceTimersByTime(JUST_PULLED_MS - 1);
    expect(dismiss).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(dismiss).toHaveBeenCalledTimes(1);
    // The flag lasts until the controller clears pulledAt.
    expect(hook.result.current).toBe(true);
    hook.rerender({ at: null, onDismiss: dismiss });
    expect(hook.result.current).toBe(false);
  });

  it('restarts the wait on a second pull and calls the latest dismiss', () => {
    const first = vi.fn();
    const latest = vi.fn();
    const hook = mount('2024-05-01T10:00:00Z', first);
    vi.advanceTimersByTime(4000);
    hook.rerender({ at: '2024-05-01T10:00:04Z', onDismiss: first });
    vi.advanceTimersByTime(4000);
    expect(first).not.toHaveBeenCalled();
    hook.rerender({ at: '2024-05-01T10:00:04Z', onDismiss: latest });
    vi.advanceTimersByTime(2000);
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledTimes(1);
  });

  it('keeps the mark while the pulled text waits unsaved, and waits from when it is saved', () => {
    const dismiss = vi.fn();
    const hook = renderHook(({ waiting }) => useJustPulled('2024-05-01T10:00:00Z', dismiss, waiting), {
      initialProps: { waiting: true },
    });
    vi.advanceTimersByTime(JUST_PULLED_MS * 3);
    expect(dismiss).not.toHaveBeenCalled();
    hook.rerender({ waiting: false });
    vi.advanceTimersByTime(JUST_PULLED_MS - 1);
    expect(dismiss).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(dismiss).toHaveBeenCalledTimes(1);
  });

  it('cancels the wait when pulledAt clears early or the component ends', () => {
    const dismiss = vi.fn();
    const cleared = mount('2024-05-01T10:00:00Z', dismiss);
    cleared.rerender({ at: null, onDismiss: dismiss });
    const ended = mount('2024-05-01T10:00:00Z', dismiss);
    ended.unmount();
    vi.advanceTimersByTime(JUST_PULLED_MS * 2);
    expect(dismiss).not.toHaveBeenCalled();
  });
});
