// The editor's colour themes: ids, labels, light/dark grouping and the stored choice.
// The colours themselves live in themes.css, keyed by the shell's data-theme attribute.

export const EDITOR_THEMES = [
  'dark',
  'light',
  'aurora',
  'dracula',
  'solarized',
  'paper',
  'midnight',
  'ocean',
  'sunset',
  'slate',
] as const;

export type EditorThemeId = (typeof EDITOR_THEMES)[number];

export const DEFAULT_EDITOR_THEME: EditorThemeId = 'dark';

export const EDITOR_THEME_LABELS: Readonly<Record<EditorThemeId, string>> = {
  dark: 'Quor Dark',
  light: 'Daylight',
  aurora: 'Aurora',
  dracula: 'Dracula',
  solarized: 'Solarized',
  paper: 'Paper White',
  midnight: 'Midnight',
  ocean: 'Ocean Depths',
  sunset: 'Sunset Glow',
  slate: 'Slate Mono',
};

export const LIGHT_EDITOR_THEMES: readonly EditorThemeId[] = ['light', 'paper', 'solarized', 'sunset'];
export const DARK_EDITOR_THEMES: readonly EditorThemeId[] = [
  'dark',
  'aurora',
  'dracula',
  'midnight',
  'ocean',
  'slate',
];

export const EDITOR_THEME_KEY = 'qv_writer_theme';

/** An older build stored the aurora theme under this name. */
const LEGACY_THEME_NAMES: Readonly<Record<string, EditorThemeId>> = { redgreen: 'aurora' };

export function isEditorThemeId(value: unknown): value is EditorThemeId {
  return typeof value === 'string' && (EDITOR_THEMES as readonly string[]).includes(value);
}

/** The theme a stored value names, or null when it names none we know. */
export function themeFromStoredValue(value: string | null): EditorThemeId | null {
  if (value === null) return null;
  const id = LEGACY_THEME_NAMES[value] ?? value;
  return isEditorThemeId(id) ? id : null;
}
