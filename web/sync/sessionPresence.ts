// The page's side of an editing session on the linked draft: regular check-ins, the edit lock while
// this window has the focus, who else has the draft open, and taking the lock over.
import type { CommandError, SessionOther, SessionState } from './records';
import { serviceWaitMs } from './serviceDelay';
import type { SyncClient } from './syncClient';
import { toSyncError } from './syncErrors';
import type { TimerHandle } from './timers';

export const CHECK_IN_INTERVAL_MS = 20_000;
export const STALE_AFTER_INTERVALS = 2;
export const FOCUS_RECHECK_GAP_MS = 2000;
export const PRESENCE_FAILURE_WAITS_MS = [20_000, 60_000, 300_000] as const;
export const PRESENCE_PAUSE_MS = 3_600_000;
export const CATCH_UP_PULLS = 3;
export const CATCH_UP_LIMIT_MS = 5000;
export const TAKE_OVER_FAILED_TEXT = "Couldn't take over. Try again.";

const STALE_MS = STALE_AFTER_INTERVALS * CHECK_IN_INTERVAL_MS;
const STOPPING_KINDS = new Set(['notConnected', 'updateRequired', 'missing']);

export interface PresenceTarget {
  draftId: string;
  generation: number;
  baseUpdatedAt: string;
}

export interface PresenceView {
  others: readonly SessionOther[];
  editingElsewhere: { label: string } | null;
  takeOverFailed: boolean;
  takingOver: boolean;
}

export const EMPTY_PRESENCE_VIEW: PresenceView = Object.freeze({
  others: Object.freeze([]) as readonly SessionOther[],
  editingElsewhere: null,
  takeOverFailed: false,
  takingOver: false,
});

export interface PresenceHost {
  client: Pick<SyncClient, 'sessionCheckIn' | 'sessionLeave'>;
  now(): number;
  setTimer(callback: () => void, ms: number): TimerHandle;
  clearTimer(handle: TimerHandle): void;
  visible(): boolean;
  focused(): boolean;
  target(): PresenceTarget | null;
  online(): boolean;
  dirty(): boolean;
  following(): boolean;
  unsent(): Promise<boolean>;
  moved(): boolean;
  flush(): Promise<void>;
  catchUp(updatedAt: string): Promise<void>;
  failed(generation: number, error: CommandError): void;
  changed(): void;
}

export function sameOthers(a: readonly SessionOther[], b: readonly SessionOther[]): boolean {
  if (a.length !== b.length) return false;
  return a.every((other, index) => other.kind === b[index].kind && other.label === b[index].label);
}

function sameTarget(a: PresenceTarget | null, b: PresenceTarget): boolean {
  return a !== null && a.generation === b.generation && a.draftId === b.draftId;
}

export class SessionPresence {
  private state: SessionState | null = null;
  private elsewhere: { label: string } | null = null;
  private takeOverFailed = false;
  private takingOver = false;
  private answeredAt = -Infinity;
  private staleTimer: TimerHandle | null = null;
  private believedEditing = false;
  private reachable = false;
  private failures = 0;
  private offUntil = -Infinity;
  private joined: { draftId: string } | null = null;
  private epoch = 0;
  private closedGeneration: number | null = null;
  private notBefore = -Infinity;
  private inFlight: Promise<boolean> | null = null;
  private checkInTimer: TimerHandle | null = null;
  private lastAt = -Infinity;
  private movedSeen: string | null = null;
  private token = 0;
  private poking = false;
  private view: PresenceView = EMPTY_PRESENCE_VIEW;

  constructor(private readonly host: PresenceHost) {}

  getView(): PresenceView {
    return this.view;
  }

  poke(): void {
    if (this.poking) return;
    this.poking = true;
    try {
      const target = this.host.target();
      if (!target) {
        this.drop();
        return;
      }
      if (this.joined && this.joined.draftId !== target.draftId) this.drop();
      if (!this.inFront()) {
        this.stopCheckInTimer();
        return;
      }
      if (this.checkInTimer === null && this.inFlight === null) void this.checkIn(false);
      this.reevaluate();
    } finally {
      this.poking = false;
    }
  }

  resume(): boolean {
    const fresh = this.host.now() - this.answeredAt <= CHECK_IN_INTERVAL_MS;
    if (fresh || (this.state === null && this.elsewhere === null)) return false;
    this.state = null;
    this.reachable = false;
    this.elsewhere = null;
    this.rebuild();
    return true;
  }

  focus(): void {
    const dropped = this.resume();
    if (!this.host.target() || !this.inFront()) return;
    if (dropped || this.host.now() - this.lastAt >= FOCUS_RECHECK_GAP_MS) {
      this.stopCheckInTimer();
      void this.checkIn(false);
    }
  }

