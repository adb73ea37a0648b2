// Runs operations strictly one after another, in the order they were asked for: the document's file
// operations, and draft sync's pulls, pushes and commands.

export interface OperationQueueHooks {
  /** An operation failed; the queue goes on with the next one. */
  onFailure(failure: unknown): void;
  /** An operation has finished, failed or not. */
  onFinished(): void;
}

export class OperationQueue {
  private tail: Promise<void> = Promise.resolve();
  private waiting = 0;

  constructor(private readonly hooks: OperationQueueHooks) {}

  /** True while an operation runs or waits its turn. */
  get busy(): boolean {
    return this.waiting > 0;
  }

  /** Queues `operation`; the promise settles when it has finished and never rejects. */
  enqueue(operation: () => Promise<void>): Promise<void> {
    this.waiting += 1;
    const run = this.tail.then(async () => {
      try {
        await operation();
      } catch (failure) {
        this.hooks.onFailure(failure);
      } finally {
        this.waiting -= 1;
        this.hooks.onFinished();
      }
    });
    this.tail = run;
    return run;
  }

  /** Settles once every operation queued so far has finished. */
  whenQueuedDone(): Promise<void> {
    return this.tail;
  }

  /** Settles once every operation queued so far, and any queued while waiting, has finished. */
  async whenIdle(): Promise<void> {
    while (this.waiting > 0) await this.tail;
  }
}
