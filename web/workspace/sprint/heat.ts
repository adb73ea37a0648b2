export type SprintHeat = 'calm' | 'hot' | 'critical';

/** How close the sprint is to its end, from the whole seconds left. */
export function sprintHeat(seconds: number): SprintHeat {
  if (seconds <= 10) return 'critical';
  if (seconds <= 60) return 'hot';
  return 'calm';
}

/** Drawings only heat up while the clock is actually counting. */
export function displayHeat(running: boolean, seconds: number): SprintHeat {
  return running ? sprintHeat(seconds) : 'calm';
}

/** The shaking period while critical: 0.64 s at ten seconds left, down to 0.14 s at zero. */
export function sprintWobble(seconds: number): string {
  return `${(0.14 + 0.05 * Math.max(0, seconds)).toFixed(2)}s`;
}

/** The inline style a drawing carries for its wobble; empty unless critical. */
export function wobbleStyle(heat: SprintHeat, seconds: number): Record<string, string> {
  return heat === 'critical' ? { '--sprint-wobble': sprintWobble(seconds) } : {};
}
