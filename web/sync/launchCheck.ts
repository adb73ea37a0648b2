// At start-up: a reopened linked script that cannot sync says so at once; a linked last script that
// could not be reopened offers to get it back from the service. This only decides what to show.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { LaunchResult } from '../document/types';
import type { FileLink } from './records';
import { KEYCHAIN_SYNC_MESSAGE } from './syncErrors';
import type { SyncSnapshot } from './syncController';
import { useLatest } from '../shell/useLatest';

export type LaunchReason =
  | 'unreachable'
  | 'keychain'
  | 'notConnected'
  | 'missing'
  | 'foreign'
  | 'updateRequired'
  | 'other';

export const LAUNCH_SENTENCES: Record<Exclude<LaunchReason, 'other'>, string> = {
  unreachable: "Quorvallen can't be reached right now.",
  keychain: KEYCHAIN_SYNC_MESSAGE,
  notConnected: 'This computer is no longer connected to your account.',
  missing: 'The draft this script was synced with no longer exists on Quorvallen.',
  foreign: 'This script was synced under a different account.',
  updateRequired: 'Update Quorvallen Writer to keep syncing.',
};

export interface LaunchNotice {
  reason: LaunchReason;
  sentence: string;
}

export interface LaunchDialogContent extends LaunchNotice {
  path: string;
  revision: number;
}

export interface ScriptGoneContent {
  path: string;
  name: string;
  unreadable: string | null;
  unreachable: boolean;
  revision: number;
}

export type LaunchVerdict =
  | { verdict: 'wait' }
  | { verdict: 'ok' }
  | { verdict: 'conflict' }
  | { verdict: 'dialog'; notice: LaunchNotice }
  | { verdict: 'refreshThenDialog'; notice: LaunchNotice };

export interface LaunchAccountFlags {
  checking: boolean;
  unknown: boolean;
  connected: boolean;
  refresh?: () => Promise<unknown> | void;
}

function notice(reason: Exclude<LaunchReason, 'other'>): LaunchNotice {
  return { reason, sentence: LAUNCH_SENTENCES[reason] };
}

const dialog = (reason: Exclude<LaunchReason, 'other'>): LaunchVerdict => ({ verdict: 'dialog', notice: notice(reason) });

export function launchVerdict(snapshot: SyncSnapshot, account: LaunchAccountFlags): LaunchVerdict {
  if (account.checking || account.unknown) return { verdict: 'wait' };
  const status = snapshot.status;
  switch (status.state) {
    case 'synced':
      return { verdict: 'ok' };
    case 'conflict':
      return { verdict: 'conflict' };
    case 'offline':
      return dialog('unreachable');
    case 'updateRequired':
      return dialog('updateRequired');
    case 'notConnected':
      if (snapshot.foreign) return dialog('foreign');
      if (!account.connected) return dialog('notConnected');
      if (snapshot.failure?.kind === 'notConnected') return { verdict: 'refreshThenDialog', notice: notice('notConnected') };
      return { verdict: 'wait' };
    case 'error': {
      if (snapshot.missing) return dialog('missing');
      const kind = snapshot.failure?.kind;
      if (kind === 'keychain') return dialog('keychain');
      if (kind === 'server' || kind === 'throttled') return dialog('unreachable');
      return { verdict: 'dialog', notice: { reason: 'other', sentence: status.message } };
    }
    default:
      return { verdict: 'wait' };
  }
}

export interface SyncLaunchCheckProps {
  launch: LaunchResult | null;
  getLink: (path: string) => Promise<FileLink | null>;
  snapshot: SyncSnapshot;
  account: LaunchAccountFlags;
  filePath: string | null;
  loadRevision: number;
  dirty: boolean;
  openConflict: () => void;
}

export interface SyncLaunchCheck {
  dialog: LaunchDialogContent | null;
  dismissDialog(): void;
  scriptGone: ScriptGoneContent | null;
  dismissScriptGone(): void;
}

interface Waiting {
  path: string;
  revision: number;
}

export function useSyncLaunchCheck(props: SyncLaunchCheckProps): SyncLaunchCheck {
  const { launch, snapshot, account, filePath, loadRevision, dirty } = props;
  const latest = useLatest(props);
  const handled = useRef(new Set<string>());
  const refreshing = useRef(false);
  const [waiting, setWaiting] = useState<Waiting | null>(null);
  const [launchDialog, setLaunchDialog] = useState<LaunchDialogContent | null>(null);
  const [scriptGone, setScriptGone] = useState<ScriptGoneContent | null>(null);

  useEffect(() => {
    if (!launch || handled.current.has(launch.path)) return undefined;
    let current = true;
    const path = launch.path;
    Promise.resolve()
      .then(() => latest.current.getLink(path))
      .then(
        (link) => {
          if (!current || link === null || handled.current.has(path)) return;
          if (launch.kind === 'reopened') {
            setWaiting({ path, revision: launch.revision });
            return;
          }
          handled.current.add(path);
          const now = latest.current;
          if (now.filePath !== null || now.dirty) return;
          setScriptGone({
            path,
            name: launch.name,
            unreadable: launch.kind === 'unreadable' ? launch.message : null,
            unreachable: launch.kind === 'unreachable',
            revision: now.loadRevision,
          });
        },
        () => undefined,
      );
    return () => {
      current = false;
    };
  }, [launch]);

  const stillOpen = (target: Waiting) => {
    const now = latest.current;
    return now.filePath === target.path && now.loadRevision === target.revision;
  };

  useEffect(() => {
    if (!waiting) return;
    if (filePath !== waiting.path || loadRevision !== waiting.revision) {
      setWaiting(null);
      return;
    }
    const verdict = launchVerdict(snapshot, account);
    if (verdict.verdict === 'wait') return;
    const show = (notice: LaunchNotice) => setLaunchDialog({ ...notice, path: waiting.path, revision: waiting.revision });
    if (verdict.verdict === 'refreshThenDialog') {
      if (refreshing.current) return;
      refreshing.current = true;
      const target = waiting;
      Promise.resolve()
        .then(() => latest.current.account.refresh?.())
        .catch(() => undefined)
        .then(() => {
          refreshing.current = false;
          if (!stillOpen(target) || handled.current.has(target.path)) return;
          handled.current.add(target.path);
          setWaiting((now) => (now === target ? null : now));
          setLaunchDialog({ ...verdict.notice, path: target.path, revision: target.revision });
        });
      return;
    }
    handled.current.add(waiting.path);
    setWaiting(null);
    if (verdict.verdict === 'conflict') latest.current.openConflict();
    else if (verdict.verdict === 'dialog') show(verdict.notice);
    // `account` is compared by its flags, so a new object each render does not re-run this.
  }, [waiting, snapshot, filePath, loadRevision, account.checking, account.unknown, account.connected]);

  useEffect(() => {
    setScriptGone((gone) => {
      if (!gone) return gone;
      if (filePath !== null || loadRevision !== gone.revision || dirty) return null;
      return gone;
    });
  }, [filePath, loadRevision, dirty]);

  const visibleDialog =
    launchDialog && launchDialog.path === filePath && launchDialog.revision === loadRevision ? launchDialog : null;

  return {
    dialog: visibleDialog,
    dismissDialog: useCallback(() => setLaunchDialog(null), []),
    scriptGone,
    dismissScriptGone: useCallback(() => setScriptGone(null), []),
  };
}
