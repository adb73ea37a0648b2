import { describe, expect, it, vi } from 'vitest';
import type { MenuAction, MenuEntry, WriterMenu } from '../types';
import { buildWriterMenus, outlineTag, type WriterMenuInput } from './menuModel';

function input(overrides: Partial<WriterMenuInput> = {}): WriterMenuInput {
  return {
    files: {
      onNew: vi.fn(),
      onOpen: vi.fn(),
      onSave: vi.fn(),
      onSaveAs: vi.fn(),
      recent: [{ path: '/scripts/a.fountain', label: 'a.fountain' }],
      onOpenRecent: vi.fn(),
    },
    app: { onShowLog: vi.fn() },
    onImportClick: vi.fn(),
    onDownloadFountain: vi.fn(),
    exportPdf: vi.fn(),
    onExportFdx: vi.fn(),
    mode: 'write',
    onModeChange: vi.fn(),
    switches: { screenplayTyping: true, screenplayLayout: true, fitWidth: false, spelling: false },
    onToggleSwitch: vi.fn(),
    theme: 'dark',
    onThemeChange: vi.fn(),
    history: { canUndo: true, canRedo: true },
    onUndo: vi.fn(),
    onRedo: vi.fn(),
    partsSelection: [],
    onOpenHelp: vi.fn(),
    ...overrides,
  };
}

function menu(menus: WriterMenu[], label: string): MenuEntry[] {
  const found = menus.find((each) => each.label === label);
  if (!found) throw new Error(`no menu ${label}`);
  return found.entries;
}

/** Every entry by its path of labels, "File/Import/PDF…"; separators as "—". */
function flatten(entries: MenuEntry[], prefix = ''): Array<[string, MenuEntry]> {
  return entries.flatMap((entry): Array<[string, MenuEntry]> => {
    if (entry.kind === 'separator') return [[`${prefix}—`, entry]];
    const path = `${prefix}${entry.label}`;
    if (entry.kind === 'submenu') return [[path, entry], ...flatten(entry.entries, `${path}/`)];
    return [[path, entry]];
  });
}

function entryAt(menus: WriterMenu[], path: string): MenuAction {
  const [menuLabel, ...rest] = path.split('/');
  const found = flatten(menu(menus, menuLabel)).find(([each]) => each === rest.join('/'));
  if (!found) throw new Error(`no entry ${path}`);
  return found[1] as MenuAction;
}

function labels(entries: MenuEntry[]): string[] {
  return entries.map((entry) => (entry.kind === 'separator' ? '—' : entry.label));
}

