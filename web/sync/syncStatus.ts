// The sync status the header shows, the failure behind it, the notice bar's current notice and the
// time the script was last in step: one owner for what the writer is told.
import type { CommandError, Draft } from './records';
import type { SyncReset } from './syncScope';
import { referenceOf } from './syncSentences';
import { syncErrorMessage } from './syncErrors';

export type SyncStatus =
  | { state: 'unlinked' }
  | { state: 'pending'; draftTitle: string }
  | { state: 'syncing'; draftTitle: string }
  | { state: 'synced'; draftTitle: string; at: string }
  | { state: 'conflict'; draftTitle: string; theirs: Draft }
  | { state: 'offline'; draftTitle: string }
  | { state: 'notConnected'; draftTitle: string }
  | { state: 'updateRequired'; draftTitle: string; minVersion: string }
  | { state: 'error'; draftTitle: string; message: string; reference: string | null };

/** One object for every unlinked state, so that a reset of an unlinked script changes no snapshot. */
const UNLINKED: SyncStatus = Object.freeze({ state: 'unlinked' });

export type SyncState = SyncStatus['state'];

export interface SyncNotice {
  id: number;
  kind: 'info' | 'error';
  message: string;
}

/** The states a failure stands behind; every other state clears the failure. */
const FAILING_STATES: readonly SyncState[] = ['error', 'offline', 'notConnected', 'updateRequired'];

export interface StatusBoardOptions {
  now(): number;
  /** The linked draft's title, "" when unknown. */
  draftTitle(): string;
  /** Something the snapshot shows changed. */
  changed(): void;
}

export class SyncStatusBoard {
  private status: SyncStatus = UNLINKED;
  private lastFailure: CommandError | null = null;
  private shownNotice: SyncNotice | null = null;
  private noticeCount = 0;
  private inStepAt: string | null = null;

  constructor(private readonly options: StatusBoardOptions) {}

  get current(): SyncStatus {
    return this.status;
  }

  get state(): SyncState {
    return this.status.state;
  }

  get failure(): CommandError | null {
    return this.lastFailure;
  }

  get notice(): SyncNotice | null {
    return this.shownNotice;
  }

  get syncedAt(): string | null {
    return this.inStepAt;
  }

  set(status: SyncStatus): void {
    if (!FAILING_STATES.includes(status.state)) this.lastFailure = null;
    this.status = status;
    this.options.changed();
  }

  showUnlinked(): void {
    this.set(UNLINKED);
  }

  showPending(): void {
    this.set({ state: 'pending', draftTitle: this.options.draftTitle() });
  }

  showSyncing(): void {
    this.set({ state: 'syncing', draftTitle: this.options.draftTitle() });
  }

  showNotConnected(): void {
    this.set({ state: 'notConnected', draftTitle: this.options.draftTitle() });
  }

  showSynced(): void {
    this.inStepAt = new Date(this.options.now()).toISOString();
    this.set({ state: 'synced', draftTitle: this.options.draftTitle(), at: this.inStepAt });
  }

  showConflict(theirs: Draft): void {
    this.set({ state: 'conflict', draftTitle: this.options.draftTitle(), theirs });
  }

  /** Keeps `error` as the failure behind the status that `show` sets next. */
  recordFailure(error: CommandError): void {
    this.lastFailure = error;
  }

  showError(error: CommandError): void {
    this.set({
      state: 'error',
      draftTitle: this.options.draftTitle(),
      message: syncErrorMessage(error),
      reference: referenceOf(error),
    });
  }

  showNotice(kind: SyncNotice['kind'], message: string): void {
    this.noticeCount += 1;
    this.shownNotice = { id: this.noticeCount, kind, message };
    this.options.changed();
  }

  dismissNotice(): void {
    if (this.shownNotice === null) return;
    this.shownNotice = null;
    this.options.changed();
  }

  /**
   * Another file forgets everything, its notice included; another account keeps the status for the
   * controller to judge again and the notice, which is still about this script; a removed link shows
   * unlinked and keeps the notice. Quiet: the caller tells the listeners once every piece is reset.
   */
  reset(reason: SyncReset): void {
    this.lastFailure = null;
    this.inStepAt = null;
    if (reason === 'script') this.shownNotice = null;
    if (reason !== 'account') this.status = UNLINKED;
  }
}
