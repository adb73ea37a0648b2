// The open document as the screens and the sync controller see it.
import type { RecentFile, ReopenResult, SavedFile } from './records';
import type { LiveFigures, TextContent, TextSource } from '../screenplay/textSource';
import type { TextParts } from '../editor/editorText';

export interface FileRecord {
  path: string;
  name: string;
  modifiedMs: number;
}

export type SaveState =
  | { kind: 'idle' }
  | { kind: 'saving' }
  /** `at`: when the save finished, ISO 8601 in UTC. */
  | { kind: 'saved'; at: string }
  | { kind: 'error'; message: string };

export type SaveMode = 'save' | 'autosave' | 'saveAs';

export interface DocumentError {
  /** Counts up per error, so the same message twice is two notices. */
  id: number;
  message: string;
}

export type LaunchResult =
  | { kind: 'reopened'; path: string; revision: number }
  | Extract<ReopenResult, { kind: 'missing' | 'unreachable' | 'unreadable' }>;

/** The open script without its text, which is the editor's (see `DocumentReading`). */
export interface DocumentState {
  file: FileRecord | null;
  isDirty: boolean;
  saveState: SaveState;
  lastError: DocumentError | null;
  recent: RecentFile[];
  draftName: string | null;
  loadRevision: number;
  launch: LaunchResult | null;
  launched: boolean;
  autosaveSuspended: boolean;
}

/** The state with the text, the cursor and the saved text as they were when it was read. */
export interface DocumentReading extends DocumentState {
  /** The whole text as one string, built when read. */
  readonly documentValue: string;
  readonly cursorPosition: number;
  /** The text as last loaded or saved, built when read. */
  readonly savedText: string;
}

/** A change of the state; `savedText` is the text a load or a save leaves saved. */
export type DocumentPatch = Partial<DocumentState> & {
  savedText?: TextContent;
  /** The text a save is writing now, or null once it has answered. */
  writing?: TextContent | null;
};

/** An import's converted text and its title, or nothing when there is nothing to import. */
export interface ConvertedDocument {
  /** The text, or for a long one the parts it was read in, which joined read as it. */
  content: string | TextParts;
  title: string;
}

export type ImportConversion = () => Promise<ConvertedDocument | null | undefined>;

/** The open script as sync reads it: the figures first, the texts made into strings only when read. */
export interface SyncDocument {
  path: string | null;
  /** The editor's text's length in UTF-16 units, read without making its string. */
  length: number;
  /** The saved text's length, read the same way. */
  savedLength: number;
  /** Whether the editor's text differs from the saved text, as the document keeps it. */
  unsaved: boolean;
  text: string;
  savedText: string;
}

export type RemoteTextOutcome = 'applied' | 'unsaved' | 'changed' | 'gone';

export type OpenDraftOutcome =
  | { state: 'cancelled' }
  | { state: 'kept'; path: string; name: string }
  | { state: 'opened'; path: string }
  | { state: 'failed'; message: string };

export type OpenPathOutcome = { state: 'opened' } | { state: 'cancelled' } | { state: 'failed'; message: string };

/** Writes a text to a file the writer chooses; nothing when they cancel. */
export type SaveDraftOperation = () => Promise<SavedFile | null | undefined>;

export interface DocumentOperations {
  /** `text` is the editor's own immutable text, or a string; `figures` come with the editor's own changes. */
  handleDocumentChange(text: TextContent, cursor?: number, figures?: LiveFigures | null): void;
  dismissError(): void;
  newFile(): Promise<void>;
  open(): Promise<void>;
  openRecent(path: string): Promise<void>;
  save(): Promise<void>;
  saveAs(): Promise<void>;
  /** Whether the window may close or the program quit. */
  confirmClose(): Promise<boolean>;
  /** Answers whether the converted text replaced the open script. */
  importDocument(conversion: ImportConversion): Promise<boolean>;
  syncDocument(): SyncDocument;
  saveQuietly(): Promise<void>;
  applyRemoteText(path: string, text: string, expected: string): Promise<RemoteTextOutcome>;
  openDraftFile(text: string, saveDraft: SaveDraftOperation): Promise<OpenDraftOutcome>;
  openPath(path: string): Promise<OpenPathOutcome>;
  /** True when the document is clean after a save. */
  saveForRestart(): Promise<boolean>;
}

export type DocumentController = Omit<DocumentState, 'launched' | 'autosaveSuspended'> &
  DocumentOperations & {
    /** The text and cursor as they change; `documentValue` and `cursorPosition` read them when asked. */
    readonly documentValue: string;
    readonly cursorPosition: number;
    textSource: TextSource;
  };
