// The account as the page sees it: the status read at launch, and the device-code link driven at
// the service's pace (start, poll, cancel) and sign-out. A generation number voids stale answers.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { CommandError } from '../sync/records';
import { boundedDelayMs, serviceWaitMs } from '../sync/serviceDelay';
import { systemClock, type EngineClock, type TimerHandle } from '../sync/timers';
import type { AccountClient, AccountStatus, ConnectStart } from './accountClient';
import { toAccountError } from './accountText';
import { useLatest } from '../shell/useLatest';

export const STATUS_RETRY_MS = 2000;
export const SLOW_DOWN_STEP_MS = 5000;

export type ConnectPhase =
  | { phase: 'idle' }
  | { phase: 'starting' }
  | { phase: 'waiting'; code: ConnectStart }
  | { phase: 'denied' }
  | { phase: 'expired' };

export interface AccountView extends AccountFields {
  startConnect(): void;
  cancelConnect(): void;
  openLinkAgain(): void;
  refresh(): Promise<void>;
  signOut(): Promise<boolean>;
  clearError(): void;
}

interface AccountFields {
  status: AccountStatus | null;
  checking: boolean;
  unknown: boolean;
  connect: ConnectPhase;
  busy: boolean;
  error: CommandError | null;
  browserFailed: boolean;
}

const IDLE: ConnectPhase = { phase: 'idle' };

const START: AccountFields = {
  status: null,
  checking: true,
  unknown: false,
  connect: IDLE,
  busy: false,
  error: null,
  browserFailed: false,
};

export function useAccount(client: AccountClient, clock: EngineClock = systemClock): AccountView {
  const [fields, setFields] = useState<AccountFields>(START);
  const update = useCallback((change: Partial<AccountFields>) => setFields((now) => ({ ...now, ...change })), []);
  const generation = useRef(0);
  const pollTimer = useRef<TimerHandle | null>(null);
  /** When the current code runs out, on the clock's time. */
  const deadline = useRef(Infinity);
  const phase = useRef<ConnectPhase>(IDLE);
  const clientRef = useLatest(client);
  const clockRef = useLatest(clock);

  const setPhase = useCallback(
    (connect: ConnectPhase, change: Partial<AccountFields> = {}) => {
      phase.current = connect;
      update({ ...change, connect });
    },
    [update],
  );

  const clearPoll = useCallback(() => {
    if (pollTimer.current !== null) clockRef.current.clearTimer(pollTimer.current);
    pollTimer.current = null;
  }, []);

  // Launch read, again whenever the client changes.
  useEffect(() => {
    let current = true;
    let retry: TimerHandle | null = null;
    const read = (attempt: number) => {
      client.status().then(
        (status) => {
          if (current) update({ status, unknown: false, checking: false });
        },
        () => {
          if (!current) return;
          if (attempt > 0) {
            update({ unknown: true, checking: false });
            return;
          }
          retry = clock.setTimer(() => {
            retry = null;
            if (current) read(attempt + 1);
          }, STATUS_RETRY_MS);
        },
      );
    };
    read(0);
    return () => {
      current = false;
      if (retry !== null) clock.clearTimer(retry);
    };
    // The clock is read once per client: a new clock object each render must not read again.
  }, [client, update]);

  const schedulePoll = useCallback(
    (g: number, interval: number, delay: number = interval) => {
      clearPoll();
      let wait = boundedDelayMs(delay);
      const left = deadline.current - clockRef.current.now();
      // A code is never polled later than it runs out.
      if (left > 0) wait = Math.min(wait, left);
      pollTimer.current = clockRef.current.setTimer(() => {
        pollTimer.current = null;
        if (g !== generation.current) return;
        clientRef.current.connectPoll().then(
          (answer) => {
            if (answer.state === 'connected') {
              update({ status: answer.account });
              if (g === generation.current) setPhase(IDLE, { error: null });
              return;
            }
            if (g !== generation.current) return;
            update({ error: null });
            if (answer.state === 'denied' || answer.state === 'expired') {
              setPhase({ phase: answer.state });
              return;
            }
            const next = answer.state === 'slowDown' ? interval + SLOW_DOWN_STEP_MS : interval;
            schedulePoll(g, next);
          },
          (failure: unknown) => {
            if (g !== generation.current) return;
            const error = toAccountError(failure);
            update({ error });
            if (error.kind === 'keychain') {
              setPhase(IDLE);
              return;
            }
            const next = error.kind === 'throttled' ? Math.max(interval, serviceWaitMs(error.retryAfter)) : interval;
            schedulePoll(g, interval, next);
          },
        );
      }, wait);
    },
    [clearPoll, setPhase, update],
  );

  const startConnect = useCallback(() => {
    clearPoll();
    generation.current += 1;
    const g = generation.current;
    setPhase({ phase: 'starting' }, { error: null, browserFailed: false });
    clientRef.current.connectStart().then(
      (code) => {
        if (g !== generation.current) return;
        deadline.current = clockRef.current.now() + Math.max(0, code.expiresIn) * 1000;
        setPhase({ phase: 'waiting', code }, { browserFailed: !code.opened });
        schedulePoll(g, code.interval * 1000);
      },
      (failure: unknown) => {
        if (g !== generation.current) return;
        setPhase(IDLE, { error: toAccountError(failure) });
      },
    );
  }, [clearPoll, schedulePoll, setPhase]);

  const cancelConnect = useCallback(() => {
    generation.current += 1;
    clearPoll();
    setPhase(IDLE, { error: null, browserFailed: false });
    clientRef.current.connectCancel().then(
      (status) => {
        if (status !== null) update({ status });
      },
      () => undefined,
    );
  }, [clearPoll, setPhase, update]);

  const openLinkAgain = useCallback(() => {
    if (phase.current.phase !== 'waiting') return;
    clientRef.current.openLink().then(
      () => update({ browserFailed: false }),
      () => update({ browserFailed: true }),
    );
  }, [update]);

  const refresh = useCallback(async () => {
    try {
      const status = await clientRef.current.status();
      update({ status, unknown: false });
    } catch {
      // The status stays as it was.
    }
  }, [update]);

  const signOut = useCallback(async () => {
    update({ busy: true, error: null });
    try {
      await clientRef.current.signOut();
      update({ status: null, busy: false });
      return true;
    } catch (failure) {
      update({ error: toAccountError(failure) });
      try {
        const status = await clientRef.current.status();
        update({ status });
      } catch {
        // What the status is stays unknown; the error is what the writer needs.
      }
      update({ busy: false });
      return false;
    }
  }, [update]);

  const clearError = useCallback(() => update({ error: null }), [update]);

  useEffect(
    () => () => {
      generation.current += 1;
      clearPoll();
    },
    [clearPoll],
  );

  return useMemo(
    () => ({ ...fields, startConnect, cancelConnect, openLinkAgain, refresh, signOut, clearError }),
    [fields, startConnect, cancelConnect, openLinkAgain, refresh, signOut, clearError],
  );
}
