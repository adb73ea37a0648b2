import type { SprintPhase } from './timerReducer';

/** The remaining fraction at a moment of a running sprint, kept within 0 to 1. */
export function liveFraction(endAt: number, now: number, totalMs: number): number {
  if (totalMs <= 0) return 0;
  return Math.min(1, Math.max(0, (endAt - now) / totalMs));
}

/** How far the sprint has come: 0 while idle, 1 when done, else the share already spent. */
export function sprintProgress(phase: SprintPhase, fraction: number): number {
  if (phase === 'idle') return 0;
  if (phase === 'done') return 1;
  return Math.min(1, Math.max(0, 1 - fraction));
}
