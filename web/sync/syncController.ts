// Keeps the open script in step with the draft it is linked to. The controller knows which file and
// account are open, runs every piece's work one step at a time on one queue and publishes one snapshot;
// the pieces do the work: the link's pull, push and settle (LinkSync), timers and waits (SyncSchedule),
// quiet checks (QuietChecks), linking and opening drafts (DraftLinking), conflict choices
// (ConflictChoices) and the status and notices (SyncStatusBoard). A generation number, moved on by
// every change of file or account, voids stale work.
import type { OpenResult } from '../document/draftFile';
import { OperationQueue } from '../document/operationQueue';
import type { SyncDocument } from '../document/types';
import { ConflictChoices, type ConflictChoice } from './conflictChoices';
import { contentHash } from './contentHash';
import type { SyncCopies } from './copies';
import { DraftLinking, type LinkResult } from './draftLinking';
import { LinkSync } from './linkSync';
import { QuietChecks } from './quietChecks';
import type { CommandError, DraftSummary, FileLink } from './records';
import { SessionPresence, type PresenceHost, type PresenceTarget, type PresenceView } from './sessionPresence';
import type { SyncClient } from './syncClient';
import { SyncSchedule } from './syncSchedule';
import type { SyncAccount, SyncHost, SyncReset, SyncScope } from './syncScope';
import { failureSentence } from './syncSentences';
import { SyncStatusBoard, type SyncNotice, type SyncStatus } from './syncStatus';
import type { TimerHandle } from './timers';

export type { OpenResult } from '../document/draftFile';
export type { ConflictChoice } from './conflictChoices';
export { NEW_LINK_ATTEMPTS, type LinkResult } from './draftLinking';
export { ASK_GAP_MS } from './quietChecks';
export { PUSH_DELAY_MS, QUIET_CHECK_MS, RETRY_WAITS_MS } from './syncSchedule';
export { UNRESOLVED_HASH, type OpenDraftFile, type SyncAccount, type SyncHost } from './syncScope';
export type { SyncNotice, SyncState, SyncStatus } from './syncStatus';

export const SYNC_STEP_FAILED = 'desktop: sync step failed';

export interface SyncSnapshot extends PresenceView {
  status: SyncStatus;
  link: FileLink | null;
  foreign: boolean;
  missing: boolean;
  working: boolean;
  notice: SyncNotice | null;
  syncedAt: string | null;
  pulledAt: string | null;
  failure: CommandError | null;
}

export interface SyncControllerOptions {
  client: SyncClient;
  copies: SyncCopies;
  host: SyncHost;
  onNotConnected?: () => void;
  hash?: (text: string) => Promise<string>;
  now?: () => number;
  setTimer?: (callback: () => void, ms: number) => TimerHandle;
  clearTimer?: (handle: TimerHandle) => void;
}

const NO_PRESENCE: PresenceView = { others: [], editingElsewhere: null, takeOverFailed: false, takingOver: false };

function sameSnapshot(a: SyncSnapshot, b: SyncSnapshot): boolean {
  const keys = Object.keys(a) as (keyof SyncSnapshot)[];
  return keys.length === Object.keys(b).length && keys.every((key) => Object.is(a[key], b[key]));
}

export class SyncController {
  private readonly client: SyncClient;
  private readonly host: SyncHost;
  private readonly onNotConnected: () => void;
  private readonly hash: (text: string) => Promise<string>;
  private readonly now: () => number;
  private readonly setTimer: (callback: () => void, ms: number) => TimerHandle;
  private readonly clearTimer: (handle: TimerHandle) => void;
  private readonly listeners = new Set<() => void>();
  private readonly queue = new OperationQueue({
    onFailure: (failure) => console.error(SYNC_STEP_FAILED, failure),
    onFinished: () => undefined,
  });
  private readonly status: SyncStatusBoard;
  private readonly schedule: SyncSchedule;
  private readonly linkSync: LinkSync;
  private readonly quietChecks: QuietChecks;
  private readonly linking: DraftLinking;
  private readonly conflicts: ConflictChoices;
  private readonly presence: SessionPresence;

