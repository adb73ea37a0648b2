import { describe, expect, it } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { memoryStore } from './testing/memoryStore';
import { useEditorTheme } from './useEditorTheme';
import { DARK_EDITOR_THEMES, EDITOR_THEMES, LIGHT_EDITOR_THEMES } from './themes';

describe('useEditorTheme', () => {
  it.each([
    ['nothing stored', undefined, 'dark'],
    ['the legacy name', 'redgreen', 'aurora'],
    ['an unknown name', 'neon', 'dark'],
    ['a known theme', 'ocean', 'ocean'],
  ])('starts from %s', (_name, stored, expected) => {
    const store = memoryStore(stored === undefined ? {} : { qv_writer_theme: stored });
    const { result } = renderHook(() => useEditorTheme(store));
    expect(result.current.theme).toBe(expected);
    expect(store.values.get('qv_writer_theme')).toBe(stored);
  });

  it('switches at once and stores the choice, even when storing fails', () => {
    const store = memoryStore();
    const { result } = renderHook(() => useEditorTheme(store));
    act(() => result.current.setTheme('paper'));
    expect(result.current.theme).toBe('paper');
    expect(store.values.get('qv_writer_theme')).toBe('paper');
    store.failWrites = true;
    act(() => result.current.setTheme('slate'));
    expect(result.current.theme).toBe('slate');
  });

  it('groups every theme as light or dark exactly once', () => {
    expect([...LIGHT_EDITOR_THEMES, ...DARK_EDITOR_THEMES].sort()).toEqual([...EDITOR_THEMES].sort());
  });
});
