// The open file's link to its draft and the work that keeps them in step: an automatic or manual run,
// pulling newer text, pushing saved text and settling what the service answered, and what a failure
// does to the status and the waits.
import type { RemoteTextOutcome } from '../document/types';
import type { Draft, DraftSummary, FileLink, PushResult } from './records';
import { boundedDelayMs, serviceWaitMs } from './serviceDelay';
import { refuseIfTooLarge } from './syncClient';
import { hashIfSyncable, isKnownText } from './syncedText';
import type { SyncSchedule } from './syncSchedule';
import { UNRESOLVED_HASH, type SyncReset, type SyncScope } from './syncScope';
import type { SyncStatusBoard } from './syncStatus';
import { toSyncError } from './syncErrors';

type Stop = 'notConnected' | 'updateRequired' | 'missing';

const HALTING_KINDS: readonly string[] = ['offline', 'notConnected', 'updateRequired', 'missing'];

export interface LinkSyncOptions {
  scope: SyncScope;
  status: SyncStatusBoard;
  schedule: SyncSchedule;
  /** The presence looks again at whether the writer is editing. */
  reevaluatePresence(): void;
  /** Something the snapshot shows changed. */
  changed(): void;
}

/** What a link made by the writer starts from. */
export interface NewLink {
  link: FileLink;
  /** The text now known to equal the draft's, or null while a conflict remains. */
  inStepText: string | null;
  /** The service's text was put into the editor. */
  pulled: boolean;
}

export class LinkSync {
  private link: FileLink | null = null;
  /** Automatic syncing is halted until a manual sync, a new link, another file or another account. */
  private stop: Stop | null = null;
  /** The next automatic run pulls before it pushes. */
  private needsPull = true;
  /** The last text known to equal the draft's; spares hashing. */
  private inStepText: string | null = null;
  /** Remote texts being put into the editor right now. */
  private following = 0;
  /** When the draft was last asked for or a push last stored (ms). */
  private askedAt = -Infinity;
  private pulledAt: string | null = null;
  private pulledText: string | null = null;

  private readonly scope: SyncScope;
  private readonly status: SyncStatusBoard;
  private readonly schedule: SyncSchedule;

  constructor(private readonly options: LinkSyncOptions) {
    this.scope = options.scope;
    this.status = options.status;
    this.schedule = options.schedule;
  }

  // ---- reading -------------------------------------------------------------------------------

  get current(): FileLink | null {
    return this.link;
  }

  get halted(): boolean {
    return this.stop !== null;
  }

  get draftMissing(): boolean {
    return this.stop === 'missing';
  }

  get applyingRemoteText(): boolean {
    return this.following > 0;
  }

  get lastAskedAt(): number {
    return this.askedAt;
  }

  get lastPulledAt(): string | null {
    return this.pulledAt;
  }

  /** Whether a pulled text waits to be told apart from the writer's own. */
  get holdsPulledText(): boolean {
    return this.pulledText !== null;
  }

  get hasPullMark(): boolean {
    return this.pulledAt !== null || this.pulledText !== null;
  }

  /** A link exists and belongs to the connected account. */
  usable(): boolean {
    const account = this.scope.account();
    return this.link !== null && account !== null && this.link.userId === account.userId;
  }

  /** The link was made or found with different texts not yet settled. */
  unresolved(): boolean {
    return this.link !== null && this.link.syncedHash === UNRESOLVED_HASH;
  }

  /** A link exists and the connected account is another one. */
  foreign(): boolean {
    const account = this.scope.account();
    return this.link !== null && account !== null && this.link.userId !== account.userId;
  }

  draftTitle(): string {
    return this.link?.draftTitle ?? '';
  }

  /** Automatic work may go on: the link is usable, syncing is not halted and the file is open. */
  automatic(): boolean {
    return this.usable() && this.stop === null && this.scope.openFile() !== null;
  }

  // ---- changing the link ------------------------------------------------------------------------

