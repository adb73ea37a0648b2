import { afterEach, describe, expect, it } from 'vitest';
import type { PreferenceStore } from '../shell/preferences';
import {
  UPDATE_CHECK_MAX_AGE_MS,
  isUpdateCheckDue,
  readAutoUpdateCheck,
  readLastUpdateCheck,
  writeAutoUpdateCheck,
  writeLastUpdateCheck,
} from './updateSchedule';

const HOUR = 3_600_000;
const NOW = 1_750_000_000_000;

function storeWith(value: string | null): PreferenceStore {
  return { read: () => value, write: () => undefined };
}

const failingStore: PreferenceStore = {
  read: () => {
    throw new Error('storage is off');
  },
  write: () => {
    throw new Error('storage is full');
  },
};

afterEach(() => window.localStorage.clear());

describe('isUpdateCheckDue', () => {
  it.each([
    ['switch off', { autoCheck: false, lastCheckedMs: undefined }, false],
    ['development build', { development: true, lastCheckedMs: undefined }, false],
    ['never checked', { lastCheckedMs: undefined }, true],
    ['checked 23 hours ago', { lastCheckedMs: NOW - 23 * HOUR }, false],
    ['checked exactly 24 hours ago', { lastCheckedMs: NOW - UPDATE_CHECK_MAX_AGE_MS }, true],
    ['checked a day and a minute ago', { lastCheckedMs: NOW - UPDATE_CHECK_MAX_AGE_MS - 60_000 }, true],
    ['a last check in the future', { lastCheckedMs: NOW + HOUR }, true],
    ['checked at the start of time', { lastCheckedMs: 0 }, true],
  ])('%s', (_name, input, due) => {
    expect(isUpdateCheckDue({ autoCheck: true, development: false, nowMs: NOW, ...input })).toBe(due);
  });
});

describe('the stored last check', () => {
  it.each([
    [null, undefined],
    ['1750000000000', 1_750_000_000_000],
    ['  42 \n', 42],
    ['', 0],
    ['   ', 0],
    ['12.5', 12.5],
    ['soon', undefined],
    ['0x10', undefined],
    ['Infinity', undefined],
    ['1e400', undefined],
  ])('%j reads as %j', (stored, expected) => {
    expect(readLastUpdateCheck(storeWith(stored))).toBe(expected);
  });

  it('a failed read is no last check, and a failed write is ignored', () => {
    expect(readLastUpdateCheck(failingStore)).toBeUndefined();
    expect(() => writeLastUpdateCheck(NOW, failingStore)).not.toThrow();
  });

  it('is written as whole milliseconds in local storage', () => {
    writeLastUpdateCheck(NOW + 0.75);
    expect(window.localStorage.getItem('quorvallen:writer:update-last-check')).toBe(String(NOW));
    expect(readLastUpdateCheck()).toBe(NOW);
  });
});

describe('the automatic-check switch', () => {
  it.each([
    [null, true],
    ['true', true],
    ['TRUE', true],
    ['1', true],
    ['false', false],
  ])('%j reads as %j', (stored, expected) => {
    expect(readAutoUpdateCheck(storeWith(stored))).toBe(expected);
  });

  it('is on when storage fails, and is stored under its key', () => {
    expect(readAutoUpdateCheck(failingStore)).toBe(true);
    writeAutoUpdateCheck(false);
    expect(window.localStorage.getItem('quorvallen:writer:update-check')).toBe('false');
    expect(readAutoUpdateCheck()).toBe(false);
  });
});
