// The writer pane's properties: what its host hands the writing screen.
import type { MutableRefObject } from 'react';
import type { EditorHandle } from '../editor/editorHandle';
import type { CharacterProfile } from '../screenplay/castTypes';
import type { LiveFigures, TextContent } from '../screenplay/textSource';
import type { ParsedScript } from '../screenplay/usePreviewModel';
import type { LocationDetails } from './locationDetails';
import type { AppMenu, FilesMenu } from './menuTypes';
import type { WriterMode } from './writerMode';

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
  'source' | 'previewTokens' | 'isParsing' | 'selectedAnchor' | 'scenes' | 'onSceneSelect' | 'pages' | 'breakdown' | 'readingParts'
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
