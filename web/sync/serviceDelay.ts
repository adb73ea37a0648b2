// Waits that come from the service (a poll interval, a retry-after) are bounded: a zero would make a
// tight loop, and a browser fires a timer of more than 2^31-1 ms at once, which would too.

export const MIN_SERVICE_DELAY_MS = 1000;
export const MAX_SERVICE_DELAY_MS = 3_600_000;

export function boundedDelayMs(ms: number): number {
  if (!Number.isFinite(ms)) return ms > 0 ? MAX_SERVICE_DELAY_MS : MIN_SERVICE_DELAY_MS;
  return Math.min(MAX_SERVICE_DELAY_MS, Math.max(MIN_SERVICE_DELAY_MS, ms));
}

/** A service's wait in seconds as bounded milliseconds. */
export function serviceWaitMs(seconds: number | undefined): number {
  return boundedDelayMs((seconds ?? 0) * 1000);
}