  /**
   * Another file forgets the link and what was known of it; another account keeps the link (it is read
   * again) and the in-step text, which belongs to the link; a removed link leaves the next link to set
   * both. Each halt and pull mark goes.
   */
  reset(reason: SyncReset): void {
    this.stop = null;
    this.forgetPulled();
    if (reason !== 'account') this.link = null;
    if (reason === 'script') this.inStepText = null;
    if (reason !== 'unlinked') this.needsPull = true;
  }

  /** The link read for the file when it was opened. */
  useStoredLink(link: FileLink | null): void {
    this.link = link;
  }

  /** A link the writer just made; a pull is not needed, what is in step is known. */
  useNewLink(made: NewLink): void {
    this.link = made.link;
    this.stop = null;
    this.needsPull = false;
    this.inStepText = made.inStepText;
    if (made.pulled && made.inStepText !== null) this.markPulled(made.inStepText);
  }

  /** A manual sync lifts the halt and pulls first. */
  resumeByHand(): void {
    this.stop = null;
    this.needsPull = true;
  }

  /** Text the editor now shows did not reach the file; pull again after the next save. */
  pullAfterSave(): void {
    this.needsPull = true;
  }

  // ---- the pull mark -----------------------------------------------------------------------------

  markPulled(text: string): void {
    this.pulledAt = new Date(this.scope.now()).toISOString();
    this.pulledText = text;
  }

  forgetPulled(tell = false): void {
    this.pulledAt = null;
    this.pulledText = null;
    if (tell) this.options.changed();
  }

  /** The writer's text (`length` units, read by `read`) is no longer the pulled one: the header stops showing the pull. */
  forgetPulledUnless(length: number, read: () => string): void {
    if (this.pulledText !== null && !isKnownText(length, read, this.pulledText)) this.forgetPulled(true);
  }

  // ---- saves -------------------------------------------------------------------------------------

  /** A save of a text (`length` units, read by `read`) not in step with the draft pushes after the usual wait. */
  pushAfterSave(length: number, read: () => string): void {
    if (!this.usable() || this.stop !== null || this.status.state === 'conflict') return;
    if (this.following === 0 && !isKnownText(length, read, this.inStepText)) {
      if (this.status.state === 'synced') this.status.showPending();
      this.schedule.schedulePush();
    }
  }

  /** Whether the saved text may not be on the service yet. */
  async hasUnsent(): Promise<boolean> {
    const file = this.scope.openFile();
    if (!this.link || !file || this.unresolved() || file.unsaved) return true;
    const read = () => file.savedText;
    if (isKnownText(file.savedLength, read, this.inStepText)) return false;
    const hash = await hashIfSyncable(this.scope, file.savedLength, read);
    // A script over the service's size is not on it, whatever was synced before.
    if (hash === null) return true;
    const after = this.scope.openFile();
    return !after || !isKnownText(after.savedLength, () => after.savedText, read()) || hash !== this.link?.syncedHash;
  }

  // ---- running -----------------------------------------------------------------------------------

  /** One automatic run (a pull when one is due, else a push) or a manual one (save, then pull). */
  async pullOrPush(generation: number, manual: boolean): Promise<void> {
    if (!this.scope.isCurrent(generation) || !this.usable() || !this.scope.openFile()) return;
    if (!manual && (this.stop !== null || this.status.state === 'conflict')) return;
    try {
      if (manual) {
        this.forgetPulled();
        if (this.scope.hasUnsavedEdits()) {
          await this.scope.host.save();
          if (!this.scope.isCurrent(generation)) return;
        }
      }
      if (manual || this.needsPull || this.unresolved()) await this.pull(generation);
      else await this.push(generation);
    } catch (failure) {
      this.fail(generation, failure);
    }
  }

