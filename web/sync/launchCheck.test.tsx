import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';
import type { LaunchResult } from '../document/types';
import { launchVerdict, useSyncLaunchCheck, type LaunchAccountFlags, type SyncLaunchCheckProps } from './launchCheck';
import type { CommandError } from './records';
import { LINK, snapshotOf } from './screens/fixtures';
import type { SyncStatus } from './syncController';

afterEach(cleanup);

const PATH = '/scripts/Pilot.fountain';
const READY: LaunchAccountFlags = { checking: false, unknown: false, connected: true };

const snapshot = snapshotOf;

const error = (kind: string): CommandError => ({ kind, message: kind });
const errorStatus: SyncStatus = { state: 'error', draftTitle: 'Pilot', message: 'Something broke.', reference: null };

describe('launchVerdict', () => {
  it.each([
    ['synced', snapshot({ state: 'synced', draftTitle: 'Pilot', at: 'now' }), READY, 'ok', null],
    ['conflict', snapshot({ state: 'conflict', draftTitle: 'Pilot', theirs: {} as never }), READY, 'conflict', null],
    ['offline', snapshot({ state: 'offline', draftTitle: 'Pilot' }), READY, 'dialog', "Quorvallen can't be reached right now."],
    ['update required', snapshot({ state: 'updateRequired', draftTitle: 'Pilot', minVersion: '1.0.0' }), READY, 'dialog', 'Update Quorvallen Writer to keep syncing.'],
    ['foreign', snapshot({ state: 'notConnected', draftTitle: 'Pilot' }, { foreign: true }), READY, 'dialog', 'This script was synced under a different account.'],
    ['signed out', snapshot({ state: 'notConnected', draftTitle: 'Pilot' }), { ...READY, connected: false }, 'dialog', 'This computer is no longer connected to your account.'],
    ['key refused', snapshot({ state: 'notConnected', draftTitle: 'Pilot' }, { failure: error('notConnected') }), READY, 'refreshThenDialog', 'This computer is no longer connected to your account.'],
    ['connected, no failure yet', snapshot({ state: 'notConnected', draftTitle: 'Pilot' }), READY, 'wait', null],
    ['draft deleted', snapshot(errorStatus, { missing: true }), READY, 'dialog', 'The draft this script was synced with no longer exists on Quorvallen.'],
    ['keychain', snapshot(errorStatus, { failure: error('keychain') }), READY, 'dialog', "The system keychain couldn't be read, so this script can't sync right now."],
    ['server error', snapshot(errorStatus, { failure: error('server') }), READY, 'dialog', "Quorvallen can't be reached right now."],
    ['throttled', snapshot(errorStatus, { failure: error('throttled') }), READY, 'dialog', "Quorvallen can't be reached right now."],
    ['other error', snapshot(errorStatus, { failure: error('tooLarge') }), READY, 'dialog', 'Something broke.'],
    ['still checking the account', snapshot({ state: 'notConnected', draftTitle: 'Pilot' }), { ...READY, checking: true, connected: false }, 'wait', null],
    ['pending', snapshot({ state: 'pending', draftTitle: 'Pilot' }), READY, 'wait', null],
  ])('%s', (_name, snap, account, verdict, sentence) => {
    const answer = launchVerdict(snap, account);
    expect(answer.verdict).toBe(verdict);
    if (sentence !== null) expect('notice' in answer ? answer.notice.sentence : null).toBe(sentence);
  });
});

function mountCheck(initial: Partial<SyncLaunchCheckProps>) {
  const props: SyncLaunchCheckProps = {
    launch: null,
    getLink: vi.fn(async () => LINK),
    snapshot: snapshot({ state: 'pending', draftTitle: 'Pilot' }),
    account: READY,
    filePath: null,
    loadRevision: 0,
    dirty: false,
    openConflict: vi.fn(),
    ...initial,
  };
  const hook = renderHook((p: SyncLaunchCheckProps) => useSyncLaunchCheck(p), { initialProps: props });
  const update = async (change: Partial<SyncLaunchCheckProps>) => {
    Object.assign(props, change);
    await act(async () => {
      hook.rerender({ ...props });
      await Promise.resolve();
    });
  };
  return { hook, props, update };
}

