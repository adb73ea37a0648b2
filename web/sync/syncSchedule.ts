// The sync controller's timers and its growing waits after failures. Timers only queue work; they
// never run it themselves.
import type { SyncReset } from './syncScope';
import type { TimerHandle } from './timers';

export const PUSH_DELAY_MS = 3000;
export const RETRY_WAITS_MS = [5000, 15_000, 60_000, 300_000] as const;
export const QUIET_CHECK_MS = 60_000;

type TimerName = 'push' | 'retry' | 'quietCheck' | 'quietRetry';

export interface ScheduleOptions {
  setTimer(callback: () => void, ms: number): TimerHandle;
  clearTimer(handle: TimerHandle): void;
  /** The wait after a save is over, or a retry is due: queue an automatic run. */
  runDue(): void;
  /** The quiet check's period came round. */
  quietCheckDue(): void;
  /** A quiet check that failed for a passing reason may try again. */
  quietRetryDue(): void;
}

export class SyncSchedule {
  private readonly timers: Record<TimerName, TimerHandle | null> = {
    push: null,
    retry: null,
    quietCheck: null,
    quietRetry: null,
  };
  /** Index into RETRY_WAITS_MS of the next wait. */
  private retryStep = 0;

  constructor(private readonly options: ScheduleOptions) {}

  /** A push waits this long after the last of several quick saves. */
  schedulePush(): void {
    this.restart('push', PUSH_DELAY_MS, () => this.options.runDue());
  }

  scheduleRetry(ms: number): void {
    this.restart('retry', ms, () => this.options.runDue());
  }

  scheduleQuietRetry(ms: number): void {
    this.restart('quietRetry', ms, () => this.options.quietRetryDue());
  }

  armQuietCheck(): void {
    this.restart('quietCheck', QUIET_CHECK_MS, () => this.options.quietCheckDue());
  }

  stopQuietCheck(): void {
    this.cancel('quietCheck');
  }

  cancelQuietRetry(): void {
    this.cancel('quietRetry');
  }

  get pushWaiting(): boolean {
    return this.timers.push !== null;
  }

  get quietRetryWaiting(): boolean {
    return this.timers.quietRetry !== null;
  }

  /** The push, retry and quiet-retry timers; the quiet check's own period goes on. */
  cancelPending(): void {
    this.cancel('push');
    this.cancel('retry');
    this.cancel('quietRetry');
  }

  /** 5 s, 15 s, 60 s, then 300 s for good. */
  nextWait(): number {
    const wait = RETRY_WAITS_MS[Math.min(this.retryStep, RETRY_WAITS_MS.length - 1)];
    this.retryStep += 1;
    return wait;
  }

  /** The service answered: the next failure waits the shortest time again. */
  answered(): void {
    this.retryStep = 0;
  }

  /** Pending work is dropped; the waits start over for another file or account, not for a removed link. */
  reset(reason: SyncReset): void {
    this.cancelPending();
    if (reason !== 'unlinked') this.retryStep = 0;
  }

  dispose(): void {
    this.cancelPending();
    this.stopQuietCheck();
  }

  private restart(name: TimerName, ms: number, fire: () => void): void {
    this.cancel(name);
    const handle = this.options.setTimer(() => {
      if (this.timers[name] !== handle) return;
      this.timers[name] = null;
      fire();
    }, ms);
    this.timers[name] = handle;
  }

  private cancel(name: TimerName): void {
    const handle = this.timers[name];
    if (handle !== null) this.options.clearTimer(handle);
    this.timers[name] = null;
  }
}