describe('buildWriterMenus', () => {
  it('lays out the four menus in order with their entries', () => {
    const menus = buildWriterMenus(input());
    expect(menus.map((each) => each.label)).toEqual(['File', 'Edit', 'View', 'Help']);
    expect(labels(menu(menus, 'File'))).toEqual([
      'New',
      'Open…',
      'Open Recent',
      '—',
      'Save',
      'Save As…',
      '—',
      'Edit details…',
      '—',
      'Import',
      'Export',
      'Version',
      'Publish',
    ]);
    expect(labels(menu(menus, 'View'))).toEqual([
      'Write',
      'Read',
      'Cast',
      'Locations',
      '—',
      'Screenplay typing',
      'Screenplay layout',
      'Fit width',
      '—',
      'Check spelling',
      '—',
      'Editor theme',
    ]);
    expect(labels(menu(menus, 'Help'))).toEqual(['Fountain syntax reference…', '—', 'Show Log…']);
  });

  // Each case: the input, then [entry path, what it must show].
  const cases: Array<{
    name: string;
    overrides: Partial<WriterMenuInput>;
    expected: Array<[string, Partial<MenuAction> | 'absent']>;
  }> = [
    {
      name: 'no account connected: placeholders ask to sign in',
      overrides: {},
      expected: [
        ['File/Edit details…', { disabled: true, disabledReason: 'Sign in required' }],
        ['File/Version/Save new version…', { disabled: true, disabledReason: 'Sign in required' }],
        ['File/Version/Manage versions…', { disabled: true, disabledReason: 'Sign in required' }],
        ['File/Publish/Publish current draft…', { disabled: true, disabledReason: 'Sign in required' }],
      ],
    },
    {
      name: 'an account connected: placeholders name the service site, the account and sync entries show',
      overrides: {
        placeholderReason: 'On quorvallen.com',
        app: {
          onShowLog: vi.fn(),
          account: { label: 'Signed in as ann@example.com', onOpen: vi.fn() },
          sync: [
            { id: 'sync_open_from', label: 'Open from Quorvallen…', onClick: vi.fn() },
            { id: 'sync_link', label: 'Put this script on Quorvallen…', disabledReason: 'Save the script first' },
          ],
        },
      },
      expected: [
        ['File/Edit details…', { disabledReason: 'On quorvallen.com' }],
        ['File/Publish/Publish current draft…', { disabledReason: 'On quorvallen.com' }],
        ['File/Signed in as ann@example.com', { disabled: undefined }],
        ['File/Open from Quorvallen…', { disabled: undefined }],
        ['File/Put this script on Quorvallen…', { disabled: true, disabledReason: 'Save the script first' }],
      ],
    },
    {
      name: 'read-only: script-changing entries carry the reason, the rest stay usable',
      overrides: { readOnlyReason: 'Being edited on Laptop. Take over to change this.' },
      expected: [
        ['File/Import/PDF…', { disabled: true, disabledReason: 'Being edited on Laptop. Take over to change this.' }],
        ['Edit/Undo', { disabled: true, disabledReason: 'Being edited on Laptop. Take over to change this.' }],
        ['Edit/Redo', { disabled: true, disabledReason: 'Being edited on Laptop. Take over to change this.' }],
        ['View/Check spelling', { disabled: true, disabledReason: 'Being edited on Laptop. Take over to change this.' }],
        ['File/Version/Save new version…', { disabledReason: 'Being edited on Laptop. Take over to change this.' }],
        ['File/Version/Manage versions…', { disabledReason: 'Sign in required' }],
        ['File/Publish/Publish current draft…', { disabledReason: 'Being edited on Laptop. Take over to change this.' }],
        ['File/Edit details…', { disabledReason: 'Sign in required' }],
        ['File/New', { disabled: undefined }],
        ['File/Save', { disabled: undefined }],
        ['File/Export/PDF', { disabled: undefined }],
        ['View/Fit width', { disabled: undefined }],
      ],
    },
    {
      name: 'an empty recent list removes Open Recent',
      overrides: {
        files: { onNew: vi.fn(), onOpen: vi.fn(), onSave: vi.fn(), onSaveAs: vi.fn(), recent: [], onOpenRecent: vi.fn() },
      },
      expected: [['File/Open Recent', 'absent']],
    },
    {
      name: 'two parts highlighted name both in the PDF entry',
      overrides: { partsSelection: ['MARA', '@directions'] },
      expected: [['File/Export/PDF (MARA, Stage directions highlighted)', { disabled: undefined }]],
    },
    {
      name: 'four parts highlighted are counted in the PDF entry',
      overrides: { partsSelection: ['A', 'B', 'C', 'D'] },
      expected: [['File/Export/PDF (4 parts highlighted)', {}]],
    },
    {
      name: 'nothing to undo disables Undo and shows its shortcut, no reason',
      overrides: { history: { canUndo: false, canRedo: true } },
      expected: [
        ['Edit/Undo', { disabled: true, disabledReason: undefined, shortcut: 'Cmd/Ctrl+Z' }],
        ['Edit/Redo', { disabled: false, shortcut: 'Cmd/Ctrl+Shift+Z' }],
      ],
    },
    {
      name: 'updates and About appear only when given',
      overrides: { app: { onShowLog: vi.fn(), onCheckForUpdates: vi.fn(), onAbout: vi.fn() } },
      expected: [
        ['Help/Check for Updates…', {}],
        ['Help/About Quorvallen Writer…', {}],
      ],
    },
  ];

  it.each(cases)('$name', ({ overrides, expected }) => {
    const menus = buildWriterMenus(input(overrides));
    for (const [path, shape] of expected) {
      if (shape === 'absent') {
        expect(() => entryAt(menus, path), path).toThrow();
        continue;
      }
      const entry = entryAt(menus, path);
      for (const [key, value] of Object.entries(shape)) expect(entry[key as keyof MenuAction], `${path} ${key}`).toBe(value);
    }
  });

  it('makes disabled and placeholder entries do nothing and wires the rest', () => {
    const given = input({ readOnlyReason: 'Held elsewhere', history: { canUndo: false, canRedo: true } });
    const menus = buildWriterMenus(given);
    entryAt(menus, 'File/Import/PDF…').onClick();
    entryAt(menus, 'Edit/Redo').onClick();
    entryAt(menus, 'File/Edit details…').onClick();
    expect(given.onImportClick).not.toHaveBeenCalled();
    expect(given.onRedo).not.toHaveBeenCalled();

    const wired = input();
    entryAt(buildWriterMenus(wired), 'File/Import/Word (.docx)…').onClick();
    expect(wired.onImportClick).toHaveBeenCalledWith('.docx');
    entryAt(buildWriterMenus(wired), 'File/Open Recent/a.fountain').onClick();
    expect(wired.files?.onOpenRecent).toHaveBeenCalledWith('/scripts/a.fountain');
    entryAt(buildWriterMenus(wired), 'View/Read').onClick();
    expect(wired.onModeChange).toHaveBeenCalledWith('preview');
    entryAt(buildWriterMenus(wired), 'View/Check spelling').onClick();
    expect(wired.onToggleSwitch).toHaveBeenCalledWith('spelling');
  });

  it('marks the current mode and switches as checked', () => {
    const menus = buildWriterMenus(
      input({ mode: 'cast', switches: { screenplayTyping: false, screenplayLayout: true, fitWidth: true, spelling: true } }),
    );
    expect(entryAt(menus, 'View/Cast').checked).toBe(true);
    expect(entryAt(menus, 'View/Write').checked).toBe(false);
    expect(entryAt(menus, 'View/Screenplay typing').checked).toBe(false);
    expect(entryAt(menus, 'View/Fit width').checked).toBe(true);
    expect(entryAt(menus, 'View/Check spelling').checked).toBe(true);
  });

  it('groups the themes under Light and Dark, each sorted by label, the current one checked', () => {
    const choose = vi.fn();
    const menus = buildWriterMenus(input({ theme: 'ocean', onThemeChange: choose }));
    const theme = menu(menus, 'View').find((entry) => entry.kind === 'submenu' && entry.label === 'Editor theme');
    if (!theme || theme.kind !== 'submenu') throw new Error('no theme submenu');
    expect(theme.detail).toBe('Ocean Depths');
    expect(labels(theme.entries)).toEqual([
      'Light',
      'Daylight',
      'Paper White',
      'Solarized',
      'Sunset Glow',
      'Dark',
      'Aurora',
      'Dracula',
      'Midnight',
      'Ocean Depths',
      'Quor Dark',
      'Slate Mono',
    ]);
    expect(theme.entries[0]).toEqual({ kind: 'heading', label: 'Light' });
    const checked = theme.entries.filter((entry) => entry.kind === undefined && entry.checked).map((entry) => (entry as MenuAction).label);
    expect(checked).toEqual(['Ocean Depths']);
    (theme.entries.find((entry) => (entry as MenuAction).label === 'Paper White') as MenuAction).onClick();
    expect(choose).toHaveBeenCalledWith('paper');
  });

  it('leaves out submenus with nothing in them and the separator before a missing account', () => {
    const menus = buildWriterMenus(
      input({ onImportClick: undefined, onDownloadFountain: undefined, exportPdf: undefined, onExportFdx: undefined }),
    );
    const file = labels(menu(menus, 'File'));
    expect(file).not.toContain('Import');
    expect(file).not.toContain('Export');
    expect(file.at(-1)).toBe('Publish');
  });

  it('tags the outline placeholder', () => {
    expect(outlineTag('Sign in required')).toBe('Sign in');
    expect(outlineTag('On quorvallen.com')).toBe('On quorvallen.com');
  });
});
