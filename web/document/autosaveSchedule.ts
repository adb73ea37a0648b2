// When the open file is saved without the writer asking: a while after the first change the file
// lacks. The wait runs from that first change, not the last, so a writer who types on without a
// pause is saved as often as one who stops, and every change is on disk within five seconds.
import { sameFields } from './sameFields';
import type { FileRecord } from './types';

/** From the first change a save has not taken to the autosave; the rest of five seconds is for the write. */
export const AUTOSAVE_DELAY_MS = 4000;

// The wait is measured on the monotonic clock: a wall clock set back an hour while a change waits
// would otherwise hold the autosave off that hour.
const monotonicNow = () => performance.now();

export interface AutosaveInputs {
  /** Counts the changes of the text. */
  textVersion: number;
  file: FileRecord | null;
  isDirty: boolean;
  launched: boolean;
  suspended: boolean;
  /** Operations finished so far: each one restarts the wait, so a failed autosave is tried again. */
  finishedOperations: number;
}

export interface AutosaveDeps {
  inputs(): AutosaveInputs;
  /** Queues `operation` behind the document's other file operations. */
  enqueue(operation: () => Promise<void>): Promise<void>;
  /** The save road in the autosave mode. */
  autosave(): Promise<void>;
  /** `waiting` changed. */
  waitingChanged(): void;
}

export class AutosaveSchedule {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private queued = false;
  private held = false;
  private lastInputs: AutosaveInputs | null = null;
  /** When the first change not taken by a save was made; none while the text is clean. */
  private pendingSince: number | null = null;

  constructor(private readonly deps: AutosaveDeps) {}

  /** Restarts the wait when any input changed since the last call. */
  evaluate(): void {
    const inputs = this.deps.inputs();
    if (!inputs.isDirty) this.pendingSince = null;
    else if (this.pendingSince === null && inputs.textVersion !== this.lastInputs?.textVersion) this.pendingSince = monotonicNow();
    if (this.lastInputs !== null && sameFields(this.lastInputs, inputs)) return;
    this.lastInputs = inputs;
    this.cancel();
    const { launched, file, isDirty, suspended } = inputs;
    if (this.held || !launched || file === null || !isDirty || suspended) return;
    const now = monotonicNow();
    this.timer = setTimeout(() => this.fire(), Math.max(0, (this.pendingSince ?? now) + AUTOSAVE_DELAY_MS - now));
  }

  /**
   * Due and waiting its turn behind another operation (an import converting, a save the disk holds):
   * the file lacks the text until that operation ends, which may be minutes.
   */
  get waiting(): boolean {
    return this.queued;
  }

  /** A save took the text as it is now: later changes wait afresh. */
  saveStarted(): void {
    this.pendingSince = null;
  }

  /** No autosave until `release`: the writer is deciding whether to let the text go. */
  hold(): void {
    this.held = true;
    this.cancel();
  }

  /** Ends a hold; `resume` says whether autosave goes on (the text stays) or stays off. */
  release(resume: boolean): void {
    this.held = false;
    if (!resume) return;
    this.lastInputs = null;
    this.evaluate();
  }

  /** Drops the pending autosave; the next change of an input decides afresh. */
  stop(): void {
    this.cancel();
    this.lastInputs = null;
  }

  private fire(): void {
    this.timer = null;
    if (this.queued) return;
    this.queued = true;
    this.deps.waitingChanged();
    void this.deps.enqueue(async () => {
      this.queued = false;
      this.deps.waitingChanged();
      await this.deps.autosave();
    });
  }

  private cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
