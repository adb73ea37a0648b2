// The writer pane's in-window menus as data, rebuilt from the pane's state on every render.
import type { EditorHistoryState } from '../../editor/editorHandle';
import {
  DARK_EDITOR_THEMES,
  EDITOR_THEME_LABELS,
  LIGHT_EDITOR_THEMES,
  type EditorThemeId,
} from '../../editor/themes';
import { describeParts } from '../../screenplay/parts';
import type { AppMenu, FilesMenu, MenuAction, MenuEntry, WriterMenu, WriterMode } from '../types';

export const SIGN_IN_REQUIRED = 'Sign in required';

export type ViewSwitch = 'screenplayTyping' | 'screenplayLayout' | 'fitWidth' | 'spelling';

export interface WriterMenuInput {
  files?: FilesMenu;
  app?: AppMenu;
  onImportClick?: (accept: string) => void;
  onDownloadFountain?: () => void;
  /** The pane's PDF export action (with the highlighted parts already bound in). */
  exportPdf?: () => void;
  onExportFdx?: () => void;
  mode: WriterMode;
  onModeChange: (mode: WriterMode) => void;
  switches: Readonly<Record<ViewSwitch, boolean>>;
  onToggleSwitch: (name: ViewSwitch) => void;
  theme: EditorThemeId;
  onThemeChange: (theme: EditorThemeId) => void;
  history: EditorHistoryState;
  onUndo: () => void;
  onRedo: () => void;
  partsSelection: readonly string[];
  onOpenHelp: () => void;
  /** The reason shown on entries this program has no action for. */
  placeholderReason?: string;
  /** Set while another device holds the draft. */
  readOnlyReason?: string | null;
}

const nothing = () => undefined;
const SEPARATOR: MenuEntry = { kind: 'separator' };

const IMPORT_CHOICES: ReadonlyArray<readonly [string, string]> = [
  ['Fountain…', '.fountain'],
  ['Final Draft (.fdx)…', '.fdx'],
  ['PDF…', '.pdf'],
  ['Word (.docx)…', '.docx'],
  ['Plain text (.txt)…', '.txt'],
];

const VIEW_SWITCHES: ReadonlyArray<readonly [ViewSwitch, string]> = [
  ['screenplayTyping', 'Screenplay typing'],
  ['screenplayLayout', 'Screenplay layout'],
  ['fitWidth', 'Fit width'],
];

const MODE_ENTRIES: ReadonlyArray<readonly [WriterMode, string]> = [
  ['write', 'Write'],
  ['preview', 'Read'],
  ['cast', 'Cast'],
  ['locations', 'Locations'],
];

/** Only the items that are there; a submenu with nothing in it is left out. */
function present(entries: ReadonlyArray<MenuEntry | false | null | undefined>): MenuEntry[] {
  return entries.filter((entry): entry is MenuEntry => {
    if (!entry) return false;
    return entry.kind !== 'submenu' || entry.entries.length > 0;
  });
}

function themeEntries(
  themes: readonly EditorThemeId[],
  current: EditorThemeId,
  choose: (theme: EditorThemeId) => void,
): MenuEntry[] {
  // The labels are fixed words, capitalised alike, so plain order is alphabetical order, without the
  // locale's collation data mapped in for a menu built on every render.
  return [...themes]
    .sort((a, b) => (EDITOR_THEME_LABELS[a] < EDITOR_THEME_LABELS[b] ? -1 : 1))
    .map((theme) => ({ label: EDITOR_THEME_LABELS[theme], checked: theme === current, onClick: () => choose(theme) }));
}

