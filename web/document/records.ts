// The answers of the native file commands, as the page receives them.

/** A script read from disk. */
export interface OpenedFile {
  path: string;
  name: string;
  contents: string;
  /** The file's last-write time, milliseconds since 1970. */
  modifiedMs: number;
}

/** A script written to disk. */
export interface SavedFile {
  path: string;
  name: string;
  modifiedMs: number;
}

export type SaveResult =
  | ({ kind: 'saved' } & SavedFile)
  | { kind: 'changedOnDisk'; diskModifiedMs: number };

export interface SaveOptions {
  /** The file's time when it was last read or written; a different time on disk is a change. */
  expectedModifiedMs: number | null;
  overwriteChanged: boolean;
}

export interface RecentFile {
  path: string;
  name: string;
}

/** The copy of unsaved text kept across a crash. */
export interface Recovery {
  contents: string;
  path: string | null;
  name: string | null;
  baseModifiedMs: number | null;
  savedAtMs: number;
}

export type ReopenResult =
  | { kind: 'none' }
  | ({ kind: 'opened' } & OpenedFile)
  | { kind: 'missing'; path: string; name: string }
  | { kind: 'unreachable'; path: string; name: string }
  | { kind: 'unreadable'; path: string; name: string; message: string };

export type ExportKind = 'pdf' | 'fdx' | 'fountain';
