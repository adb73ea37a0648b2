import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';
import type { AvailableUpdate, UpdateClient } from './updateClient';
import { REACH_MESSAGE, UNVERIFIED_MESSAGE, UPDATE_CHECK_FAILED } from './updateStatus';
import { useUpdater, type UpdaterOptions } from './useUpdater';
import { deferred } from '../shell/testing/deferred';

const HOUR = 3_600_000;
const NOW = 1_750_000_000_000;
const LAST_CHECK = 'quorvallen:writer:update-last-check';
const SWITCH = 'quorvallen:writer:update-check';

function release(overrides: Partial<AvailableUpdate> = {}): AvailableUpdate {
  return { version: '0.3.0', notes: 'Faster pages.', date: undefined, downloadAndInstall: vi.fn(async () => undefined), ...overrides };
}

function client(overrides: Partial<UpdateClient> = {}) {
  const base = {
    supported: true,
    currentVersion: vi.fn<() => Promise<string>>(async () => '0.2.6'),
    check: vi.fn<() => Promise<AvailableUpdate | undefined>>(async () => undefined),
    relaunch: vi.fn<() => Promise<void>>(async () => undefined),
  };
  // Overrides are mocks too; the type keeps the mock members the tests use.
  return Object.assign(base, overrides) as typeof base;
}

function start(options: Partial<UpdaterOptions> & { client: UpdateClient }) {
  const props: UpdaterOptions = { beforeRestart: vi.fn(async () => true), ...options };
  return renderHook(() => useUpdater(props));
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  window.localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the schedule', () => {
  it.each([
    ['no last check', null, 10_000],
    ['a last check in the future', String(NOW + HOUR), 10_000],
    ['a last check that is not a number', 'yesterday', 10_000],
    ['an empty last check', '', 10_000],
    ['a last check 23 hours old', String(NOW - 23 * HOUR), HOUR],
    ['a last check 24 hours old', String(NOW - 24 * HOUR), 10_000],
  ])('%s: the first automatic check runs when due', async (_name, stored, firstCheckAt) => {
    if (stored !== null) window.localStorage.setItem(LAST_CHECK, stored);
    const fake = client();
    start({ client: fake });
    await advance(firstCheckAt - 1);
    expect(fake.check).not.toHaveBeenCalled();
    await advance(1);
    expect(fake.check).toHaveBeenCalledTimes(1);
    expect(window.localStorage.getItem(LAST_CHECK)).toBe(String(NOW + firstCheckAt));
  });

  it('an automatic check that finds nothing shows nothing and waits a day for the next', async () => {
    const fake = client();
    const { result } = start({ client: fake });
    await advance(10_000);
    expect(result.current.status).toEqual({ kind: 'idle' });
    await advance(23 * HOUR);
    expect(fake.check).toHaveBeenCalledTimes(1);
    // The tick at 24 hours from start is 10 seconds short of a day since the check.
    await advance(HOUR);
    expect(fake.check).toHaveBeenCalledTimes(1);
    await advance(HOUR);
    expect(fake.check).toHaveBeenCalledTimes(2);
  });

  it('a failing automatic check warns, shows nothing and is tried again at the next tick', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const fake = client({ check: vi.fn(async () => Promise.reject(new Error('Failed to connect'))) });
    const { result } = start({ client: fake });
    await advance(10_000);
    expect(result.current.status).toEqual({ kind: 'idle' });
    expect(warn).toHaveBeenCalledWith(UPDATE_CHECK_FAILED, expect.any(Error));
    expect(window.localStorage.getItem(LAST_CHECK)).toBeNull();
    await advance(HOUR);
    expect(fake.check).toHaveBeenCalledTimes(2);
  });

  it('an offer left showing blocks further automatic checks; after Later the next comes a day later', async () => {
    const fake = client({ check: vi.fn(async () => release()) });
    const { result } = start({ client: fake });
    await advance(10_000);
    expect(result.current.status.kind).toBe('available');
    await advance(2 * HOUR);
    act(() => result.current.later());
    expect(result.current.status).toEqual({ kind: 'idle' });
    await advance(22 * HOUR);
    expect(fake.check).toHaveBeenCalledTimes(1);
    await advance(HOUR);
    expect(fake.check).toHaveBeenCalledTimes(2);
    // Left showing, the new offer holds back every later tick.
    await advance(48 * HOUR);
    expect(fake.check).toHaveBeenCalledTimes(2);
  });

  it('the switch turned off stops automatic checks from the next tick, and is stored at once', async () => {
    const fake = client();
    const { result } = start({ client: fake });
    act(() => result.current.setAutoCheck(false));
    expect(window.localStorage.getItem(SWITCH)).toBe('false');
    expect(result.current.autoCheck).toBe(false);
    await advance(48 * HOUR);
    expect(fake.check).not.toHaveBeenCalled();

    // Manual checks still run and still note the time.
    act(() => result.current.checkNow());
    await flush();
    expect(result.current.status).toEqual({ kind: 'upToDate', version: '0.2.6' });
    expect(window.localStorage.getItem(LAST_CHECK)).not.toBeNull();
  });

  it('reads the switch once at start: off means no automatic check at all', async () => {
    window.localStorage.setItem(SWITCH, 'false');
    const fake = client();
    const { result } = start({ client: fake });
    expect(result.current.autoCheck).toBe(false);
    await advance(48 * HOUR);
    expect(fake.check).not.toHaveBeenCalled();
  });

  it('does nothing outside the desktop shell or in a development build', async () => {
    const unsupported = client({ supported: false });
    const { result } = start({ client: unsupported });
    act(() => result.current.checkNow());
    await advance(48 * HOUR);
    expect(unsupported.check).not.toHaveBeenCalled();
    expect(result.current.status).toEqual({ kind: 'idle' });

    const development = client();
    start({ client: development, development: true });
    await advance(48 * HOUR);
    expect(development.check).not.toHaveBeenCalled();
  });
});

