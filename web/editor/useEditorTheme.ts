import { useCallback, useEffect, useState } from 'react';
import type { PreferenceStore } from '../shell/preferences';
import { DEFAULT_EDITOR_THEME, EDITOR_THEME_KEY, themeFromStoredValue, type EditorThemeId } from './themes';

export interface EditorThemeChoice {
  theme: EditorThemeId;
  setTheme: (theme: EditorThemeId) => void;
}

/** The chosen editor theme: read from the store after mounting (and when the store changes), kept on choosing. */
export function useEditorTheme(store: PreferenceStore): EditorThemeChoice {
  const [theme, setCurrent] = useState<EditorThemeId>(DEFAULT_EDITOR_THEME);

  useEffect(() => {
    let stored: string | null = null;
    try {
      stored = store.read(EDITOR_THEME_KEY);
    } catch {
      stored = null;
    }
    const id = themeFromStoredValue(stored);
    if (id) setCurrent(id);
  }, [store]);

  const setTheme = useCallback(
    (next: EditorThemeId) => {
      setCurrent(next);
      try {
        store.write(EDITOR_THEME_KEY, next);
      } catch {
        // The choice holds for this session only.
      }
    },
    [store],
  );

  return { theme, setTheme };
}
