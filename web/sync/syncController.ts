// Keeps the open script in step with the draft it is linked to: reads the link, pushes after saves,
// pulls newer text, finds conflicts, retries with growing waits and checks quietly while visible.
// All service work runs one step at a time on one chain; a generation number voids stale work.
import type { SavedFile } from '../document/records';
import type { OpenDraftOutcome, RemoteTextOutcome, SaveDraftOperation, SyncDocument } from '../document/types';
import { contentHash } from './contentHash';
import { copyFileName, describeCopy, fileNameOf, safeScriptFileName, type SyncCopies } from './copies';
import type { CommandError, Draft, DraftSummary, FileLink, PushResult, SavedCopy } from './records';
import { boundedDelayMs, serviceWaitMs } from './serviceDelay';
import { SessionPresence, type PresenceHost, type PresenceTarget, type PresenceView } from './sessionPresence';
import type { SyncClient } from './syncClient';
import { syncErrorMessage, toSyncError } from './syncErrors';
import { SERVICE_HOST } from '../shell/serviceOrigin';
import type { TimerHandle } from './timers';

export const PUSH_DELAY_MS = 3000;
export const RETRY_WAITS_MS = [5000, 15_000, 60_000, 300_000] as const;
export const ASK_GAP_MS = 15_000;
export const QUIET_CHECK_MS = 60_000;
export const UNRESOLVED_HASH = '';
/** How often storing a new draft's link is tried before the writer is told which draft it made. */
export const NEW_LINK_ATTEMPTS = 2;
export const SYNC_STEP_FAILED = 'desktop: sync step failed';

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

export type SyncState = SyncStatus['state'];

export interface SyncNotice {
  id: number;
  kind: 'info' | 'error';
  message: string;
}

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

export type LinkResult = { ok: true; conflict: boolean } | { ok: false; message: string };

export type OpenResult =
  | { state: 'opened'; path: string }
  | { state: 'cancelled' }
  | { state: 'failed'; message: string; reference: string | null };

export type ConflictChoice = 'keepMine' | 'keepTheirs' | 'saveTheirsAsCopy';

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

type Stop = 'notConnected' | 'updateRequired' | 'missing';
type CheckReason = 'focus' | 'timer' | 'retry' | 'moved';
type TimerName = 'pushTimer' | 'retryTimer' | 'quietTimer' | 'quietRetryTimer';

const NOTHING_CHANGED = 'Nothing was changed.';
const SAVE_FIRST = 'Save this script to a file before putting it on Quorvallen.';
const CONNECT_FIRST = 'Connect to Quorvallen first.';
const KEPT_TYPING = 'You kept typing, so nothing was changed. Choose the draft again when you are ready.';
const APPLIED_UNSAVED =
  'The draft is in the editor, but the file could not be written, so it is not syncing yet. Save the script, then choose the draft again.';
const CANNOT_OPEN_DRAFTS = 'Drafts cannot be opened here.';
const ACCOUNT_CHANGED = 'The connected account changed, so nothing was opened.';
const NOTHING_OPENED = 'Nothing was opened.';
const CONFLICT_UNSAVED = 'This script could not be saved, so nothing was changed. Save it, then choose again.';

class Abandoned extends Error {}

function errorText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'string') return failure;
  if (typeof failure === 'object' && failure !== null && 'message' in failure) {
    return String((failure as { message: unknown }).message);
  }
  return 'Something went wrong.';
}

function referenceOf(error: CommandError): string | null {
  return error.kind === 'server' ? (error.reference ?? null) : null;
}

export class SyncController {
  private readonly client: SyncClient;
  private readonly copies: SyncCopies;
  private readonly host: SyncHost;
  private readonly onNotConnected: () => void;
  private readonly hash: (text: string) => Promise<string>;
  private readonly now: () => number;
  private readonly setTimer: (callback: () => void, ms: number) => TimerHandle;
  private readonly clearTimer: (handle: TimerHandle) => void;
  private readonly presence: SessionPresence;
  private readonly listeners = new Set<() => void>();

  private generation = 0;
  private path: string | null = null;
  private revision = 0;
  private account: SyncAccount | null = null;
  private link: FileLink | null = null;
  private status: SyncStatus = { state: 'unlinked' };
  private stop: Stop | null = null;
  private failure: CommandError | null = null;
  private needsPull = true;
  private working = 0;
  private notice: SyncNotice | null = null;
  private noticeCount = 0;
  private offlineStep = 0;
  private inStepText: string | null = null;
  private chain: Promise<void> = Promise.resolve();
  private autoQueued = false;
  private timers: Record<TimerName, TimerHandle | null> = {
    pushTimer: null,
    retryTimer: null,
    quietTimer: null,
    quietRetryTimer: null,
  };
  private syncedAt: string | null = null;
  private pulledAt: string | null = null;
  private pulledText: string | null = null;
  private visible = false;
  private focused = false;
  private quietQueued = false;
  private askedAt = -Infinity;
  private following = 0;
  private snapshot: SyncSnapshot;