const REOPENED: LaunchResult = { kind: 'reopened', path: PATH, revision: 1 };

describe('useSyncLaunchCheck', () => {
  it('shows the dialog once the reopened script’s first outcome is known, and none when it syncs', async () => {
    const deleted = mountCheck({ launch: REOPENED, filePath: PATH, loadRevision: 1 });
    await deleted.update({});
    expect(deleted.hook.result.current.dialog).toBeNull();
    await deleted.update({ snapshot: snapshot(errorStatus, { missing: true }) });
    expect(deleted.hook.result.current.dialog).toEqual({
      reason: 'missing',
      sentence: 'The draft this script was synced with no longer exists on Quorvallen.',
      path: PATH,
      revision: 1,
    });
    act(() => deleted.hook.result.current.dismissDialog());
    expect(deleted.hook.result.current.dialog).toBeNull();

    const fine = mountCheck({ launch: REOPENED, filePath: PATH, loadRevision: 1 });
    await fine.update({ snapshot: snapshot({ state: 'synced', draftTitle: 'Pilot', at: 'now' }) });
    await fine.update({ snapshot: snapshot({ state: 'offline', draftTitle: 'Pilot' }) });
    expect(fine.hook.result.current.dialog).toBeNull();
  });

  it('waits while the account is being checked, and gives up when another file is opened first', async () => {
    const check = mountCheck({ launch: REOPENED, filePath: PATH, loadRevision: 1, account: { ...READY, checking: true } });
    await check.update({ snapshot: snapshot({ state: 'notConnected', draftTitle: 'Pilot' }) });
    expect(check.hook.result.current.dialog).toBeNull();
    await check.update({ filePath: '/scripts/Other.fountain', loadRevision: 2 });
    await check.update({ account: READY, filePath: PATH, loadRevision: 3, snapshot: snapshot({ state: 'offline', draftTitle: 'Pilot' }) });
    expect(check.hook.result.current.dialog).toBeNull();
  });

  it('refreshes the account before saying a refused key is no longer connected', async () => {
    let finish: () => void = () => undefined;
    const refresh = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const check = mountCheck({ launch: REOPENED, filePath: PATH, loadRevision: 1, account: { ...READY, refresh } });
    await check.update({ snapshot: snapshot({ state: 'notConnected', draftTitle: 'Pilot' }, { failure: error('notConnected') }) });
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(check.hook.result.current.dialog).toBeNull();
    await act(async () => {
      finish();
      await Promise.resolve();
      await Promise.resolve();
    });
    expect(check.hook.result.current.dialog?.reason).toBe('notConnected');
  });

  it('opens the conflict dialog for a reopened script in conflict', async () => {
    const check = mountCheck({ launch: REOPENED, filePath: PATH, loadRevision: 1 });
    await check.update({ snapshot: snapshot({ state: 'conflict', draftTitle: 'Pilot', theirs: {} as never }) });
    expect(check.props.openConflict).toHaveBeenCalledTimes(1);
  });

  it('offers a moved linked script back only while nothing else is open or typed', async () => {
    const gone: LaunchResult = { kind: 'unreadable', path: PATH, name: 'Pilot.fountain', message: 'Not text.' };
    const check = mountCheck({ launch: gone });
    await check.update({});
    expect(check.hook.result.current.scriptGone).toEqual({
      path: PATH,
      name: 'Pilot.fountain',
      unreadable: 'Not text.',
      unreachable: false,
      revision: 0,
    });
    await check.update({ dirty: true });
    expect(check.hook.result.current.scriptGone).toBeNull();

    const unlinked = mountCheck({ launch: { kind: 'missing', path: PATH, name: 'Pilot.fountain' }, getLink: vi.fn(async () => null) });
    await unlinked.update({});
    expect(unlinked.hook.result.current.scriptGone).toBeNull();
  });
});
