import type { ComponentType } from 'react';
import type { SprintPhase } from './timerReducer';
import type { SprintStyleId } from './styles';

export interface SprintDisplayProps {
  phase: SprintPhase;
  /** Remaining share of the sprint, 1 when none is under way. */
  fraction: number;
  /** Wall-clock end of a running sprint. */
  endAt: number | null;
  totalMs: number;
  remainingSeconds: number;
}

export interface FinalePoint {
  x: number;
  y: number;
}

export interface SprintFinaleProps {
  /** Window coordinates the finale starts from. */
  origin: FinalePoint;
  reducedMotion: boolean;
  onDone: () => void;
}

export interface SprintAppearance {
  id: SprintStyleId;
  Display?: ComponentType<SprintDisplayProps>;
  Done: ComponentType;
  Finale?: ComponentType<SprintFinaleProps>;
  celebrationMs: number;
  isCritical?: (seconds: number) => boolean;
  /** Where in the display's box the finale starts, as fractions of its width and height. */
  finaleOrigin?: FinalePoint;
}
