// What the launch and the sync operations use of the document controller's inside.
import type { FileCommands } from './fileCommands';
import type { OpenedFile } from './records';
import type { TextContent } from '../screenplay/textSource';
import type { DocumentPatch, DocumentReading, FileRecord, SaveMode } from './types';

/** What a replacing operation loads: a file, a new empty script, or nothing (cancelled). */
export type DocumentLoader = () => Promise<OpenedFile | 'new' | null | undefined>;

export interface DocumentHost {
  readonly commands: FileCommands;
  /** The newest state, including text typed a moment ago. */
  current(): DocumentReading;
  /** The text now, to compare with `sameContent` or read once with `contentString`. */
  content(): TextContent;
  update(patch: DocumentPatch): void;
  /** Runs `change` with one re-evaluation of timers and listeners at its end. */
  batch(change: () => void): void;
  /** Puts a whole new, clean document in place. */
  loadDocument(text: string, file: FileRecord | null): void;
  /** Gives the editor a text as if typed, the cursor at `cursor`. */
  showText(text: TextContent, cursor: number): void;
  /** The editor's cursor, or the last reported one without an editor. */
  editorCursor(): number;
  confirmDiscardIfDirty(): Promise<boolean>;
  refreshRecent(): Promise<void>;
  /** The save road with its failure shown in the save state; it never rejects. */
  runSave(mode: SaveMode): Promise<void>;
  /** Asks about unsaved text, loads, and asks again if the writer typed meanwhile. */
  replaceDocumentWith(loader: DocumentLoader): Promise<void>;
  noteRecovered(): void;
  fail(failure: unknown): void;
}