  reevaluate(): void {
    if (this.takingOver) return;
    const lock = this.state?.lock ?? null;
    if (
      !lock ||
      lock.mine ||
      !this.reachable ||
      this.stale() ||
      !this.host.online() ||
      !this.host.target() ||
      this.offUntil > this.host.now()
    ) {
      this.setElsewhere(null);
      return;
    }
    const following = this.host.following();
    if (this.host.dirty() && !following) {
      this.setElsewhere(null);
      return;
    }
    if (following) return;
    this.token += 1;
    const token = this.token;
    void this.host.unsent().then(
      (unsent) => this.afterUnsent(token, unsent),
      () => this.afterUnsent(token, true),
    );
  }

  async takeOver(): Promise<void> {
    const target = this.host.target();
    if (!target) return;
    const epoch = this.epoch;
    const valid = () => sameTarget(this.host.target(), target) && this.epoch === epoch;
    if (this.takeOverFailed) {
      this.takeOverFailed = false;
      this.rebuild();
    }
    try {
      while (this.inFlight) await this.inFlight.catch(() => false);
      if (!valid()) return;
      this.takingOver = true;
      this.rebuild();
      this.stopCheckInTimer();
      const mine = await this.checkIn(true);
      if (!valid()) return;
      if (mine) await this.catchUpWithin();
      else this.takeOverFailed = true;
    } finally {
      this.takingOver = false;
      this.rebuild();
      this.reevaluate();
    }
  }

  leaveNow(closing: boolean): void {
    this.epoch += 1;
    if (closing) this.closedGeneration = this.host.target()?.generation ?? null;
    const joined = this.joined;
    this.joined = null;
    if (joined) this.leave(joined.draftId);
  }

  dispose(): void {
    this.drop();
  }

  private inFront(): boolean {
    return this.host.visible() || this.believedEditing;
  }

  private stale(): boolean {
    return this.host.now() - this.answeredAt > STALE_MS;
  }

  private checkIn(takeOver: boolean): Promise<boolean> {
    if (this.inFlight) return this.inFlight;
    const target = this.host.target();
    if (!target || !this.inFront() || this.closedGeneration === target.generation) return Promise.resolve(false);
    const now = this.host.now();
    if (this.offUntil > now) {
      this.armCheckIn(this.offUntil - now);
      return Promise.resolve(false);
    }
    if (!takeOver && this.notBefore > now) {
      this.armCheckIn(this.notBefore - now);
      return Promise.resolve(false);
    }
    this.lastAt = now;
    const wantsEdit = takeOver || this.believedEditing || this.host.focused();
    const epoch = this.epoch;
    const running = (async () => {
      // Never settles before `inFlight` holds it, even when the client throws at once.
      await Promise.resolve();
      try {
        const answer = await this.host.client.sessionCheckIn(target.draftId, wantsEdit, takeOver);
        if (this.epoch !== epoch) {
          if (answer) this.leave(target.draftId);
          return false;
        }
        return this.answered(target, answer);
      } catch (failure) {
        if (this.epoch === epoch) this.failed(target, toSyncError(failure));
        return false;
      } finally {
        this.inFlight = null;
        if (this.checkInTimer === null && this.inFront() && this.host.target()) {
          this.host.setTimer(() => this.poke(), 0);
        }
      }
    })();
    this.inFlight = running;
    return running;
  }

  private answered(target: PresenceTarget, answer: SessionState | null): boolean {
    const current = this.host.target();
    if (!sameTarget(current, target)) {
      if (answer && this.joined?.draftId !== target.draftId) this.leave(target.draftId);
      return false;
    }
    const now = this.host.now();
    if (answer === null) {
      this.offUntil = now + PRESENCE_PAUSE_MS;
      this.joined = null;
      this.clear();
      this.armCheckIn(PRESENCE_PAUSE_MS);
      return false;
    }
    this.joined = { draftId: target.draftId };
    this.failures = 0;
    this.notBefore = -Infinity;
    this.reachable = true;
    this.answeredAt = now;
    this.armStale();
    const mine = answer.lock !== null && answer.lock.mine;
    const lost = this.believedEditing && answer.lock !== null && !mine;
    this.believedEditing = mine;
    this.state = answer;
    if (mine) this.takeOverFailed = false;
    this.rebuild();
    if (answer.updatedAt !== target.baseUpdatedAt && answer.updatedAt !== this.movedSeen && !this.host.dirty()) {
      if (this.host.moved()) this.movedSeen = answer.updatedAt;
    }
    if (lost) {
      void this.host.flush().finally(() => this.reevaluate());
    }
    this.reevaluate();
    this.armCheckIn(CHECK_IN_INTERVAL_MS);
    return mine;
  }

