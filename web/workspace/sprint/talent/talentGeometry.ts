import type { SprintHeat } from '../heat';
import type { SprintPhase } from '../timerReducer';

export const TALENT_MARK_X = 48.5;
export const TALENT_FLOOR_Y = 24.6;
export const TALENT_FIGURE_SCALE = 0.58;

export interface Walk {
  from: number;
  to: number;
}

export const WOMAN_WALK: Walk = { from: 2, to: 45 };
export const MAN_WALK: Walk = { from: 9, to: 52 };

/** Where a figure stands on its way to the mark at a given progress (0 to 1). */
export function walkX(walk: Walk, progress: number): number {
  const clamped = Math.min(1, Math.max(0, progress));
  return walk.from + (walk.to - walk.from) * clamped;
}

export type TalentGait = 'still' | 'stroll' | 'jog' | 'run';

export function talentGait(phase: SprintPhase, heat: SprintHeat): TalentGait {
  if (phase !== 'running') return 'still';
  if (heat === 'critical') return 'run';
  if (heat === 'hot') return 'jog';
  return 'stroll';
}

export const CALLOUT_MS = 2600;
const CALLOUT_GAP = 12;
const CALLOUT_SIDE_MARGIN = 110;

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The callout's anchor: centred under the drawing, but never closer than the margin to either side. */
export function calloutPosition(display: Box, windowWidth: number): { x: number; y: number } {
  const centre = display.left + display.width / 2;
  const x =
    windowWidth < 2 * CALLOUT_SIDE_MARGIN
      ? windowWidth / 2
      : Math.min(windowWidth - CALLOUT_SIDE_MARGIN, Math.max(CALLOUT_SIDE_MARGIN, centre));
  return { x, y: display.top + display.height + CALLOUT_GAP };
}
