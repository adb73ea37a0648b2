import { PREFERENCE_KEYS } from '../../shell/preferences';

/** The timer's appearances, in the order the switch button cycles through them. */
export const SPRINT_STYLES = ['classic', 'fuse', 'popcorn', 'talent'] as const;

export type SprintStyleId = (typeof SPRINT_STYLES)[number];

export const SPRINT_STYLE_KEY = PREFERENCE_KEYS.sprintStyle;

export const DEFAULT_SPRINT_STYLE: SprintStyleId = SPRINT_STYLES[0];

export function isSprintStyle(value: unknown): value is SprintStyleId {
  return typeof value === 'string' && (SPRINT_STYLES as readonly string[]).includes(value);
}

/** A stored text that is not one of the known styles (or nothing stored) means the default. */
export function readSprintStyle(stored: string | null | undefined): SprintStyleId {
  return isSprintStyle(stored) ? stored : DEFAULT_SPRINT_STYLE;
}

export function nextSprintStyle(current: SprintStyleId): SprintStyleId {
  const index = SPRINT_STYLES.indexOf(current);
  return SPRINT_STYLES[(index + 1) % SPRINT_STYLES.length];
}
