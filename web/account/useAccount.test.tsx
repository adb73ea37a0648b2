import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';
import type { AccountClient, AccountStatus, ConnectPoll, ConnectStart } from './accountClient';
import { STATUS_RETRY_MS, useAccount } from './useAccount';
import { manualEngineClock, type ManualEngineClock } from '../sync/testing/manualClock';

afterEach(cleanup);

const ME: AccountStatus = { userId: 'user-1', email: 'writer@example.com' };
const CODE: ConnectStart = {
  userCode: 'BCDF-GHJK',
  verificationUri: 'https://quorvallen.com/link',
  verificationUriComplete: 'https://quorvallen.com/link?code=BCDF-GHJK',
  opened: true,
  expiresIn: 600,
  interval: 5,
};

type Answer<T> = T | { reject: unknown };

/** An account client that answers from queues; an empty queue repeats its last answer. */
function fakeAccount(script: { status?: Answer<AccountStatus | null>[]; start?: Answer<ConnectStart>[]; polls?: Answer<ConnectPoll>[] }) {
  const take = <T,>(queue: Answer<T>[] | undefined, fallback: Answer<T>): Promise<T> => {
    const answer = queue && queue.length > 1 ? queue.shift()! : (queue?.[0] ?? fallback);
    return answer !== null && typeof answer === 'object' && 'reject' in answer
      ? Promise.reject(answer.reject)
      : Promise.resolve(answer as T);
  };
  const client: AccountClient = {
    status: vi.fn(() => take(script.status, null)),
    connectStart: vi.fn(() => take(script.start, CODE)),
    connectPoll: vi.fn(() => take(script.polls, { state: 'pending' } as ConnectPoll)),
    connectCancel: vi.fn(async () => null),
    openLink: vi.fn(async () => undefined),
    signOut: vi.fn(async () => undefined),
  };
  return client;
}

async function mount(client: AccountClient, clock: ManualEngineClock = manualEngineClock()) {
  const hook = renderHook(() => useAccount(client, clock));
  const advance = async (ms: number) => {
    await act(async () => {
      await clock.advance(ms);
    });
  };
  await advance(0);
  return { hook, clock, advance };
}

/** The times (since the start answered) at which polls were sent. */
async function pollTimes(client: AccountClient, clock: ManualEngineClock, advance: (ms: number) => Promise<void>, until: number) {
  const times: number[] = [];
  const started = clock.now();
  const poll = vi.mocked(client.connectPoll);
  const original = poll.getMockImplementation()!;
  poll.mockImplementation(() => {
    times.push(clock.now() - started);
    return original();
  });
  await advance(until);
  return times;
}

describe('useAccount: launch read', () => {
  it.each([
    ['succeeds at once', [ME], { status: ME, unknown: false }, 1],
    ['succeeds on the retry 2 s later', [{ reject: 'no' }, ME], { status: ME, unknown: false }, 2],
    ['fails twice', [{ reject: 'no' }, { reject: 'no' }], { status: null, unknown: true }, 2],
  ])('%s', async (_name, answers, expected, calls) => {
    const client = fakeAccount({ status: answers as Answer<AccountStatus | null>[] });
    const { hook, advance } = await mount(client);
    if (calls > 1) {
      expect(hook.result.current.checking).toBe(true);
      await advance(STATUS_RETRY_MS);
    }
    expect(hook.result.current).toMatchObject({ ...expected, checking: false });
    expect(client.status).toHaveBeenCalledTimes(calls);
  });
});

