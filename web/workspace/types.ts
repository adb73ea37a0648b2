// The records the writing screen shares with its host: menus, notices, save state, the in-memory
// profiles and location details, and the writer pane's properties.
import type { MutableRefObject } from 'react';
import type { EditorHandle } from '../editor/editorHandle';
import type {
  Breakdown,
  CharacterProfile,
  ElementTypeLabel,
  LineKind,
  SceneAnchor,
  SceneEntry,
  ScriptToken,
  WriterStats,
} from '../screenplay/types';

export type { CharacterProfile } from '../screenplay/types';

/** The four screens of the stage; `preview` is the one the writer knows as Read. */
export type WriterMode = 'write' | 'preview' | 'cast' | 'locations';

export const WRITER_MODES: readonly WriterMode[] = ['write', 'preview', 'cast', 'locations'];

export const MODE_LABELS: Readonly<Record<WriterMode, string>> = {
  write: 'Write',
  preview: 'Read',
  cast: 'Cast',
  locations: 'Locations',
};

// ---------------------------------------------------------------------------
// Menus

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

/** One sync entry of the File menu: with `onClick` it runs, without it shows `disabledReason`. */
export interface SyncMenuItem {
  id: string;
  label: string;
  onClick?: () => void;
  disabledReason?: string;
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

// ---------------------------------------------------------------------------
// Header and notices

export type AutosaveState = 'error' | 'saving' | 'unsaved' | 'saved';

export interface AutosaveStatus {
  status: AutosaveState;
  errorMessage?: string;
  /** A time: a Date, milliseconds since 1970, or a time stamp text. */
  lastSavedAt?: Date | number | string;
  resourceLabel?: string;
}

export interface HeaderStatus {
  label: string;
  isPublished: boolean;
  onClick?: () => void;
  hint?: string;
}

export type { Notice, NoticeAction } from '../document/notice';

// ---------------------------------------------------------------------------
// Locations

export interface LocationDetails {
  location_key: string;
  display_name: string | null;
  description: string | null;
  address: string | null;
  scouting_notes: string | null;
}

// ---------------------------------------------------------------------------
// The writer pane

export interface ExportPdfOptions {
  highlightParts?: string[];
}

export interface ReadOnlyState {
  reason: string;
}

export interface WriterPaneProps {
  className?: string;
  mode: WriterMode;
  onModeChange: (mode: WriterMode) => void;
  documentValue: string;
  onDocumentChange: (text: string, cursor?: number) => void;
  editorHandleRef: MutableRefObject<EditorHandle | null>;
  previewTokens: ScriptToken[];
  isParsing: boolean;
  selectedAnchor: SceneAnchor | null;
  scenes: SceneEntry[];
  activeSceneNo: number | null;
  onSceneSelect: (sceneNo: number) => void;
  writerStats: WriterStats;
  currentElementType: ElementTypeLabel;
  currentElementKind: LineKind;
  currentLinePreview: string;
  breakdown: Breakdown;
  previewBodyRef: MutableRefObject<HTMLDivElement | null>;
  characterProfiles: { profiles: CharacterProfile[]; onSave: (profile: CharacterProfile) => void };
  locationDetails: {
    details: LocationDetails[];
    onSave: (details: LocationDetails) => void;
    canEditProductionNotes: boolean;
    signUpHref: string;
  };
  onImportClick?: (accept?: string) => void;
  onDownloadFountain?: () => void;
  onExportPdf?: (options?: ExportPdfOptions) => void;
  onExportFdx?: () => void;
  versionsCta?: { button?: boolean; reason?: string };
  readOnly?: ReadOnlyState;
  files?: FilesMenu;
  app?: AppMenu;
}
