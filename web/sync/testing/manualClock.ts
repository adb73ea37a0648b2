// A clock for the sync and account engines that moves only when a test says so, letting the
// promise work each timer starts finish before the next timer runs.
import type { EngineClock, TimerHandle } from '../timers';

export interface ManualEngineClock extends EngineClock {
  /** Runs every timer due within `ms`, in order, settling promise work after each. */
  advance(ms: number): Promise<void>;
  /** Time until the next timer, or null when none is set. */
  nextIn(): number | null;
  pending(): number;
  /** Delays of the timers set so far, in order. */
  readonly delays: number[];
}

/** Lets every promise callback that is ready run; the clock does not move. */
export async function drain(rounds = 200): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await RESOLVED;
}

// Awaited again and again: one settled promise, not a new one each turn.
const RESOLVED = Promise.resolve();

export function manualEngineClock(start = Date.UTC(2024, 4, 1, 9, 0, 0), drainRounds = 200): ManualEngineClock {
  let now = start;
  let next = 1;
  const timers = new Map<number, { at: number; callback: () => void }>();
  const delays: number[] = [];

  const due = (until: number): [number, { at: number; callback: () => void }] | null => {
    let found: [number, { at: number; callback: () => void }] | null = null;
    for (const entry of timers) {
      if (entry[1].at > until) continue;
      if (!found || entry[1].at < found[1].at || (entry[1].at === found[1].at && entry[0] < found[0])) found = entry;
    }
    return found;
  };

  return {
    delays,
    now: () => now,
    setTimer(callback, ms) {
      const handle = next++;
      delays.push(ms);
      timers.set(handle, { at: now + Math.max(0, ms), callback });
      return handle;
    },
    clearTimer(handle: TimerHandle) {
      timers.delete(handle as number);
    },
    async advance(ms) {
      const until = now + ms;
      await drain(drainRounds);
      let fired = 0;
      for (let entry = due(until); entry; entry = due(until)) {
        fired += 1;
        // Thousands of timers within one step is a loop that never waits, not work.
        if (fired > 20_000) throw new Error(`timers keep firing without the clock moving past ${now - start} ms`);
        timers.delete(entry[0]);
        now = Math.max(now, entry[1].at);
        entry[1].callback();
        await drain(drainRounds);
      }
      now = until;
    },
    nextIn() {
      let soonest: number | null = null;
      for (const timer of timers.values()) soonest = soonest === null ? timer.at : Math.min(soonest, timer.at);
      return soonest === null ? null : soonest - now;
    },
    pending: () => timers.size,
  };
}