describe('useAccount: connecting', () => {
  it.each([
    ['pending answers keep the pace', ['pending', 'pending', 'pending'], [5000, 10_000, 15_000]],
    ['slow-down answers add 5 s each time', ['slowDown', 'slowDown', 'pending'], [5000, 15_000, 30_000]],
  ])('%s', async (_name, answers, expected) => {
    const client = fakeAccount({ polls: answers.map((state) => ({ state }) as ConnectPoll) });
    const { hook, clock, advance } = await mount(client);
    act(() => hook.result.current.startConnect());
    await advance(0);
    expect(hook.result.current.connect).toEqual({ phase: 'waiting', code: CODE });
    const times = await pollTimes(client, clock, advance, expected[2]);
    expect(times).toEqual(expected);
  });

  it.each([
    ['connected', { state: 'connected', account: ME }, { phase: 'idle' }, ME],
    ['denied', { state: 'denied' }, { phase: 'denied' }, null],
    ['expired', { state: 'expired' }, { phase: 'expired' }, null],
  ])('ends on %s', async (_name, answer, phase, status) => {
    const client = fakeAccount({ polls: [answer as ConnectPoll] });
    const { hook, advance } = await mount(client);
    act(() => hook.result.current.startConnect());
    await advance(5000);
    expect(hook.result.current.connect).toEqual(phase);
    expect(hook.result.current.status).toEqual(status);
    await advance(60_000);
    expect(client.connectPoll).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a throttled poll waits the service’s time, then keeps the pace', { kind: 'throttled', message: 'Too many.', retryAfter: 60 }, [5000, 65_000, 70_000]],
    ['a huge retry-after is bounded by the code’s expiry', { kind: 'throttled', message: 'Too many.', retryAfter: 1e12 }, [5000, 600_000]],
    ['an offline poll keeps polling', { kind: 'offline', message: 'no' }, [5000, 10_000, 15_000]],
  ])('%s', async (_name, error, expected) => {
    const client = fakeAccount({ polls: [{ reject: error }, { state: 'pending' }] });
    const { hook, clock, advance } = await mount(client);
    act(() => hook.result.current.startConnect());
    await advance(0);
    const times = await pollTimes(client, clock, advance, expected[expected.length - 1]);
    expect(times).toEqual(expected);
    expect(hook.result.current.connect.phase).toBe('waiting');
  });

  it('a keychain failure while polling ends the flow with its error', async () => {
    const client = fakeAccount({ polls: [{ reject: { kind: 'keychain', message: 'locked' } }] });
    const { hook, advance } = await mount(client);
    act(() => hook.result.current.startConnect());
    await advance(5000);
    expect(hook.result.current.connect).toEqual({ phase: 'idle' });
    expect(hook.result.current.error).toEqual({ kind: 'keychain', message: 'locked' });
  });

  it('clamps an interval of zero to a second, and polls at the expiry when the code runs out sooner', async () => {
    const client = fakeAccount({ start: [{ ...CODE, interval: 0, expiresIn: 3 }] });
    const { hook, clock, advance } = await mount(client);
    act(() => hook.result.current.startConnect());
    await advance(0);
    const times = await pollTimes(client, clock, advance, 3000);
    expect(times).toEqual([1000, 2000, 3000]);
  });

  it.each(['starting', 'waiting'])('cancelling while %s stops every poll and ignores the late start', async (when) => {
    let finishStart: (code: ConnectStart) => void = () => undefined;
    const client = fakeAccount({});
    if (when === 'starting') {
      (client.connectStart as ReturnType<typeof vi.fn>).mockImplementation(
        () => new Promise<ConnectStart>((resolve) => (finishStart = resolve)),
      );
    }
    (client.connectCancel as ReturnType<typeof vi.fn>).mockResolvedValue(ME);
    const { hook, advance } = await mount(client);
    act(() => hook.result.current.startConnect());
    await advance(0);
    expect(hook.result.current.connect.phase).toBe(when);
    act(() => hook.result.current.cancelConnect());
    finishStart(CODE);
    await advance(60_000);
    expect(hook.result.current.connect).toEqual({ phase: 'idle' });
    expect(client.connectPoll).not.toHaveBeenCalled();
    expect(client.connectCancel).toHaveBeenCalledTimes(1);
    // A cancel that found the link completed reports the account.
    expect(hook.result.current.status).toEqual(ME);
  });

  it('a start that fails shows its error and returns to idle; the browser note follows `opened`', async () => {
    const client = fakeAccount({
      start: [{ reject: { kind: 'offline', message: 'no' } }, { ...CODE, opened: false }],
    });
    const { hook, advance } = await mount(client);
    act(() => hook.result.current.startConnect());
    await advance(0);
    expect(hook.result.current).toMatchObject({ connect: { phase: 'idle' }, error: { kind: 'offline' } });
    act(() => hook.result.current.startConnect());
    await advance(0);
    expect(hook.result.current).toMatchObject({ connect: { phase: 'waiting' }, error: null, browserFailed: true });
  });
});

describe('useAccount: sign-out', () => {
  it.each([
    ['works', null, true, null, null],
    ['fails and reads the status again', { kind: 'keychain', message: 'locked' }, false, { kind: 'keychain', message: 'locked' }, ME],
  ])('%s', async (_name, failure, answer, error, status) => {
    const client = fakeAccount({ status: [ME] });
    if (failure) (client.signOut as ReturnType<typeof vi.fn>).mockRejectedValue(failure);
    const { hook, advance } = await mount(client);
    let result: boolean | undefined;
    await act(async () => {
      result = await hook.result.current.signOut();
    });
    await advance(0);
    expect(result).toBe(answer);
    expect(hook.result.current).toMatchObject({ busy: false, error, status });
  });
});