  constructor(options: SyncControllerOptions) {
    this.client = options.client;
    this.copies = options.copies;
    this.host = options.host;
    this.onNotConnected = options.onNotConnected ?? (() => undefined);
    this.hash = options.hash ?? contentHash;
    this.now = options.now ?? (() => Date.now());
    this.setTimer = options.setTimer ?? ((callback, ms) => setTimeout(callback, ms));
    this.clearTimer = options.clearTimer ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));
    this.presence = new SessionPresence(this.presenceHost());
    this.snapshot = this.build();
  }

  // ---- reading -------------------------------------------------------------------------------

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  getSnapshot = (): SyncSnapshot => this.snapshot;

  idle(): Promise<void> {
    return this.chain;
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
    this.cancelTimers();
    this.stop = null;
    this.failure = null;
    this.syncedAt = null;
    this.clearPull();
    this.needsPull = true;
    this.offlineStep = 0;
    this.refreshStatus();
    if (this.path !== null) this.queueStart();
  }

  saved(): void {
    const here = this.here();
    if (this.pulledText !== null && here && here.savedText !== this.pulledText) this.clearPull(true);
    this.presence.reevaluate();
    if (!this.usable() || this.stop !== null || this.status.state === 'conflict' || !here) return;
    if (here.savedText !== this.inStepText && this.following === 0) {
      if (this.status.state === 'synced') this.setStatus({ state: 'pending', draftTitle: this.title() });
      this.schedulePush();
    }
  }

  edited(): void {
    const here = this.here();
    if (this.pulledText !== null && here && here.text !== this.pulledText) this.clearPull(true);
    this.presence.reevaluate();
  }

  setWindowVisible(visible: boolean): void {
    if (visible === this.visible) return;
    this.visible = visible;
    if (!visible) {
      this.cancel('quietTimer');
      this.presence.poke();
      return;
    }
    this.armQuiet();
    this.check('focus');
    this.presence.resume();
    this.presence.poke();
  }

  windowFocused(): void {
    this.focused = true;
    this.check('focus');
    this.presence.focus();
  }

  windowBlurred(): void {
    this.focused = false;
  }

  syncNow(): Promise<void> {
    if (!this.usable()) return Promise.resolve();
    this.cancelTimers();
    this.stop = null;
    this.needsPull = true;
    const g = this.generation;
    return this.enqueue(() => this.run(g, true));
  }

  takeOver(): Promise<void> {
    return this.presence.takeOver();
  }

  leave(): void {
    this.presence.leaveNow(true);
  }

  dismissNotice(): void {
    if (this.notice === null) return;
    this.notice = null;
    this.emit();
  }

  dismissPulled(): void {
    if (this.pulledAt === null && this.pulledText === null) return;
    this.clearPull(true);
  }

  dispose(): void {
    this.cancelTimers();
    this.cancel('quietTimer');
    this.visible = false;
    this.presence.dispose();
    this.listeners.clear();
  }

  // ---- user commands ---------------------------------------------------------------------------

  async listDrafts(): Promise<DraftSummary[]> {
    try {
      return await this.client.listDrafts();
    } catch (failure) {
      if (toSyncError(failure).kind === 'notConnected') this.onNotConnected();
      throw failure;
    }
  }

  linkNew(title: string): Promise<LinkResult> {
    return this.linkWith(async (path, account, text) => {
      const draft = await this.client.createDraft({ title, fountainSource: text });
      const link = this.newLink(draft, account, await this.hash(text));
      return { link, draft, text, conflict: false, created: true };
    });
  }

  linkExisting(id: string): Promise<LinkResult> {
    return this.linkWith(async (path, account, text, g) => {
      const draft = await this.client.getDraft(id);
      const [mine, theirs] = await Promise.all([this.hash(text), this.hash(draft.fountainSource)]);
      if (mine === theirs) return { link: this.newLink(draft, account, mine), draft, text, conflict: false };
      if (text.trim() !== '') {
        return { link: this.newLink(draft, account, UNRESOLVED_HASH), draft, text: null, conflict: true };
      }
      this.following += 1;
      let outcome: RemoteTextOutcome;
      try {
        outcome = await this.host.applyRemote(path, draft.fountainSource, text);
      } finally {
        this.following -= 1;
      }
      if (!this.alive(g)) throw new Abandoned();
      if (outcome === 'unsaved') return { refusal: APPLIED_UNSAVED };
      if (outcome === 'changed') return { refusal: KEPT_TYPING };
      if (outcome === 'gone') return { refusal: NOTHING_CHANGED };
      return {
        link: this.newLink(draft, account, theirs),
        draft,
        text: draft.fountainSource,
        conflict: false,
        pulled: true,
      };
    });
  }

  openDraft(id: string): Promise<OpenResult> {
    return this.command(async () => {
      let result: OpenResult = { state: 'failed', message: NOTHING_OPENED, reference: null };
      let written: string | null = null;
      try {
        const account = this.account;
        const openDraftFile = this.host.openDraftFile;
        if (!account) return { state: 'failed', message: CONNECT_FIRST, reference: null };
        if (!openDraftFile) return { state: 'failed', message: CANNOT_OPEN_DRAFTS, reference: null };
        const draft = await this.client.getDraft(id);
        const hash = await this.hash(draft.fountainSource);
        if (this.account?.userId !== account.userId) {
          return { state: 'failed', message: ACCOUNT_CHANGED, reference: null };
        }
        const saveDraft = async (): Promise<SavedFile | null> => {
          const saved = await this.client.saveDraftAs(safeScriptFileName(draft.title), draft.fountainSource);
          if (saved) written = saved.path;
          return saved ?? null;
        };
        const outcome = await openDraftFile(draft.fountainSource, saveDraft);
        if (outcome.state === 'cancelled') result = { state: 'cancelled' };
        else if (outcome.state === 'failed') result = { state: 'failed', message: outcome.message, reference: null };
        else if (outcome.state === 'kept') {
          result = {
            state: 'failed',
            message: `The draft was saved as “${outcome.name}”, but it was not opened because this script has unsaved changes. Open it from the File menu, then choose its draft to sync it.`,
            reference: null,
          };
        } else {
          written = outcome.path;
          try {
            await this.client.setLink(outcome.path, this.newLink(draft, account, hash));
            result = { state: 'opened', path: outcome.path };
          } catch (failure) {
            const error = toSyncError(failure);
            if (error.kind === 'notConnected') this.onNotConnected();
            result = {
              state: 'failed',
              message: `The draft is open and saved as “${fileNameOf(outcome.path)}”, but syncing could not be set up. ${syncErrorMessage(error)} Choose the draft again from the File menu.`,
              reference: null,
            };
          }
        }
      } catch (failure) {
        const error = toSyncError(failure);
        if (error.kind === 'notConnected') this.onNotConnected();
        result = { state: 'failed', message: syncErrorMessage(error), reference: referenceOf(error) };
      } finally {
        if (written !== null && this.here(written)) this.restart();
      }
      return result;
    });
  }

  unlink(): Promise<void> {
    const g = this.generation;
    return this.command(async () => {
      const path = this.path;
      if (!this.alive(g) || path === null || !this.here() || !this.link) return;
      try {
        await this.client.removeLink(path);
      } catch (failure) {
        this.say('error', syncErrorMessage(toSyncError(failure)));
        return;
      }
      if (!this.alive(g)) return;
      this.cancelTimers();
      this.link = null;
      this.stop = null;
      this.syncedAt = null;
      this.clearPull();
      this.setStatus({ state: 'unlinked' });
    });
  }

  resolve(choice: ConflictChoice): Promise<void> {
    const g = this.generation;
    return this.command(async () => {
      try {
        await this.settleConflict(g, choice);
      } catch (failure) {
        this.fail(g, failure);
      }
    });
  }

  // ---- the work chain --------------------------------------------------------------------------

  private enqueue(step: () => Promise<void>): Promise<void> {
    const next = this.chain.then(step).catch((failure: unknown) => {
      console.error(SYNC_STEP_FAILED, failure);
    });
    this.chain = next;
    return next;
  }

  private command<T>(step: () => Promise<T>): Promise<T> {
    this.working += 1;
    this.emit();
    let answer!: T;
    const done = this.enqueue(async () => {
      try {
        answer = await step();
      } finally {
        this.working -= 1;
        this.emit();
      }
    });
    return done.then(() => answer);
  }

  private queueAuto(): void {
    if (this.autoQueued) return;
    this.autoQueued = true;
    const g = this.generation;
    void this.enqueue(async () => {
      this.autoQueued = false;
      await this.run(g, false);
    });
  }

  private queueStart(): void {
    const g = this.generation;
    void this.enqueue(() => this.start(g));
  }

  // ---- predicates ------------------------------------------------------------------------------

  private alive(g: number): boolean {
    return g === this.generation;
  }

  private usable(): boolean {
    return this.link !== null && this.account !== null && this.link.userId === this.account.userId;
  }

  private unresolved(): boolean {
    return this.link !== null && this.link.syncedHash === UNRESOLVED_HASH;
  }

  private here(path: string | null = this.path): SyncDocument | null {
    if (path === null) return null;
    const document = this.host.document();
    return document.path === path ? document : null;
  }

  private dirty(): boolean {
    const here = this.here();
    return here !== null && here.text !== here.savedText;
  }

  private title(): string {
    return this.link?.draftTitle ?? '';
  }

  // ---- document changes ------------------------------------------------------------------------

  private restart(): void {
    this.generation += 1;
    this.cancelTimers();
    this.link = null;
    this.stop = null;
    this.failure = null;
    this.notice = null;
    this.inStepText = null;
    this.syncedAt = null;
    this.clearPull();
    this.needsPull = true;
    this.offlineStep = 0;
    this.setStatus({ state: 'unlinked' });
    if (this.path !== null) this.queueStart();
  }

  private refreshStatus(): void {
    if (!this.link) {
      this.setStatus({ state: 'unlinked' });
    } else if (this.usable()) {
      const state = this.status.state;
      if (state === 'notConnected' || state === 'unlinked') this.setStatus({ state: 'pending', draftTitle: this.title() });
      else this.emit();
    } else {
      this.setStatus({ state: 'notConnected', draftTitle: this.title() });
    }
  }

  private async start(g: number): Promise<void> {
    const path = this.path;
    if (!this.alive(g) || path === null) return;
    let link: FileLink | null;
    try {
      link = await this.client.getLink(path);
    } catch (failure) {
      if (this.alive(g)) this.say('error', syncErrorMessage(toSyncError(failure)));
      return;
    }
    if (!this.alive(g)) return;
    this.link = link;
    this.refreshStatus();
    if (this.usable()) await this.run(g, false);
  }

  // ---- pull and push ---------------------------------------------------------------------------

  private async run(g: number, manual: boolean): Promise<void> {
    if (!this.alive(g) || !this.usable() || !this.here()) return;
    if (!manual && (this.stop !== null || this.status.state === 'conflict')) return;
    try {
      if (manual) {
        this.clearPull();
        if (this.dirty()) {
          await this.host.save();
          if (!this.alive(g)) return;
        }
      }
      if (manual || this.needsPull || this.unresolved()) await this.pull(g);
      else await this.push(g);
    } catch (failure) {
      this.fail(g, failure);
    }
  }

  private async pull(g: number, quiet = false): Promise<void> {
    const link = this.link;
    const path = this.path;
    if (!link || path === null) return;
    if (!quiet) this.setStatus({ state: 'syncing', draftTitle: this.title() });
    this.askedAt = this.now();
    const draft = await this.client.getDraft(link.draftId);
    if (!this.alive(g)) return;
    this.needsPull = false;
    this.offlineStep = 0;
    this.cancel('quietRetryTimer');
    const current = this.link ?? link;
    if (draft.updatedAt === current.baseUpdatedAt && current.syncedHash !== UNRESOLVED_HASH) {
      await this.push(g);
      return;
    }
    const before = this.here(path);
    if (!before) return;
    const [mine, theirs] = await Promise.all([this.hash(before.text), this.hash(draft.fountainSource)]);
    if (!this.alive(g)) return;
    const now = this.here(path);
    if (!now) return;
    const editorText = before.text;
    if (mine === theirs) {
      if (now.savedText !== now.text) {
        this.needsPull = true;
        this.setStatus({ state: 'pending', draftTitle: this.title() });
        return;
      }
      await this.adopt(g, path, draft, mine, editorText);
      if (this.alive(g)) this.setInStep(editorText);
      return;
    }
    const latest = this.link ?? current;
    // This computer changed the text since the last sync, or has changes not yet saved: both sides moved.
    if (latest.syncedHash === UNRESOLVED_HASH || mine !== latest.syncedHash || now.savedText !== now.text) {
      this.setConflict(draft);
      return;
    }
    this.following += 1;
    try {
      const outcome = await this.host.applyRemote(path, draft.fountainSource, editorText);
      if (outcome === 'gone' || !this.alive(g)) return;
      if (outcome === 'changed') {
        this.setConflict(draft);
      } else if (outcome === 'unsaved') {
        this.needsPull = true;
        this.markPulled(draft.fountainSource);
        this.setStatus({ state: 'pending', draftTitle: this.title() });
      } else {
        await this.adopt(g, path, draft, theirs, draft.fountainSource);
        if (!this.alive(g)) return;
        this.markPulled(draft.fountainSource);
        this.setInStep(draft.fountainSource);
      }
    } finally {
      this.following -= 1;
      this.presence.reevaluate();
    }
  }

  private async push(g: number): Promise<void> {
    for (;;) {
      const link = this.link;
      const path = this.path;
      const here = this.here(path);
      if (!link || path === null || !here) return;
      const text = here.savedText;
      const hash = await this.hash(text);
      if (!this.alive(g) || !this.here(path)) return;
      if (hash === link.syncedHash) {
        this.inStepText = text;
        this.setSynced();
        return;
      }
      this.setStatus({ state: 'syncing', draftTitle: this.title() });
      const result = await this.client.push({ id: link.draftId, fountainSource: text, baseUpdatedAt: link.baseUpdatedAt });
      this.offlineStep = 0;
      if (!(await this.settle(g, path, link, text, hash, result))) return;
    }
  }

  private async settle(
    g: number,
    path: string,
    link: FileLink,
    text: string,
    hash: string,
    result: PushResult,
  ): Promise<boolean> {
    if (result.state === 'stored') {
      this.askedAt = this.now();
      const next: FileLink = {
        ...link,
        draftTitle: result.draft.title,
        baseUpdatedAt: result.draft.updatedAt,
        syncedHash: hash,
      };
      if (this.alive(g)) {
        await this.client.setLink(path, next);
        if (!this.alive(g)) return false;
        this.link = next;
        this.inStepText = text;
        return true;
      }
      // The writer moved on; the earlier file's link still records what the service now holds.
      if (this.path !== path) await this.client.setLink(path, next);
      return false;
    }
    if (!this.alive(g)) return false;
    const theirs = await this.hash(result.draft.fountainSource);
    if (theirs === hash) {
      await this.adopt(g, path, result.draft, hash, text);
      return this.alive(g);
    }
    if (this.alive(g)) this.setConflict(result.draft);
    return false;
  }

  private async adopt(g: number, path: string, draft: Draft | DraftSummary, hash: string, text: string): Promise<void> {
    const current = this.link;
    if (!current) return;
    const next: FileLink = { ...current, draftTitle: draft.title, baseUpdatedAt: draft.updatedAt, syncedHash: hash };
    await this.client.setLink(path, next);
    if (!this.alive(g)) return;
    this.link = next;
    this.inStepText = text;
  }

  private setInStep(text: string): void {
    const here = this.here();
    if (!here) return;
    if (here.savedText === text) {
      this.setSynced();
    } else {
      this.setStatus({ state: 'pending', draftTitle: this.title() });
      this.schedulePush();
    }
  }

  private setSynced(): void {
    this.syncedAt = new Date(this.now()).toISOString();
    this.setStatus({ state: 'synced', draftTitle: this.title(), at: this.syncedAt });
  }

  private setConflict(theirs: Draft): void {
    this.clearPull();
    this.setStatus({ state: 'conflict', draftTitle: this.title(), theirs });
  }

  private markPulled(text: string): void {
    this.pulledAt = new Date(this.now()).toISOString();
    this.pulledText = text;
  }

  private clearPull(emit = false): void {
    this.pulledAt = null;
    this.pulledText = null;
    if (emit) this.emit();
  }

  private schedulePush(): void {
    this.restartTimer('pushTimer', PUSH_DELAY_MS, () => this.queueAuto());
  }

  // ---- failures --------------------------------------------------------------------------------

  private fail(g: number, failure: unknown, quiet = false): void {
    if (!this.alive(g) || !this.link) return;
    const error = toSyncError(failure);
    this.needsPull = true;
    const halting = ['offline', 'notConnected', 'updateRequired', 'missing'].includes(error.kind);
    if (quiet && !halting) {
      let wait = this.nextWait();
      if (error.kind === 'throttled') wait = Math.max(wait, serviceWaitMs(error.retryAfter));
      this.scheduleQuietRetry(boundedDelayMs(wait));
      return;
    }
    this.failure = error;
    const title = this.title();
    switch (error.kind) {
      case 'offline':
        this.setStatus({ state: 'offline', draftTitle: title });
        this.scheduleRetry(this.nextWait());
        return;
      case 'notConnected':
        this.stop = 'notConnected';
        this.cancelTimers();
        this.setStatus({ state: 'notConnected', draftTitle: title });
        this.onNotConnected();
        return;
      case 'updateRequired':
        this.stop = 'updateRequired';
        this.cancelTimers();
        this.setStatus({ state: 'updateRequired', draftTitle: title, minVersion: error.minVersion ?? '' });
        return;
      case 'missing':
        this.stop = 'missing';
        this.cancelTimers();
        this.setError(error);
        return;
      case 'throttled':
        this.scheduleRetry(serviceWaitMs(Math.max(1, error.retryAfter ?? 0)));
        this.setError(error);
        return;
      default:
        this.setError(error);
    }
  }

  private setError(error: CommandError): void {
    this.setStatus({
      state: 'error',
      draftTitle: this.title(),
      message: syncErrorMessage(error),
      reference: referenceOf(error),
    });
  }

  private nextWait(): number {
    const wait = RETRY_WAITS_MS[Math.min(this.offlineStep, RETRY_WAITS_MS.length - 1)];
    this.offlineStep += 1;
    return wait;
  }

  private scheduleRetry(ms: number): void {
    this.restartTimer('retryTimer', ms, () => this.queueAuto());
  }

  private setStatus(status: SyncStatus): void {
    if (!['error', 'offline', 'notConnected', 'updateRequired'].includes(status.state)) this.failure = null;
    this.status = status;
    this.emit();
  }

  // ---- quiet checks ----------------------------------------------------------------------------

  private armQuiet(): void {
    this.restartTimer('quietTimer', QUIET_CHECK_MS, () => {
      if (!this.visible) return;
      this.armQuiet();
      this.check('timer');
    });
  }

  private quiet(reason: CheckReason): boolean {
    if (!this.usable() || this.stop !== null || !this.here() || this.working > 0 || this.autoQueued) return false;
    if (this.timers.pushTimer !== null) return false;
    if (this.status.state === 'synced') return true;
    return this.status.state === 'offline' && reason === 'focus';
  }

  private check(reason: CheckReason): boolean {
    if (this.quietQueued || !this.quiet(reason)) return false;
    if (reason === 'timer' && this.timers.quietRetryTimer !== null) return false;
    if ((reason === 'focus' || reason === 'timer') && this.now() - this.askedAt < ASK_GAP_MS) return false;
    this.quietQueued = true;
    const g = this.generation;
    void this.enqueue(async () => {
      try {
        if (this.alive(g) && this.quiet(reason)) await this.pull(g, true);
      } catch (failure) {
        this.fail(g, failure, true);
      } finally {
        this.quietQueued = false;
        if (this.alive(g) && this.status.state === 'syncing') {
          this.setStatus({ state: 'pending', draftTitle: this.title() });
          this.schedulePush();
        }
      }
    });
    return true;
  }

  private scheduleQuietRetry(ms: number): void {
    this.restartTimer('quietRetryTimer', ms, () => this.check('retry'));
  }

  private catchUp(updatedAt: string): Promise<void> {
    const g = this.generation;
    return this.enqueue(async () => {
      try {
        if (this.alive(g) && this.link && this.link.baseUpdatedAt !== updatedAt && this.quiet('moved')) {
          await this.pull(g, true);
        }
      } catch (failure) {
        this.fail(g, failure, true);
      }
    });
  }

  private flush(): Promise<void> {
    const g = this.generation;
    return this.enqueue(async () => {
      try {
        if (!this.alive(g) || !this.usable() || this.stop !== null || !this.here()) return;
        if (this.dirty()) {
          await this.host.saveQuietly();
          if (!this.alive(g)) return;
        }
        if (this.status.state === 'conflict') return;
        await this.run(g, false);
      } catch (failure) {
        this.fail(g, failure);
      }
    });
  }

  private async hasUnsent(): Promise<boolean> {
    const here = this.here();
    if (!this.link || !here || this.unresolved() || here.text !== here.savedText) return true;
    if (here.savedText === this.inStepText) return false;
    const saved = here.savedText;
    const hash = await this.hash(saved);
    const after = this.here();
    return !after || after.savedText !== saved || hash !== this.link?.syncedHash;
  }

  // ---- linking and conflicts -------------------------------------------------------------------

  private newLink(draft: Draft, account: SyncAccount, syncedHash: string): FileLink {
    return {
      draftId: draft.id,
      draftTitle: draft.title,
      userId: account.userId,
      baseUpdatedAt: draft.updatedAt,
      syncedHash,
      linkedAt: new Date(this.now()).toISOString(),
    };
  }

  private linkWith(
    own: (
      path: string,
      account: SyncAccount,
      text: string,
      g: number,
    ) => Promise<
      | { refusal: string }
      | { link: FileLink; draft: Draft; text: string | null; conflict: boolean; pulled?: boolean; created?: boolean }
    >,
  ): Promise<LinkResult> {
    const g = this.generation;
    return this.command(async (): Promise<LinkResult> => {
      const nothing: LinkResult = { ok: false, message: NOTHING_CHANGED };
      try {
        if (!this.alive(g)) return nothing;
        const path = this.path;
        if (path === null || !this.here()) return { ok: false, message: SAVE_FIRST };
        const account = this.account;
        if (!account) return { ok: false, message: CONNECT_FIRST };
        if (this.dirty()) {
          await this.host.save();
          if (!this.alive(g)) return nothing;
        }
        const document = this.here(path);
        if (!document || document.text !== document.savedText) return { ok: false, message: SAVE_FIRST };
        const made = await own(path, account, document.savedText, g);
        if ('refusal' in made) return { ok: false, message: made.refusal };
        const stored = await this.storeLink(path, made.link, made.created === true);
        if (stored !== null) {
          if (made.created) return { ok: false, message: this.unlinkedDraftMessage(made.draft, stored) };
          throw stored;
        }
        if (!this.alive(g)) return nothing;
        this.cancelTimers();
        this.link = made.link;
        this.stop = null;
        this.needsPull = false;
        this.inStepText = made.conflict ? null : made.text;
        if (made.pulled && made.text !== null) this.markPulled(made.text);
        if (made.conflict) this.setConflict(made.draft);
        else if (made.text !== null) this.setInStep(made.text);
        return { ok: true, conflict: made.conflict };
      } catch (failure) {
        if (failure instanceof Abandoned) return nothing;
        const error = toSyncError(failure);
        if (error.kind === 'notConnected') this.onNotConnected();
        return { ok: false, message: syncErrorMessage(error) };
      }
    });
  }

  /** Stores a link; a draft just made gets a second try, since failing here leaves it unlinked. */
  private async storeLink(path: string, link: FileLink, madeDraft: boolean): Promise<unknown | null> {
    const attempts = madeDraft ? NEW_LINK_ATTEMPTS : 1;
    let last: unknown = null;
    for (let attempt = 0; attempt < attempts; attempt += 1) {
      try {
        await this.client.setLink(path, link);
        return null;
      } catch (failure) {
        last = failure ?? new Error('The link could not be saved.');
      }
    }
    return last;
  }

  private unlinkedDraftMessage(draft: Draft, failure: unknown): string {
    const sentence = syncErrorMessage(toSyncError(failure));
    return (
      `The draft “${draft.title}” was made on Quorvallen, but this script could not be linked to it. ${sentence} ` +
      `To link them, put this script on Quorvallen again and choose “${draft.title}” instead of making a new draft.`
    );
  }

  private async saveCopy(path: string, name: string, text: string, label: string): Promise<SavedCopy | null> {
    try {
      return await this.copies.saveCopy(path, name, text);
    } catch (failure) {
      this.say('error', `${label} could not be saved as a copy, so nothing was changed. ${errorText(failure)}`);
      return null;
    }
  }

  private async settleConflict(g: number, choice: ConflictChoice): Promise<void> {
    const path = this.path;
    const status = this.status;
    if (!this.alive(g) || path === null || !this.here() || !this.link || status.state !== 'conflict' || !this.usable()) {
      return;
    }
    const theirs = status.theirs;
    if (this.dirty()) {
      await this.host.save();
      if (!this.alive(g)) return;
    }
    const document = this.here(path);
    if (!document) return;
    if (document.text !== document.savedText) {
      this.say('error', CONFLICT_UNSAVED);
      return;
    }
    const mine = document.savedText;
    const name = fileNameOf(path);

    if (choice === 'keepTheirs') {
      const copy = await this.saveCopy(path, copyFileName(name, "this computer's copy", new Date(this.now())), mine, "This computer's text");
      if (!copy || !this.alive(g)) return;
      const described = describeCopy(copy);
      const after = this.here(path);
      if (!after) return;
      if (after.savedText !== mine) {
        this.say(
          'error',
          `This script changed while the copy was being saved, so nothing was replaced. Your earlier text is in ${described}. Choose again when you are ready.`,
        );
        return;
      }
      this.following += 1;
      let outcome: RemoteTextOutcome;
      try {
        outcome = await this.host.applyRemote(path, theirs.fountainSource, mine);
      } finally {
        this.following -= 1;
      }
      if (outcome === 'gone' || !this.alive(g)) return;
      if (outcome === 'changed') {
        this.say('error', `You kept typing, so nothing was replaced. Your earlier text is in ${described}. Choose again when you are ready.`);
        return;
      }
      if (outcome === 'unsaved') {
        this.needsPull = true;
        this.setStatus({ state: 'pending', draftTitle: this.title() });
        this.say(
          'info',
          `This computer's text was saved as ${described}. The website's text is in the editor. Save to write it to the file.`,
        );
        return;
      }
      const hash = await this.hash(theirs.fountainSource);
      await this.adopt(g, path, theirs, hash, theirs.fountainSource);
      if (!this.alive(g)) return;
      this.setInStep(theirs.fountainSource);
      this.say('info', `This computer's text was saved as ${described}.`);
      return;
    }

    let theirCopy: string | null = null;
    if (choice === 'saveTheirsAsCopy') {
      const copy = await this.saveCopy(path, copyFileName(name, 'Quorvallen copy', new Date(this.now())), theirs.fountainSource, "The website's text");
      if (!copy || !this.alive(g)) return;
      theirCopy = `The website's text was saved as ${describeCopy(copy)}.`;
    }
    const hash = await this.hash(mine);
    if (!this.alive(g)) return;
    const link = this.link;
    if (!link) return;
    const result = await this.client.push({
      id: link.draftId,
      fountainSource: mine,
      baseUpdatedAt: theirs.updatedAt,
      snapshotReplaced: true,
    });
    this.offlineStep = 0;
    // The conflict's draft is the base now; what was stored is judged against it.
    const settled = await this.settle(g, path, { ...link, baseUpdatedAt: theirs.updatedAt }, mine, hash, result);
    if (!this.alive(g)) return;
    if (!settled) {
      this.say('info', [theirCopy, 'The draft changed again on Quorvallen. Choose again.'].filter(Boolean).join(' '));
      return;
    }
    this.setSynced();
    this.say(
      'info',
      theirCopy ??
        `This computer's text is on Quorvallen. What it replaced is kept in the draft's History on ${SERVICE_HOST}.`,
    );
    this.schedulePush();
  }

  // ---- notices, timers, snapshot -------------------------------------------------------------

  private say(kind: SyncNotice['kind'], message: string): void {
    this.noticeCount += 1;
    this.notice = { id: this.noticeCount, kind, message };
    this.emit();
  }

  private restartTimer(name: TimerName, ms: number, fire: () => void): void {
    this.cancel(name);
    const handle = this.setTimer(() => {
      if (this.timers[name] !== handle) return;
      this.timers[name] = null;
      fire();
    }, ms);
    this.timers[name] = handle;
  }

  private cancel(name: TimerName): void {
    const handle = this.timers[name];
    if (handle !== null) this.clearTimer(handle);
    this.timers[name] = null;
  }

  /** The push, retry and quiet-retry timers; the quiet check's own period goes on. */
  private cancelTimers(): void {
    this.cancel('pushTimer');
    this.cancel('retryTimer');
    this.cancel('quietRetryTimer');
  }

  private emit(): void {
    this.snapshot = this.build();
    for (const listener of [...this.listeners]) listener();
    this.presence.poke();
  }

  private build(): SyncSnapshot {
    const view = this.presence?.getView() ?? { others: [], editingElsewhere: null, takeOverFailed: false, takingOver: false };
    const link = this.link;
    return {
      status: this.status,
      link,
      foreign: link !== null && this.account !== null && link.userId !== this.account.userId,
      missing: this.stop === 'missing',
      working: this.working > 0,
      notice: this.notice,
      syncedAt: this.syncedAt,
      pulledAt: this.pulledAt,
      others: view.others,
      editingElsewhere: view.editingElsewhere,
      takeOverFailed: view.takeOverFailed,
      takingOver: view.takingOver,
      failure: this.failure,
    };
  }

  private presenceHost(): PresenceHost {
    return {
      client: this.client,
      now: () => this.now(),
      setTimer: (callback, ms) => this.setTimer(callback, ms),
      clearTimer: (handle) => this.clearTimer(handle),
      visible: () => this.visible,
      focused: () => this.focused,
      target: () => this.presenceTarget(),
      online: () =>
        this.usable() && this.stop === null && (this.status.state === 'synced' || this.status.state === 'syncing'),
      dirty: () => !this.here() || this.dirty(),
      following: () => this.following > 0,
      unsent: () => this.hasUnsent(),
      moved: () => this.check('moved'),
      flush: () => this.flush(),
      catchUp: (updatedAt) => this.catchUp(updatedAt),
      failed: (generation, error) => this.fail(generation, error, false),
      changed: () => this.emit(),
    };
  }

  private presenceTarget(): PresenceTarget | null {
    const link = this.link;
    if (!link || !this.usable() || this.stop !== null || !this.here()) return null;
    return { draftId: link.draftId, generation: this.generation, baseUpdatedAt: link.baseUpdatedAt };
  }
}
