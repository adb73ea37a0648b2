// When an automatic update check is due, and the two stored values it depends on.
import {
  PREFERENCE_KEYS,
  localPreferenceStore,
  readBooleanPreference,
  writeBooleanPreference,
  type PreferenceDescriptor,
  type PreferenceStore,
} from '../shell/preferences';

export const UPDATE_CHECK_PREF: PreferenceDescriptor = { key: PREFERENCE_KEYS.updateCheck, defaultValue: true };
export const UPDATE_LAST_CHECK_KEY = PREFERENCE_KEYS.updateLastCheck;

export const FIRST_UPDATE_CHECK_DELAY_MS = 10_000;
export const UPDATE_TICK_INTERVAL_MS = 3_600_000;
export const UPDATE_CHECK_MAX_AGE_MS = 86_400_000;

export interface DueInput {
  autoCheck: boolean;
  development: boolean;
  lastCheckedMs: number | undefined;
  nowMs: number;
}

export function isUpdateCheckDue({ autoCheck, development, lastCheckedMs, nowMs }: DueInput): boolean {
  if (!autoCheck || development) return false;
  // A last check in the future means the clock was set back: check rather than wait for it.
  if (lastCheckedMs === undefined || lastCheckedMs > nowMs) return true;
  return nowMs - lastCheckedMs >= UPDATE_CHECK_MAX_AGE_MS;
}

export function readAutoUpdateCheck(store: PreferenceStore = localPreferenceStore): boolean {
  return readBooleanPreference(UPDATE_CHECK_PREF, store);
}

export function writeAutoUpdateCheck(value: boolean, store: PreferenceStore = localPreferenceStore): void {
  writeBooleanPreference(UPDATE_CHECK_PREF, value, store);
}

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

export function readLastUpdateCheck(store: PreferenceStore = localPreferenceStore): number | undefined {
  let text: string | null;
  try {
    text = store.read(UPDATE_LAST_CHECK_KEY);
  } catch {
    return undefined;
  }
  if (text === null) return undefined;
  const trimmed = text.trim();
  if (trimmed === '') return 0;
  if (!DECIMAL.test(trimmed)) return undefined;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : undefined;
}

export function writeLastUpdateCheck(ms: number, store: PreferenceStore = localPreferenceStore): void {
  try {
    store.write(UPDATE_LAST_CHECK_KEY, String(Math.trunc(ms)));
  } catch {
    // Not kept: the next tick simply finds a check due again.
  }
}
