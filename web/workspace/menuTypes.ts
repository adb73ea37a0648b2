// The menus the writing screen shows, as its host fills them.
import type { SyncMenuItem } from '../sync/screens/syncStatusText';

export interface MenuAction {
  kind?: 'action';
  label: string;
  onClick: () => void;
  shortcut?: string;
  /** Present makes the entry a check entry. */
  checked?: boolean;
  disabled?: boolean;
  disabledReason?: string;
}

export interface MenuSeparator {
  kind: 'separator';
}

export interface MenuHeading {
  kind: 'heading';
  label: string;
}

export interface MenuSubmenu {
  kind: 'submenu';
  label: string;
  detail?: string;
  entries: MenuEntry[];
}

export type MenuEntry = MenuAction | MenuSeparator | MenuHeading | MenuSubmenu;

export interface WriterMenu {
  label: string;
  entries: MenuEntry[];
}

export interface RecentMenuEntry {
  path: string;
  label: string;
}

export interface FilesMenu {
  onNew: () => void;
  onOpen: () => void;
  onSave: () => void;
  onSaveAs: () => void;
  recent: RecentMenuEntry[];
  onOpenRecent: (path: string) => void;
}

export interface CastNote {
  lead: string;
  link: { label: string; href: string };
}

export interface AppMenu {
  /** Absent while the program has no About screen; the Help menu then has no About entry. */
  onAbout?: () => void;
  /** Only when updates are supported. */
  onCheckForUpdates?: () => void;
  onShowLog?: () => void;
  /** Absent while the program has no account screen; the File menu then has no account entry. */
  account?: { label: string; onOpen: () => void };
  sync?: SyncMenuItem[];
  castNote?: CastNote;
}