export function buildWriterMenus(input: WriterMenuInput): WriterMenu[] {
  const { files, app, switches } = input;
  const placeholderReason = input.placeholderReason || SIGN_IN_REQUIRED;
  const readOnlyReason = input.readOnlyReason || null;

  const placeholder = (label: string): MenuAction => ({
    label,
    onClick: nothing,
    disabled: true,
    disabledReason: placeholderReason,
  });
  /** Entries that would change the script stop while another device holds it. */
  const guarded = (entry: MenuAction): MenuAction =>
    readOnlyReason ? { ...entry, onClick: nothing, disabled: true, disabledReason: readOnlyReason } : entry;

  const pdfLabel =
    input.partsSelection.length > 0 ? `PDF (${describeParts(input.partsSelection)} highlighted)` : 'PDF';

  const { onImportClick, onDownloadFountain, exportPdf, onExportFdx } = input;
  const trailing = present([
    app?.account && { label: app.account.label, onClick: app.account.onOpen },
    ...(app?.sync ?? []).map((item): MenuAction =>
      item.onClick
        ? { label: item.label, onClick: item.onClick }
        : { label: item.label, onClick: nothing, disabled: true, disabledReason: item.disabledReason },
    ),
  ]);

  const file: WriterMenu = {
    label: 'File',
    entries: present([
      files && { label: 'New', shortcut: 'Cmd/Ctrl+N', onClick: files.onNew },
      files && { label: 'Open…', shortcut: 'Cmd/Ctrl+O', onClick: files.onOpen },
      files && {
        kind: 'submenu',
        label: 'Open Recent',
        entries: files.recent.map((entry) => ({ label: entry.label, onClick: () => files.onOpenRecent(entry.path) })),
      },
      files && SEPARATOR,
      files && { label: 'Save', shortcut: 'Cmd/Ctrl+S', onClick: files.onSave },
      files && { label: 'Save As…', shortcut: 'Cmd/Ctrl+Shift+S', onClick: files.onSaveAs },
      files && SEPARATOR,
      placeholder('Edit details…'),
      SEPARATOR,
      {
        kind: 'submenu',
        label: 'Import',
        entries: onImportClick
          ? IMPORT_CHOICES.map(([label, accept]) => guarded({ label, onClick: () => onImportClick(accept) }))
          : [],
      },
      {
        kind: 'submenu',
        label: 'Export',
        entries: present([
          onDownloadFountain && { label: 'Fountain', onClick: onDownloadFountain },
          exportPdf && { label: pdfLabel, onClick: exportPdf },
          onExportFdx && { label: 'Final Draft (.fdx)', onClick: onExportFdx },
        ]),
      },
      {
        kind: 'submenu',
        label: 'Version',
        entries: [guarded(placeholder('Save new version…')), placeholder('Manage versions…')],
      },
      { kind: 'submenu', label: 'Publish', entries: [guarded(placeholder('Publish current draft…'))] },
      trailing.length > 0 && SEPARATOR,
      ...trailing,
    ]),
  };

  const edit: WriterMenu = {
    label: 'Edit',
    entries: [
      guarded({ label: 'Undo', shortcut: 'Cmd/Ctrl+Z', onClick: input.onUndo, disabled: !input.history.canUndo }),
      guarded({ label: 'Redo', shortcut: 'Cmd/Ctrl+Shift+Z', onClick: input.onRedo, disabled: !input.history.canRedo }),
    ].map((entry) => (entry.disabled ? { ...entry, onClick: nothing } : entry)),
  };

  const view: WriterMenu = {
    label: 'View',
    entries: [
      ...MODE_ENTRIES.map(([mode, label]) => ({
        label,
        checked: input.mode === mode,
        onClick: () => input.onModeChange(mode),
      })),
      SEPARATOR,
      ...VIEW_SWITCHES.map(([name, label]) => ({
        label,
        checked: switches[name],
        onClick: () => input.onToggleSwitch(name),
      })),
      SEPARATOR,
      guarded({ label: 'Check spelling', checked: switches.spelling, onClick: () => input.onToggleSwitch('spelling') }),
      SEPARATOR,
      {
        kind: 'submenu',
        label: 'Editor theme',
        detail: EDITOR_THEME_LABELS[input.theme],
        entries: [
          { kind: 'heading', label: 'Light' },
          ...themeEntries(LIGHT_EDITOR_THEMES, input.theme, input.onThemeChange),
          { kind: 'heading', label: 'Dark' },
          ...themeEntries(DARK_EDITOR_THEMES, input.theme, input.onThemeChange),
        ],
      },
    ],
  };

  const help: WriterMenu = {
    label: 'Help',
    entries: present([
      { label: 'Fountain syntax reference…', onClick: input.onOpenHelp },
      (app?.onCheckForUpdates || app?.onShowLog || app?.onAbout) && SEPARATOR,
      app?.onCheckForUpdates && { label: 'Check for Updates…', onClick: app.onCheckForUpdates },
      app?.onShowLog && { label: 'Show Log…', onClick: app.onShowLog },
      app?.onAbout && { label: 'About Quorvallen Writer…', onClick: app.onAbout },
    ]),
  };

  return [file, edit, view, help];
}

/** The small tag after the toolbar's disabled Outline button. */
export function outlineTag(reason: string): string {
  return reason === SIGN_IN_REQUIRED ? 'Sign in' : reason;
}
