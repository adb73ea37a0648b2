// Keeps a copy of unsaved text that has nowhere else to go: a new script, a failed save, a file
// another program changed, or a file whose autosave waits behind a long operation (an import
// converting, a save the disk holds). Autosave keeps the text of a healthy file, so that needs no copy.
import type { Recovery } from './records';
import type { TextContent } from '../screenplay/textSource';
import { sameFields } from './sameFields';

export const RECOVERY_WRITE_DELAY_MS = 1000;
export const RECOVERY_WRITE_INTERVAL_MS = 5000;
/** A writer who never pauses still gets a copy this long after the first change it lacks. */
export const RECOVERY_LONGEST_WAIT_MS = 5000;

export const RECOVERY_WRITE_FAILED = 'desktop: recovery copy failed';

// Waits are measured on the monotonic clock: the wall clock can be set back an hour or on a day
// while a copy waits, and a wait measured by it would then hold the copy off that long.
const monotonicNow = () => performance.now();

/**
 * How long to wait before the next copy: a pause in typing, at most one copy per interval, and no
 * longer than the longest wait since the first change not yet copied. The longest wait never cuts
 * the interval short, since that first change came after the last copy.
 */
export function recoveryWriteDelay(now: number, lastWriteAt: number | null, pendingSince: number): number {
  const afterPause =
    lastWriteAt === null
      ? RECOVERY_WRITE_DELAY_MS
      : Math.max(RECOVERY_WRITE_DELAY_MS, RECOVERY_WRITE_INTERVAL_MS - (now - lastWriteAt));
  const latest = pendingSince + RECOVERY_LONGEST_WAIT_MS - now;
  return Math.max(0, Math.min(afterPause, latest));
}

/** A copy as it is written: its text is read from the editor's text only as it is sent. */
export type RecoveryCopy = Omit<Recovery, 'contents'> & { contents: TextContent };

export interface RecoveryInputs {
  launched: boolean;
  /** Counts the changes of the text. */
  textVersion: number;
  isDirty: boolean;
  /** A file whose last save did not fail. */
  healthyFile: boolean;
  autosaveSuspended: boolean;
  /** Autosave is due but waits its turn behind another operation. */
  autosaveWaiting: boolean;
  /** The writer let this text go at a close: no copy brings it back while the window goes. */
  letGo: boolean;
  /** The newest text version the file holds, or null when it holds none of the writer's (an import not saved yet). */
  savedVersion: number | null;
  /** The text version a save is writing now, or null. */
  writingVersion: number | null;
}

/** Whether the file holds, or a save is writing, every change a copy of `copied` holds: versions only grow. */
function covers(version: number | null, copied: number): boolean {
  return version !== null && version >= copied;
}

export interface RecoveryCopyDeps {
  clearRecovery(): Promise<void>;
  writeRecovery(recovery: RecoveryCopy): Promise<void>;
  /** The copy of the document as it is now. */
  currentCopy(savedAtMs: number): RecoveryCopy;
}

export class RecoveryCopyKeeper {
  private mayExist = false;
  /**
   * A copy this keeper wrote is on disk holding keys the file lacks: it follows the text, except
   * while a save writes everything it holds, until a save has taken that.
   */
  private written = false;
  /** The newest text version a copy on disk may hold (sent or recovered); none once it is cleared. */
  private heldVersion: number | null = null;
  private lastWriteAt: number | null = null;
  private pendingSince: number | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastInputs: RecoveryInputs | null = null;
  /** The text version the copy on disk holds, so an unchanged text is never copied again. */
  private copiedVersion: number | null = null;

  constructor(private readonly deps: RecoveryCopyDeps) {}

  /** A recovered copy, shown as text `version`, is on disk until the text is safe again. */
  noteRecovered(version: number): void {
    this.mayExist = true;
    this.heldVersion = version;
  }

  /** Re-evaluates the policy when any of its inputs changed since the last call. */
  evaluate(inputs: RecoveryInputs): void {
    if (this.lastInputs !== null && sameFields(this.lastInputs, inputs)) return;
    this.lastInputs = inputs;
    if (!inputs.launched) return;
    if (inputs.letGo) {
      this.stopWaiting();
      return;
    }
    if (!inputs.isDirty) {
      this.stopWaiting();
      if (this.mayExist) this.drop();
      return;
    }
    // A save landed with every key the copy holds: the file keeps them, and a copy left on disk
    // would only be older than the file (and at 16 MiB rewritten every few seconds as it follows).
    if (this.heldVersion !== null && covers(inputs.savedVersion, this.heldVersion)) this.drop();
    this.mayExist = true;
    const follows = this.written && this.heldVersion !== null && !covers(inputs.writingVersion, this.heldVersion);
    const autosaveKeeps = inputs.healthyFile && !inputs.autosaveSuspended && !inputs.autosaveWaiting && !follows;
    if (autosaveKeeps || inputs.textVersion === this.copiedVersion) {
      this.stopWaiting();
      return;
    }
    const now = monotonicNow();
    if (this.pendingSince === null) this.pendingSince = now;
    this.cancelTimer();
    this.timer = setTimeout(() => this.write(), recoveryWriteDelay(now, this.lastWriteAt, this.pendingSince));
  }

  /** Drops any pending write; the next change of an input decides afresh. */
  stop(): void {
    this.stopWaiting();
    this.lastInputs = null;
  }

  /** Drops any pending write and the copy on disk. */
  clear(): Promise<void> {
    this.stop();
    return this.drop();
  }

  private drop(): Promise<void> {
    this.mayExist = false;
    this.written = false;
    this.heldVersion = null;
    this.copiedVersion = null;
    const cleared = this.deps.clearRecovery();
    cleared.catch(() => undefined);
    return cleared;
  }

  private write(): void {
    this.timer = null;
    this.pendingSince = null;
    this.lastWriteAt = monotonicNow();
    const version = this.lastInputs?.textVersion ?? null;
    this.copiedVersion = version;
    // Versions only grow: a failed write leaves an older copy, which this still covers.
    this.heldVersion = version;
    this.written = true;
    this.deps.writeRecovery(this.deps.currentCopy(Date.now())).catch((error: unknown) => {
      console.warn(RECOVERY_WRITE_FAILED, error);
      if (this.copiedVersion !== version) return;
      // The text is not on disk after all (a full disk, say): it is copied again, after the
      // interval, though the writer types no more.
      this.copiedVersion = null;
      const inputs = this.lastInputs;
      this.lastInputs = null;
      if (inputs !== null) this.evaluate(inputs);
    });
  }

  private stopWaiting(): void {
    this.cancelTimer();
    this.pendingSince = null;
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