  private failed(target: PresenceTarget, error: CommandError): void {
    if (!sameTarget(this.host.target(), target)) return;
    if (STOPPING_KINDS.has(error.kind)) {
      this.stopCheckInTimer();
      this.host.failed(target.generation, error);
      this.clear();
      return;
    }
    let wait: number = PRESENCE_FAILURE_WAITS_MS[Math.min(this.failures, 2)];
    this.failures += 1;
    if (error.kind === 'throttled') wait = Math.max(wait, serviceWaitMs(Math.max(1, error.retryAfter ?? 0)));
    this.reachable = false;
    this.state = null;
    this.rebuild();
    this.reevaluate();
    this.notBefore = this.host.now() + wait;
    this.armCheckIn(wait);
  }

  private async catchUpWithin(): Promise<void> {
    let timer: TimerHandle | null = null;
    const limit = new Promise<void>((resolve) => {
      timer = this.host.setTimer(resolve, CATCH_UP_LIMIT_MS);
    });
    try {
      await Promise.race([this.catchUp(), limit]);
    } finally {
      if (timer !== null) this.host.clearTimer(timer);
    }
  }

  private async catchUp(): Promise<void> {
    for (let pull = 0; pull < CATCH_UP_PULLS; pull += 1) {
      const target = this.host.target();
      const updatedAt = this.state?.updatedAt;
      if (!target || !updatedAt || updatedAt === target.baseUpdatedAt || this.host.dirty()) return;
      await this.host.catchUp(updatedAt);
    }
  }

  private afterUnsent(token: number, unsent: boolean): void {
    if (token !== this.token || this.host.following()) return;
    const lock = this.state?.lock ?? null;
    const show =
      !unsent &&
      lock !== null &&
      !lock.mine &&
      this.reachable &&
      !this.stale() &&
      this.host.online() &&
      !this.host.dirty() &&
      this.host.target() !== null;
    this.setElsewhere(show && lock ? { label: lock.label } : null);
  }

  private setElsewhere(next: { label: string } | null): void {
    const same = next === null ? this.elsewhere === null : this.elsewhere?.label === next.label;
    if (same) return;
    this.elsewhere = next;
    this.rebuild();
  }

  private leave(draftId: string): void {
    try {
      this.host.client.sessionLeave(draftId).catch(() => undefined);
    } catch {
      // A leave that fails lapses on the service.
    }
  }

  private drop(): void {
    this.stopCheckInTimer();
    this.leaveNow(false);
    this.clear();
  }

  private clear(): void {
    this.token += 1;
    this.takingOver = false;
    this.answeredAt = -Infinity;
    if (this.staleTimer !== null) this.host.clearTimer(this.staleTimer);
    this.staleTimer = null;
    this.state = null;
    this.elsewhere = null;
    this.takeOverFailed = false;
    this.believedEditing = false;
    this.reachable = false;
    this.failures = 0;
    this.movedSeen = null;
    this.rebuild();
  }

  private armCheckIn(ms: number): void {
    this.stopCheckInTimer();
    const handle = this.host.setTimer(() => {
      if (this.checkInTimer !== handle) return;
      this.checkInTimer = null;
      if (this.inFront()) void this.checkIn(false);
    }, ms);
    this.checkInTimer = handle;
  }

  private stopCheckInTimer(): void {
    if (this.checkInTimer !== null) this.host.clearTimer(this.checkInTimer);
    this.checkInTimer = null;
  }

  private armStale(): void {
    if (this.staleTimer !== null) this.host.clearTimer(this.staleTimer);
    this.staleTimer = this.host.setTimer(() => {
      this.staleTimer = null;
      this.reevaluate();
    }, STALE_MS + 1);
  }

  private rebuild(): void {
    const previous = this.view;
    const fresh = this.state?.others ?? EMPTY_PRESENCE_VIEW.others;
    const others = sameOthers(previous.others, fresh) ? previous.others : fresh;
    const empty = others.length === 0 && !this.elsewhere && !this.takeOverFailed && !this.takingOver;
    const next: PresenceView = empty
      ? EMPTY_PRESENCE_VIEW
      : { others, editingElsewhere: this.elsewhere, takeOverFailed: this.takeOverFailed, takingOver: this.takingOver };
    if (
      next.editingElsewhere === previous.editingElsewhere &&
      next.takeOverFailed === previous.takeOverFailed &&
      next.takingOver === previous.takingOver &&
      next.others === previous.others
    ) {
      return;
    }
    this.view = next;
    this.host.changed();
  }
}
