// What every piece of the sync controller reads of it: the service, the open document, the clock, and
// which file, account and generation the controller is on now.
import type { OpenDraftOutcome, RemoteTextOutcome, SaveDraftOperation, SyncDocument } from '../document/types';
import type { SyncClient } from './syncClient';

/** An empty `syncedHash` marks a link whose text differs from the draft's and has not been settled. */
export const UNRESOLVED_HASH = '';

export interface SyncAccount {
  userId: string;
}

export type OpenDraftFile = (text: string, saveDraft: SaveDraftOperation) => Promise<OpenDraftOutcome>;

/** What the controller needs of the open document. */
export interface SyncHost {
  document(): SyncDocument;
  save(): Promise<void>;
  saveQuietly(): Promise<void>;
  applyRemote(path: string, text: string, expected: string): Promise<RemoteTextOutcome>;
  openDraftFile?: OpenDraftFile;
}

export interface SyncScope {
  readonly client: SyncClient;
  readonly host: SyncHost;
  hash(text: string): Promise<string>;
  now(): number;
  /** The generation now: it moves on with every change of file or account. */
  generation(): number;
  /** Work queued in `generation` may go on: the file and account are still the ones it was queued for. */
  isCurrent(generation: number): boolean;
  path(): string | null;
  account(): SyncAccount | null;
  /** The open document when it is the file at `path` (by default the controller's file), else null. */
  openFile(path?: string | null): SyncDocument | null;
  /** The controller's file is open and its editor text differs from the saved text. */
  hasUnsavedEdits(): boolean;
  /** Asks the root to read the account again (the key was refused). */
  onNotConnected(): void;
}

/**
 * Why the pieces forget state: another file or a reload of it (`script`), another account (`account`:
 * the file and its link stay), or the link removed (`unlinked`). Each piece says what it clears for each.
 */
export type SyncReset = 'script' | 'account' | 'unlinked';