  /** Fetches the draft and brings whichever side is behind up to date, or finds a conflict. */
  async pull(generation: number, quietly = false): Promise<void> {
    const link = this.link;
    const path = this.scope.path();
    if (!link || path === null) return;
    if (!quietly) this.status.showSyncing();
    this.askedAt = this.scope.now();
    const draft = await this.scope.client.getDraft(link.draftId);
    if (!this.scope.isCurrent(generation)) return;
    this.needsPull = false;
    this.schedule.answered();
    this.schedule.cancelQuietRetry();
    const current = this.link ?? link;
    if (draft.updatedAt === current.baseUpdatedAt && current.syncedHash !== UNRESOLVED_HASH) {
      await this.push(generation);
      return;
    }
    await this.compareWithDraft(generation, path, draft, current);
  }

  /** The draft moved on the service: find which side changed and bring the other up to it. */
  private async compareWithDraft(generation: number, path: string, draft: Draft, linkBefore: FileLink): Promise<void> {
    const before = this.scope.openFile(path);
    if (!before) return;
    const [mine, theirs] = await Promise.all([
      hashIfSyncable(this.scope, before.length, () => before.text),
      this.scope.hash(draft.fountainSource),
    ]);
    if (!this.scope.isCurrent(generation)) return;
    const now = this.scope.openFile(path);
    if (!now) return;
    if (mine === theirs) {
      const editorText = before.text;
      if (now.unsaved) {
        this.needsPull = true;
        this.status.showPending();
        return;
      }
      await this.recordInStep(generation, path, draft, mine, editorText);
      if (this.scope.isCurrent(generation)) this.showInStep(editorText);
      return;
    }
    const latest = this.link ?? linkBefore;
    // This computer changed the text since the last sync, or has changes not yet saved: both sides moved.
    if (latest.syncedHash === UNRESOLVED_HASH || mine !== latest.syncedHash || now.unsaved) {
      this.showConflict(draft);
      return;
    }
    await this.takeDraftText(generation, path, draft, theirs, before.text);
  }

  /** Only the service changed: its text replaces the editor's, and counts as pulled. */
  private async takeDraftText(generation: number, path: string, draft: Draft, hash: string, expected: string): Promise<void> {
    this.following += 1;
    try {
      const outcome = await this.scope.host.applyRemote(path, draft.fountainSource, expected);
      if (outcome === 'gone' || !this.scope.isCurrent(generation)) return;
      if (outcome === 'changed') {
        this.showConflict(draft);
      } else if (outcome === 'unsaved') {
        this.needsPull = true;
        this.markPulled(draft.fountainSource);
        this.status.showPending();
      } else {
        await this.recordInStep(generation, path, draft, hash, draft.fountainSource);
        if (!this.scope.isCurrent(generation)) return;
        this.markPulled(draft.fountainSource);
        this.showInStep(draft.fountainSource);
      }
    } finally {
      this.following -= 1;
      this.options.reevaluatePresence();
    }
  }

  /** Pushes the saved text until what the file holds is on the service or something stops it. */
  async push(generation: number): Promise<void> {
    for (;;) {
      const link = this.link;
      const path = this.scope.path();
      const file = this.scope.openFile(path);
      if (!link || path === null || !file) return;
      refuseIfTooLarge(file.savedLength);
      const text = file.savedText;
      const hash = await this.scope.hash(text);
      if (!this.scope.isCurrent(generation) || !this.scope.openFile(path)) return;
      if (hash === link.syncedHash) {
        this.inStepText = text;
        this.status.showSynced();
        return;
      }
      this.status.showSyncing();
      const result = await this.scope.client.push({ id: link.draftId, fountainSource: text, baseUpdatedAt: link.baseUpdatedAt });
      this.schedule.answered();
      if (!(await this.settle(generation, path, link, text, hash, result))) return;
    }
  }