  private generation = 0;
  private path: string | null = null;
  private revision = 0;
  private account: SyncAccount | null = null;
  private focused = false;
  private runningCommands = 0;
  private automaticRunQueued = false;
  private snapshot: SyncSnapshot;

  constructor(options: SyncControllerOptions) {
    this.client = options.client;
    this.host = options.host;
    this.onNotConnected = options.onNotConnected ?? (() => undefined);
    this.hash = options.hash ?? contentHash;
    this.now = options.now ?? (() => Date.now());
    this.setTimer = options.setTimer ?? ((callback, ms) => setTimeout(callback, ms));
    this.clearTimer = options.clearTimer ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));

    const scope = this.makeScope();
    const changed = () => this.emit();
    this.status = new SyncStatusBoard({ now: () => this.now(), draftTitle: () => this.linkSync.draftTitle(), changed });
    this.schedule = new SyncSchedule({
      setTimer: (callback, ms) => this.setTimer(callback, ms),
      clearTimer: (handle) => this.clearTimer(handle),
      runDue: () => this.queueAutomaticRun(),
      quietCheckDue: () => this.quietChecks.periodCame(),
      quietRetryDue: () => this.quietChecks.checkQuietly('retry'),
    });
    const { status, schedule } = this;
    this.linkSync = new LinkSync({ scope, status, schedule, changed, reevaluatePresence: () => this.presence.reevaluate() });
    const link = this.linkSync;
    this.quietChecks = new QuietChecks({
      scope,
      link,
      status,
      schedule,
      enqueue: (step) => this.queue.enqueue(step),
      busy: () => this.runningCommands > 0 || this.automaticRunQueued,
    });
    this.linking = new DraftLinking({
      scope,
      link,
      status,
      schedule,
      restart: () => this.restart(),
      unlinked: () => this.forget('unlinked'),
    });
    this.conflicts = new ConflictChoices({ scope, link, status, schedule, copies: options.copies });
    this.presence = new SessionPresence(this.presenceHost());
    this.snapshot = this.buildSnapshot();
  }

  // ---- reading -------------------------------------------------------------------------------

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  getSnapshot = (): SyncSnapshot => this.snapshot;

  /** Settles when the work queued so far has run. */
  idle(): Promise<void> {
    return this.queue.whenQueuedDone();
  }

  // ---- document, account, window -------------------------------------------------------------

  setDocument(path: string | null, revision = 0): void {
    if (path === this.path && revision === this.revision) return;
    this.path = path;
    this.revision = revision;
    this.restart();
  }

  setAccount(account: SyncAccount | null): void {
    const next = account ?? null;
    if ((next?.userId ?? null) === (this.account?.userId ?? null)) {
      this.account = next;
      return;
    }
    this.account = next;
    this.generation += 1;
    this.resetPieces('account');
    this.refreshStatus();
    if (this.path !== null) this.queueLinkRead();
  }

  // The open file's texts are read only where they are compared: each read of a long script's
  // text costs its length.
  saved(): void {
    const file = this.openFile();
    if (!file) {
      this.presence.reevaluate();
      return;
    }
    const read = () => file.savedText;
    if (this.linkSync.holdsPulledText) this.linkSync.forgetPulledUnless(file.savedLength, read);
    this.presence.reevaluate();
    if (this.linkSync.usable()) this.linkSync.pushAfterSave(file.savedLength, read);
  }

  edited(): void {
    const file = this.openFile();
    if (file && this.linkSync.holdsPulledText) this.linkSync.forgetPulledUnless(file.length, () => file.text);
    this.presence.reevaluate();
  }

  setWindowVisible(visible: boolean): void {
    if (!this.quietChecks.setVisible(visible)) return;
    if (!visible) {
      this.presence.poke();
      return;
    }
    this.quietChecks.checkQuietly('focus');
    this.presence.resume();
    this.presence.poke();
  }

  windowFocused(): void {
    this.focused = true;
    this.quietChecks.checkQuietly('focus');
    this.presence.focus();
  }

  windowBlurred(): void {
    this.focused = false;
  }

  syncNow(): Promise<void> {
    if (!this.linkSync.usable()) return Promise.resolve();
    this.schedule.cancelPending();
    this.linkSync.resumeByHand();
    const generation = this.generation;
    return this.queue.enqueue(() => this.linkSync.pullOrPush(generation, true));
  }

  takeOver(): Promise<void> {
    return this.presence.takeOver();
  }

  leave(): void {
    this.presence.leaveNow(true);
  }

  dismissNotice(): void {
    this.status.dismissNotice();
  }

  dismissPulled(): void {
    if (this.linkSync.hasPullMark) this.linkSync.forgetPulled(true);
  }

  dispose(): void {
    this.schedule.dispose();
    this.quietChecks.setVisible(false);
    this.presence.dispose();
    this.listeners.clear();
  }

  // ---- user commands ---------------------------------------------------------------------------

  listDrafts(): Promise<DraftSummary[]> {
    return this.linking.listDrafts();
  }

  linkNew(title: string): Promise<LinkResult> {
    const generation = this.generation;
    return this.runCommand(() => this.linking.linkNew(generation, title));
  }

  linkExisting(id: string): Promise<LinkResult> {
    const generation = this.generation;
    return this.runCommand(() => this.linking.linkExisting(generation, id));
  }

  openDraft(id: string): Promise<OpenResult> {
    return this.runCommand(() => this.linking.openDraft(id));
  }

  unlink(): Promise<void> {
    const generation = this.generation;
    return this.runCommand(() => this.linking.unlink(generation));
  }

  resolve(choice: ConflictChoice): Promise<void> {
    const generation = this.generation;
    return this.runCommand(() => this.conflicts.resolve(generation, choice));
  }

  // ---- the work queue --------------------------------------------------------------------------

  /** Queues a user command; the snapshot shows `working` while one runs or waits. */
  private runCommand<T>(command: () => Promise<T>): Promise<T> {
    this.runningCommands += 1;
    this.emit();
    let answer!: T;
    const done = this.queue.enqueue(async () => {
      try {
        answer = await command();
      } finally {
        this.runningCommands -= 1;
        this.emit();
      }
    });
    return done.then(() => answer);
  }

  /** One automatic run waits its turn at a time. */
  private queueAutomaticRun(): void {
    if (this.automaticRunQueued) return;
    this.automaticRunQueued = true;
    const generation = this.generation;
    void this.queue.enqueue(async () => {
      this.automaticRunQueued = false;
      await this.linkSync.pullOrPush(generation, false);
    });
  }

  private queueLinkRead(): void {
    const generation = this.generation;
    void this.queue.enqueue(() => this.readLink(generation));
  }

  // ---- the open file ---------------------------------------------------------------------------

  /** The open document when it is the file at `path`, else null. */
  private openFile(path: string | null = this.path): SyncDocument | null {
    if (path === null) return null;
    const document = this.host.document();
    return document.path === path ? document : null;
  }

  private hasUnsavedEdits(): boolean {
    const file = this.openFile();
    return file !== null && file.unsaved;
  }

  /** Another file, or the same one loaded again: everything starts over from its stored link. */
  private restart(): void {
    this.generation += 1;
    this.forget('script');
    if (this.path !== null) this.queueLinkRead();
  }

  private forget(reason: 'script' | 'unlinked'): void {
    this.resetPieces(reason);
    this.emit();
  }

  private resetPieces(reason: SyncReset): void {
    this.schedule.reset(reason);
    this.linkSync.reset(reason);
    this.status.reset(reason);
  }

  private refreshStatus(): void {
    if (!this.linkSync.current) {
      this.status.showUnlinked();
    } else if (this.linkSync.usable()) {
      const state = this.status.state;
      if (state === 'notConnected' || state === 'unlinked') this.status.showPending();
      else this.emit();
    } else {
      this.status.showNotConnected();
    }
  }

  /** Reads the open file's link and, when it is usable, runs at once. */
  private async readLink(generation: number): Promise<void> {
    const path = this.path;
    if (generation !== this.generation || path === null) return;
    let link: FileLink | null;
    try {
      link = await this.client.getLink(path);
    } catch (failure) {
      if (generation === this.generation) this.status.showNotice('error', failureSentence(failure));
      return;
    }
    if (generation !== this.generation) return;
    this.linkSync.useStoredLink(link);
    this.refreshStatus();
    if (this.linkSync.usable()) await this.linkSync.pullOrPush(generation, false);
  }

  // ---- snapshot and presence -------------------------------------------------------------------

  private emit(): void {
    const next = this.buildSnapshot();
    // An unchanged snapshot re-renders nothing: the page's first frame does not wait for a reset.
    if (!sameSnapshot(next, this.snapshot)) {
      this.snapshot = next;
      for (const listener of [...this.listeners]) listener();
    }
    this.presence.poke();
  }

  private buildSnapshot(): SyncSnapshot {
    const view = this.presence?.getView() ?? NO_PRESENCE;
    return {
      status: this.status.current,
      link: this.linkSync.current,
      foreign: this.linkSync.foreign(),
      missing: this.linkSync.draftMissing,
      working: this.runningCommands > 0,
      notice: this.status.notice,
      syncedAt: this.status.syncedAt,
      pulledAt: this.linkSync.lastPulledAt,
      others: view.others,
      editingElsewhere: view.editingElsewhere,
      takeOverFailed: view.takeOverFailed,
      takingOver: view.takingOver,
      failure: this.status.failure,
    };
  }

  /** Sends everything the presence needs sent before it leaves or hands the draft over. */
  private sendEverything(): Promise<void> {
    const generation = this.generation;
    return this.queue.enqueue(async () => {
      try {
        if (generation !== this.generation || !this.linkSync.automatic()) return;
        if (this.hasUnsavedEdits()) {
          await this.host.saveQuietly();
          if (generation !== this.generation) return;
        }
        if (this.status.state === 'conflict') return;
        await this.linkSync.pullOrPush(generation, false);
      } catch (failure) {
        this.linkSync.fail(generation, failure);
      }
    });
  }

  private makeScope(): SyncScope {
    return {
      client: this.client,
      host: this.host,
      hash: (text) => this.hash(text),
      now: () => this.now(),
      generation: () => this.generation,
      isCurrent: (generation) => generation === this.generation,
      path: () => this.path,
      account: () => this.account,
      openFile: (path) => this.openFile(path),
      hasUnsavedEdits: () => this.hasUnsavedEdits(),
      onNotConnected: () => this.onNotConnected(),
    };
  }

  private presenceHost(): PresenceHost {
    return {
      client: this.client,
      now: () => this.now(),
      setTimer: (callback, ms) => this.setTimer(callback, ms),
      clearTimer: (handle) => this.clearTimer(handle),
      visible: () => this.quietChecks.visible,
      focused: () => this.focused,
      target: () => this.presenceTarget(),
      online: () =>
        this.linkSync.usable() &&
        !this.linkSync.halted &&
        (this.status.state === 'synced' || this.status.state === 'syncing'),
      dirty: () => !this.openFile() || this.hasUnsavedEdits(),
      following: () => this.linkSync.applyingRemoteText,
      unsent: () => this.linkSync.hasUnsent(),
      moved: () => this.quietChecks.checkQuietly('moved'),
      flush: () => this.sendEverything(),
      catchUp: (updatedAt) => this.quietChecks.catchUp(updatedAt),
      failed: (generation, error) => this.linkSync.fail(generation, error, false),
      changed: () => this.emit(),
    };
  }

  private presenceTarget(): PresenceTarget | null {
    const link = this.linkSync.current;
    if (!link || !this.linkSync.automatic()) return null;
    return { draftId: link.draftId, generation: this.generation, baseUpdatedAt: link.baseUpdatedAt };
  }
}
