import type { SprintClock, TimerHandle } from '../clock';

interface Timer {
  at: number;
  callback: () => void;
  every: number | null;
}

export interface ManualClock extends SprintClock {
  /** Runs every timer that falls due within the next `ms`, in order, moving the clock as it goes. */
  advance(ms: number): void;
  /** Moves the wall clock without running anything, as a throttled background page would. */
  jump(ms: number): void;
  /** Runs the callbacks waiting for the next animation frame. */
  frame(): void;
  /** Timers waiting, or only those falling due within `ms` when given. */
  pendingTimers(withinMs?: number): number;
  pendingFrames(): number;
}

/** A clock that only moves when a test says so. */
export function manualClock(start = 1_700_000_000_000): ManualClock {
  let now = start;
  let nextHandle = 1;
  const timers = new Map<TimerHandle, Timer>();
  const frames = new Map<TimerHandle, (time: number) => void>();

  const add = (callback: () => void, ms: number, every: number | null) => {
    const handle = nextHandle++;
    timers.set(handle, { at: now + Math.max(0, ms), callback, every });
    return handle;
  };

  const nextDue = (until: number): [TimerHandle, Timer] | null => {
    let found: [TimerHandle, Timer] | null = null;
    for (const entry of timers) {
      if (entry[1].at > until) continue;
      if (!found || entry[1].at < found[1].at || (entry[1].at === found[1].at && entry[0] < found[0])) found = entry;
    }
    return found;
  };

  return {
    now: () => now,
    setTimeout: (callback, ms) => add(callback, ms, null),
    clearTimeout: (handle) => void timers.delete(handle),
    setInterval: (callback, ms) => add(callback, ms, Math.max(1, ms)),
    clearInterval: (handle) => void timers.delete(handle),
    requestFrame: (callback) => {
      const handle = nextHandle++;
      frames.set(handle, callback);
      return handle;
    },
    cancelFrame: (handle) => void frames.delete(handle),
    advance(ms) {
      const until = now + ms;
      for (let due = nextDue(until); due; due = nextDue(until)) {
        const [handle, timer] = due;
        // A timer overdue after a jump fires once, late, as a throttled page's would.
        now = Math.max(now, timer.at);
        if (timer.every === null) timers.delete(handle);
        else timer.at = now + timer.every;
        timer.callback();
      }
      now = until;
    },
    jump(ms) {
      now += ms;
    },
    frame() {
      const waiting = [...frames.values()];
      frames.clear();
      waiting.forEach((callback) => callback(now));
    },
    pendingTimers: (withinMs) =>
      withinMs === undefined ? timers.size : [...timers.values()].filter((timer) => timer.at <= now + withinMs).length,
    pendingFrames: () => frames.size,
  };
}