describe('manual checks', () => {
  it.each([
    ['a refused connection', 'Failed to connect to releases.quorvallen.com', REACH_MESSAGE],
    ['a broken manifest', 'The release manifest is not valid JSON.', 'Could not check for updates: The release manifest is not valid JSON.'],
  ])('%s shows an error and writes no time', async (_name, failure, message) => {
    const fake = client({ check: vi.fn(async () => Promise.reject(failure)) });
    const { result } = start({ client: fake });
    act(() => result.current.checkNow());
    expect(result.current.status).toEqual({ kind: 'checking', manual: true });
    await flush();
    expect(result.current.status).toEqual({ kind: 'error', message });
    expect(window.localStorage.getItem(LAST_CHECK)).toBeNull();
  });

  it('a check asked for while another runs is dropped, and dismissing does not stop the check', async () => {
    const answer = deferred<AvailableUpdate | undefined>();
    const fake = client({ check: vi.fn(() => answer.promise) });
    const { result } = start({ client: fake });
    await advance(10_000);
    expect(result.current.status).toEqual({ kind: 'checking', manual: false });
    act(() => result.current.checkNow());
    expect(fake.check).toHaveBeenCalledTimes(1);
    expect(result.current.status).toEqual({ kind: 'checking', manual: false });
    answer.resolve(undefined);
    await flush();
    expect(result.current.status).toEqual({ kind: 'idle' });

    const second = deferred<AvailableUpdate | undefined>();
    fake.check.mockImplementation(() => second.promise);
    act(() => result.current.checkNow());
    act(() => result.current.dismiss());
    expect(result.current.status).toEqual({ kind: 'idle' });
    second.resolve(undefined);
    await flush();
    expect(result.current.status).toEqual({ kind: 'upToDate', version: '0.2.6' });
  });

  it('a failing version read after a check that found nothing shows an error, the time already written', async () => {
    const fake = client({ currentVersion: vi.fn(async () => Promise.reject(new Error('no version'))) });
    const { result } = start({ client: fake });
    act(() => result.current.checkNow());
    await flush();
    expect(result.current.status).toEqual({ kind: 'error', message: 'Could not check for updates: no version' });
    expect(window.localStorage.getItem(LAST_CHECK)).toBe(String(NOW));
  });
});

