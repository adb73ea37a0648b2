// The records the writing screen shares with its host: menus, notices, save state, the in-memory
// profiles and location details, and the writer pane's properties.
import type { MutableRefObject } from 'react';
import type { EditorHandle } from '../editor/editorHandle';
import type { CharacterProfile } from '../screenplay/types';
import type { LiveFigures, TextContent } from '../screenplay/textSource';
import type { ParsedScript } from '../screenplay/usePreviewModel';
import type { SyncMenuItem } from '../sync/screens/syncStatusText';

export type { CharacterProfile } from '../screenplay/types';

/** The screens of the stage; `preview` is the one the writer knows as Read. */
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

export type { SyncMenuItem } from '../sync/screens/syncStatusText';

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

export type { HeaderStatus } from '../sync/screens/syncStatusText';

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
  /** The way out, offered where a refused key shows the reason; without `run` it cannot be taken now. */
  action?: { label: string; run?: () => void };
}

/** The parsed script the pane shows, as the preview model gives it; the pane follows the figures at the cursor itself. */
export type WriterPaneScript = Pick<
  ParsedScript,
  'source' | 'previewTokens' | 'isParsing' | 'selectedAnchor' | 'scenes' | 'onSceneSelect' | 'pages' | 'breakdown'
>;

export interface WriterPaneProps {
  className?: string;
  /** Which screen shows; the root keeps it. */
  view: { mode: WriterMode; onModeChange: (mode: WriterMode) => void };
  /** Changes to the open script's text, owned by the document controller; the text itself comes with `script.source`. */
  document: {
    /** The editor's own text at each change; `figures` come with the changes it made itself. */
    onDocumentChange: (text: TextContent, cursor?: number, figures?: LiveFigures | null) => void;
    /** Present while another device holds the draft's editing session. */
    readOnly?: ReadOnlyState;
  };
  script: WriterPaneScript;
  /** What the root reaches inside the pane: the editor, and the read view's scrolling body. */
  refs: {
    editorHandleRef: MutableRefObject<EditorHandle | null>;
    previewBodyRef: MutableRefObject<HTMLDivElement | null>;
  };
  /** What the writer keeps about the characters and the locations. */
  notes: {
    characterProfiles: { profiles: CharacterProfile[]; onSave: (profile: CharacterProfile) => void };
    locationDetails: {
      details: LocationDetails[];
      onSave: (details: LocationDetails) => void;
      canEditProductionNotes: boolean;
      signUpHref: string;
    };
  };
  /** Import of a file as a new script, and the three exports. */
  transfers: {
    onImportClick?: (accept?: string) => void;
    onDownloadFountain?: () => void;
    onExportPdf?: (options?: ExportPdfOptions) => void;
    onExportFdx?: () => void;
  };
  /** What the menus offer beyond the pane's own entries. */
  menus: {
    files?: FilesMenu;
    app?: AppMenu;
    versionsCta?: { button?: boolean; reason?: string };
  };
}