  /**
   * Records what a push of `text` (hashing to `hash`) against `link` was answered. Answers whether the
   * text is now in step and the work may go on.
   */
  async settle(
    generation: number,
    path: string,
    link: FileLink,
    text: string,
    hash: string,
    result: PushResult,
  ): Promise<boolean> {
    if (result.state === 'stored') {
      this.askedAt = this.scope.now();
      const next: FileLink = {
        ...link,
        draftTitle: result.draft.title,
        baseUpdatedAt: result.draft.updatedAt,
        syncedHash: hash,
      };
      if (this.scope.isCurrent(generation)) {
        await this.scope.client.setLink(path, next);
        if (!this.scope.isCurrent(generation)) return false;
        this.link = next;
        this.inStepText = text;
        return true;
      }
      // The writer moved on; the earlier file's link still records what the service now holds.
      if (this.scope.path() !== path) await this.scope.client.setLink(path, next);
      return false;
    }
    if (!this.scope.isCurrent(generation)) return false;
    const theirs = await this.scope.hash(result.draft.fountainSource);
    if (theirs === hash) {
      await this.recordInStep(generation, path, result.draft, hash, text);
      return this.scope.isCurrent(generation);
    }
    if (this.scope.isCurrent(generation)) this.showConflict(result.draft);
    return false;
  }

  /** Stores the link as in step with `draft`, whose text is `text` hashing to `hash`. */
  async recordInStep(generation: number, path: string, draft: Draft | DraftSummary, hash: string, text: string): Promise<void> {
    const current = this.link;
    if (!current) return;
    const next: FileLink = { ...current, draftTitle: draft.title, baseUpdatedAt: draft.updatedAt, syncedHash: hash };
    await this.scope.client.setLink(path, next);
    if (!this.scope.isCurrent(generation)) return;
    this.link = next;
    this.inStepText = text;
  }

  /** `text` equals the draft's: synced when the file holds it, else pending with a push to come. */
  showInStep(text: string): void {
    const file = this.scope.openFile();
    if (!file) return;
    if (isKnownText(file.savedLength, () => file.savedText, text)) {
      this.status.showSynced();
    } else {
      this.status.showPending();
      this.schedule.schedulePush();
    }
  }

  showConflict(theirs: Draft): void {
    this.forgetPulled();
    this.status.showConflict(theirs);
  }

  /** Puts the service's text into the editor; a save meanwhile is the apply's, not the writer's. */
  async applyRemoteText(path: string, text: string, expected: string): Promise<RemoteTextOutcome> {
    this.following += 1;
    try {
      return await this.scope.host.applyRemote(path, text, expected);
    } finally {
      this.following -= 1;
    }
  }

  // ---- failures ----------------------------------------------------------------------------------

  /**
   * What a failure of the work queued in `generation` does: a quiet check's passing failure only tries
   * again later; others show, and halt, retry or wait for the writer by kind.
   */
  fail(generation: number, failure: unknown, quietly = false): void {
    if (!this.scope.isCurrent(generation) || !this.link) return;
    const error = toSyncError(failure);
    this.needsPull = true;
    if (quietly && !HALTING_KINDS.includes(error.kind)) {
      let wait = this.schedule.nextWait();
      if (error.kind === 'throttled') wait = Math.max(wait, serviceWaitMs(error.retryAfter));
      this.schedule.scheduleQuietRetry(boundedDelayMs(wait));
      return;
    }
    this.status.recordFailure(error);
    switch (error.kind) {
      case 'offline':
        this.status.set({ state: 'offline', draftTitle: this.draftTitle() });
        this.schedule.scheduleRetry(this.schedule.nextWait());
        return;
      case 'notConnected':
        this.halt('notConnected');
        this.status.showNotConnected();
        this.scope.onNotConnected();
        return;
      case 'updateRequired':
        this.halt('updateRequired');
        this.status.set({ state: 'updateRequired', draftTitle: this.draftTitle(), minVersion: error.minVersion ?? '' });
        return;
      case 'missing':
        this.halt('missing');
        this.status.showError(error);
        return;
      case 'throttled':
        this.schedule.scheduleRetry(serviceWaitMs(Math.max(1, error.retryAfter ?? 0)));
        this.status.showError(error);
        return;
      default:
        this.status.showError(error);
    }
  }

  private halt(stop: Stop): void {
    this.stop = stop;
    this.schedule.cancelPending();
  }
}
