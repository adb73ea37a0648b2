// The service's drafts and sessions, the links and copies, as the native sync commands hand them
// to the page (camelCase).

/** A draft without its text. */
export interface DraftSummary {
  id: string;
  title: string;
  logline: string | null;
  status: string;
  createdAt: string;
  /** When the draft last changed: the base time of pushes. */
  updatedAt: string;
}

/** A draft with its script text. */
export interface Draft extends DraftSummary {
  fountainSource: string;
}

export interface NewDraft {
  title: string;
  fountainSource: string;
}

export interface PushRequest {
  id: string;
  fountainSource: string;
  baseUpdatedAt: string;
  /** Only when a conflict is settled by keeping this computer's text. */
  snapshotReplaced?: boolean;
}

export type PushResult = { state: 'stored'; draft: DraftSummary } | { state: 'conflict'; draft: Draft };

export interface SessionLock {
  mine: boolean;
  label: string;
  kind: string;
  expiresAt: string;
}

export interface SessionOther {
  kind: string;
  label: string;
  lastSeenAt: string;
}

export interface SessionState {
  lock: SessionLock | null;
  others: SessionOther[];
  updatedAt: string;
}

/** The link of one local script to a draft. */
export interface FileLink {
  draftId: string;
  draftTitle: string;
  userId: string;
  baseUpdatedAt: string;
  /** Lower-case hexadecimal SHA-256 of the text last synced; empty while a difference is unsettled. */
  syncedHash: string;
  linkedAt: string;
}

export interface SavedCopy {
  path: string;
  name: string;
  /** Written next to the script rather than in the app's copies folder. */
  beside: boolean;
}

export interface PairedFile {
  path: string;
  name: string;
  exists: boolean;
}

/** The error object of a failed sync_ or account_ command, or one the page makes of any failure. */
export interface CommandError {
  kind: string;
  message: string;
  reference?: string | null;
  retryAfter?: number;
  minVersion?: string;
}
