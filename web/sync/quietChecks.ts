// Looking for changes made elsewhere without showing "syncing": on focus, on a timer while the window
// is visible, after a quiet failure and when the presence sees the draft move.
import type { LinkSync } from './linkSync';
import type { SyncSchedule } from './syncSchedule';
import type { SyncScope } from './syncScope';
import type { SyncStatusBoard } from './syncStatus';

export const ASK_GAP_MS = 15_000;

export type CheckReason = 'focus' | 'timer' | 'retry' | 'moved';

export interface QuietCheckOptions {
  scope: SyncScope;
  link: LinkSync;
  status: SyncStatusBoard;
  schedule: SyncSchedule;
  enqueue(step: () => Promise<void>): Promise<void>;
  /** A user command runs or an automatic run waits its turn. */
  busy(): boolean;
}

export class QuietChecks {
  private windowVisible = false;
  private queued = false;

  constructor(private readonly options: QuietCheckOptions) {}

  get visible(): boolean {
    return this.windowVisible;
  }

  /** Answers whether the visibility changed. */
  setVisible(visible: boolean): boolean {
    if (visible === this.windowVisible) return false;
    this.windowVisible = visible;
    if (visible) this.options.schedule.armQuietCheck();
    else this.options.schedule.stopQuietCheck();
    return true;
  }

  /** The quiet check's period came round: again in a while, and now if the window is still visible. */
  periodCame(): void {
    if (!this.windowVisible) return;
    this.options.schedule.armQuietCheck();
    this.checkQuietly('timer');
  }

  /** Whether a quiet check for `reason` may ask the service now. */
  mayCheck(reason: CheckReason): boolean {
    const { link, status, schedule } = this.options;
    if (!link.automatic() || this.options.busy() || schedule.pushWaiting) return false;
    if (status.state === 'synced') return true;
    return status.state === 'offline' && reason === 'focus';
  }

  /** Queues a quiet pull unless one is queued, it may not run, or the service was asked moments ago. */
  checkQuietly(reason: CheckReason): boolean {
    const { scope, link, status, schedule } = this.options;
    if (this.queued || !this.mayCheck(reason)) return false;
    if (reason === 'timer' && schedule.quietRetryWaiting) return false;
    if ((reason === 'focus' || reason === 'timer') && scope.now() - link.lastAskedAt < ASK_GAP_MS) return false;
    this.queued = true;
    const generation = scope.generation();
    void this.options.enqueue(async () => {
      try {
        if (scope.isCurrent(generation) && this.mayCheck(reason)) await link.pull(generation, true);
      } catch (failure) {
        link.fail(generation, failure, true);
      } finally {
        this.queued = false;
        // A push the pull began failed quietly: it is still to be sent.
        if (scope.isCurrent(generation) && status.state === 'syncing') {
          status.showPending();
          schedule.schedulePush();
        }
      }
    });
    return true;
  }

  /** The presence saw the draft at `updatedAt`: pull quietly unless the link already has it. */
  catchUp(updatedAt: string): Promise<void> {
    const { scope, link } = this.options;
    const generation = scope.generation();
    return this.options.enqueue(async () => {
      try {
        const current = link.current;
        if (scope.isCurrent(generation) && current && current.baseUpdatedAt !== updatedAt && this.mayCheck('moved')) {
          await link.pull(generation, true);
        }
      } catch (failure) {
        link.fail(generation, failure, true);
      }
    });
  }
}
