// The update hook: checks on a schedule while automatic checks are on and whenever the writer asks,
// and installs an offered release, saves the script and restarts into it.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { AvailableUpdate, UpdateClient } from './updateClient';
import {
  FIRST_UPDATE_CHECK_DELAY_MS,
  UPDATE_TICK_INTERVAL_MS,
  isUpdateCheckDue,
  readAutoUpdateCheck,
  readLastUpdateCheck,
  writeAutoUpdateCheck,
  writeLastUpdateCheck,
} from './updateSchedule';
import {
  UPDATE_CHECK_FAILED,
  restartFailedMessage,
  updateErrorMessage,
  type UpdateStatus,
  type UpdaterView,
} from './updateStatus';
import { useLatest } from '../shell/useLatest';

export interface UpdaterOptions {
  client: UpdateClient;
  /** Answers true when the program may restart now (the open script is saved). */
  beforeRestart: () => Promise<boolean>;
  development?: boolean;
  now?: () => number;
}

const IDLE: UpdateStatus = { kind: 'idle' };

export function useUpdater({ client, beforeRestart, development = false, now = Date.now }: UpdaterOptions): UpdaterView {
  const [status, setStatusState] = useState<UpdateStatus>(IDLE);
  const [autoCheck, setAutoCheckState] = useState(() => readAutoUpdateCheck());

  // Timers and actions read the current values; the status and switch refs change with each set.
  const statusRef = useRef<UpdateStatus>(IDLE);
  const autoCheckRef = useRef(autoCheck);
  const busy = useRef(false);
  const latest = useLatest({ client, beforeRestart, development, now });

  const setStatus = useCallback((next: UpdateStatus) => {
    statusRef.current = next;
    setStatusState(next);
  }, []);

  const runCheck = useCallback(
    async (manual: boolean) => {
      const { client: current, now: clock } = latest.current;
      if (!current.supported || busy.current) return;
      busy.current = true;
      setStatus({ kind: 'checking', manual });
      try {
        const update = await current.check();
        writeLastUpdateCheck(clock());
        if (update) setStatus({ kind: 'available', update });
        else if (manual) setStatus({ kind: 'upToDate', version: await current.currentVersion() });
        else setStatus(IDLE);
      } catch (error) {
        if (manual) {
          setStatus({ kind: 'error', message: updateErrorMessage(error) });
        } else {
          console.warn(UPDATE_CHECK_FAILED, error);
          setStatus(IDLE);
        }
      } finally {
        busy.current = false;
      }
    },
    [setStatus],
  );

  useEffect(() => {
    if (!client.supported) return undefined;
    const tick = () => {
      if (statusRef.current.kind !== 'idle') return;
      const due = isUpdateCheckDue({
        autoCheck: autoCheckRef.current,
        development,
        lastCheckedMs: readLastUpdateCheck(),
        nowMs: now(),
      });
      if (due) void runCheck(false);
    };
    const first = setTimeout(tick, FIRST_UPDATE_CHECK_DELAY_MS);
    const hourly = setInterval(tick, UPDATE_TICK_INTERVAL_MS);
    return () => {
      clearTimeout(first);
      clearInterval(hourly);
    };
  }, [client, development, now, runCheck]);

  const checkNow = useCallback(() => void runCheck(true), [runCheck]);

  // Restarts once the script is saved; otherwise the release waits as installed. A restart that
  // fails is shown rather than leaving the writer with no answer.
  const restartInto = useCallback(
    async (update: AvailableUpdate) => {
      const { client: current, beforeRestart: save } = latest.current;
      let saved = false;
      try {
        saved = await save();
      } catch {
        saved = false;
      }
      if (!saved) {
        setStatus({ kind: 'installed', update });
        return;
      }
      try {
        await current.relaunch();
      } catch (error) {
        setStatus({ kind: 'error', message: restartFailedMessage(error) });
      }
    },
    [setStatus],
  );

  const restart = useCallback(() => {
    const current = statusRef.current;
    if (current.kind === 'installed') {
      void restartInto(current.update);
      return;
    }
    if (current.kind !== 'available' || busy.current) return;
    const { update } = current;
    busy.current = true;
    setStatus({ kind: 'downloading', update, fraction: undefined });
    void (async () => {
      try {
        await update.downloadAndInstall((fraction) => setStatus({ kind: 'downloading', update, fraction }));
      } catch (error) {
        setStatus({ kind: 'error', message: updateErrorMessage(error) });
        busy.current = false;
        return;
      }
      busy.current = false;
      await restartInto(update);
    })();
  }, [restartInto, setStatus]);

  const later = useCallback(() => setStatus(IDLE), [setStatus]);

  const setAutoCheck = useCallback((value: boolean) => {
    autoCheckRef.current = value;
    setAutoCheckState(value);
    writeAutoUpdateCheck(value);
  }, []);

  return useMemo(
    () => ({ status, checkNow, restart, later, dismiss: later, autoCheck, setAutoCheck }),
    [status, checkNow, restart, later, autoCheck, setAutoCheck],
  );
}