describe('the update action', () => {
  async function offered(update: AvailableUpdate, overrides: Partial<UpdaterOptions> = {}) {
    const fake = client({ check: vi.fn(async () => update) });
    const hook = start({ client: fake, ...overrides });
    act(() => hook.result.current.checkNow());
    await flush();
    expect(hook.result.current.status.kind).toBe('available');
    return { fake, ...hook };
  }

  it('downloads with progress, saves and restarts', async () => {
    const fractions = deferred<void>();
    let report: (fraction: number | undefined) => void = () => undefined;
    const update = release({
      downloadAndInstall: vi.fn((onFraction) => {
        report = onFraction;
        return fractions.promise;
      }),
    });
    const beforeRestart = vi.fn(async () => true);
    const { fake, result } = await offered(update, { beforeRestart });
    act(() => result.current.restart());
    expect(result.current.status).toEqual({ kind: 'downloading', update, fraction: undefined });
    act(() => report(0.125));
    expect(result.current.status).toEqual({ kind: 'downloading', update, fraction: 0.125 });
    // A check asked for during the download is dropped.
    act(() => result.current.checkNow());
    expect(fake.check).toHaveBeenCalledTimes(1);
    // Dismissed, the download goes on and its next report shows again.
    act(() => result.current.dismiss());
    act(() => report(0.5));
    expect(result.current.status).toEqual({ kind: 'downloading', update, fraction: 0.5 });
    fractions.resolve();
    await flush();
    expect(beforeRestart).toHaveBeenCalledTimes(1);
    expect(fake.relaunch).toHaveBeenCalledTimes(1);
    expect(beforeRestart.mock.invocationCallOrder[0]).toBeLessThan(fake.relaunch.mock.invocationCallOrder[0]);
  });

  it('an unsaved script keeps the release installed until Restart now succeeds', async () => {
    const beforeRestart = vi.fn(async () => false);
    const update = release();
    const { fake, result } = await offered(update, { beforeRestart });
    act(() => result.current.restart());
    await flush();
    expect(result.current.status).toEqual({ kind: 'installed', update });
    expect(fake.relaunch).not.toHaveBeenCalled();
    act(() => result.current.restart());
    await flush();
    expect(result.current.status).toEqual({ kind: 'installed', update });
    beforeRestart.mockResolvedValue(true);
    act(() => result.current.restart());
    await flush();
    expect(fake.relaunch).toHaveBeenCalledTimes(1);
  });

  it('a refused download shows the verification sentence; a failed restart shows an error', async () => {
    const refused = release({
      downloadAndInstall: vi.fn(async () => Promise.reject("The release's signature does not match the downloaded file.")),
    });
    const first = await offered(refused);
    act(() => first.result.current.restart());
    await flush();
    expect(first.result.current.status).toEqual({ kind: 'error', message: UNVERIFIED_MESSAGE });
    expect(first.fake.relaunch).not.toHaveBeenCalled();
    cleanup();

    const second = await offered(release());
    second.fake.relaunch.mockRejectedValue('Command plugin:process|restart not found');
    act(() => second.result.current.restart());
    await flush();
    expect(second.result.current.status).toMatchObject({ kind: 'error' });
    expect((second.result.current.status as { message: string }).message).toMatch(/could not restart/);
  });

  it('does nothing without an offer', async () => {
    const fake = client();
    const { result } = start({ client: fake });
    act(() => result.current.restart());
    await flush();
    expect(result.current.status).toEqual({ kind: 'idle' });
    expect(fake.relaunch).not.toHaveBeenCalled();
  });
});
