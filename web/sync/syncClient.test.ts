import { afterEach, describe, expect, it } from 'vitest';
import { installFakeNative, type FakeNative } from '../shell/testing/fakeNative';
import { browserSyncClient, defaultSyncClient, desktopSyncClient, MAX_SYNC_SCRIPT_UNITS, type SyncClient } from './syncClient';
import { syncErrorMessage, toSyncError } from './syncErrors';

let native: FakeNative | null = null;
afterEach(() => {
  native?.restore();
  native = null;
});

const LINK = {
  draftId: '0f8fad5b-d9cb-469f-a165-70867728950e',
  draftTitle: 'Pilot',
  userId: 'u',
  baseUpdatedAt: 't1',
  syncedHash: '',
  linkedAt: 'now',
};

describe('desktopSyncClient', () => {
  const calls: Array<[string, (client: SyncClient) => Promise<unknown>, string, unknown]> = [
    ['listDrafts', (c) => c.listDrafts(), 'sync_list_drafts', {}],
    ['getDraft', (c) => c.getDraft('d1'), 'sync_get_draft', { id: 'd1' }],
    ['createDraft', (c) => c.createDraft({ title: 'T', fountainSource: 'x' }), 'sync_create_draft', { draft: { title: 'T', fountainSource: 'x' } }],
    ['push', (c) => c.push({ id: 'd1', fountainSource: 'x', baseUpdatedAt: 't' }), 'sync_push', { request: { id: 'd1', fountainSource: 'x', baseUpdatedAt: 't' } }],
    ['getLink', (c) => c.getLink('/a'), 'sync_link_get', { path: '/a' }],
    ['setLink', (c) => c.setLink('/a', LINK), 'sync_link_set', { path: '/a', link: LINK }],
    ['removeLink', (c) => c.removeLink('/a'), 'sync_link_remove', { path: '/a' }],
    ['saveCopy', (c) => c.saveCopy('/a', 'n.fountain', 'x'), 'sync_save_copy', { path: '/a', suggestedName: 'n.fountain', contents: 'x' }],
    ['saveCopyAs', (c) => c.saveCopyAs('/a', 'n.fountain', 'x'), 'sync_save_copy_as', { path: '/a', suggestedName: 'n.fountain', contents: 'x' }],
    ['saveDraftAs', (c) => c.saveDraftAs('n.fountain', 'x'), 'sync_save_draft_as', { suggestedName: 'n.fountain', contents: 'x' }],
    ['sessionCheckIn', (c) => c.sessionCheckIn('d1', true, false), 'sync_session_check_in', { id: 'd1', wantsEdit: true, takeOver: false }],
    ['sessionLeave', (c) => c.sessionLeave('d1'), 'sync_session_leave', { id: 'd1' }],
    ['pairedFiles', (c) => c.pairedFiles(['d1']), 'sync_paired_files', { draftIds: ['d1'] }],
    ['linkedPaths', (c) => c.linkedPaths(['/a']), 'sync_linked_paths', { paths: ['/a'] }],
  ];

  it.each(calls)('%s calls its command with exactly its arguments', async (_name, call, command, args) => {
    native = installFakeNative();
    await call(desktopSyncClient);
    expect(native.calls).toEqual([{ command, args }]);
  });

  it('rejects with the command’s error object, and a bridge text becomes a server error', async () => {
    native = installFakeNative();
    const throttled = { kind: 'throttled', message: 'Quorvallen is busy. Syncing will try again shortly.', retryAfter: 90 };
    native.respond('sync_get_draft', () => {
      throw throttled;
    });
    const failure = await desktopSyncClient.getDraft('d1').catch((error: unknown) => error);
    expect(failure).toEqual(throttled);
    expect(syncErrorMessage(toSyncError(failure))).toBe(
      'Quorvallen is busy. Syncing will try again shortly. Syncing tries again in 2 minutes.',
    );
    native.respond('sync_push', () => {
      throw 'invalid args `request` for command `sync_push`: missing field `id`';
    });
    const text = await desktopSyncClient.push({ id: '', fountainSource: '', baseUpdatedAt: '' }).catch(toSyncError);
    expect(text).toEqual({ kind: 'server', message: 'invalid args `request` for command `sync_push`: missing field `id`', reference: null });
  });

  it.each<[string, number, (c: SyncClient, text: string) => Promise<unknown>, string]>([
    ['a new draft', MAX_SYNC_SCRIPT_UNITS + 1, (c, text) => c.createDraft({ title: 'T', fountainSource: text }), 'sync_create_draft'],
    ['a push', MAX_SYNC_SCRIPT_UNITS + 1, (c, text) => c.push({ id: 'd1', fountainSource: text, baseUpdatedAt: 't' }), 'sync_push'],
    ['a new draft at the limit', MAX_SYNC_SCRIPT_UNITS, (c, text) => c.createDraft({ title: 'T', fountainSource: text }), 'sync_create_draft'],
  ])('%s of %i units: over the limit refused as too large without sending the text', async (_name, units, call, command) => {
    native = installFakeNative();
    const outcome = await call(desktopSyncClient, 'x'.repeat(units)).then(
      () => 'sent',
      (error: unknown) => syncErrorMessage(toSyncError(error)),
    );
    if (units > MAX_SYNC_SCRIPT_UNITS) {
      expect(outcome).toBe('This script is too large to sync. It keeps saving on this computer.');
      expect(native.calls).toEqual([]);
    } else {
      expect(outcome).toBe('sent');
      expect(native.calls.map((c) => c.command)).toEqual([command]);
    }
  });

  it('is the default only inside the desktop shell', () => {
    native = installFakeNative({ desktop: true });
    expect(defaultSyncClient()).toBe(desktopSyncClient);
    native.restore();
    native = installFakeNative({ desktop: false });
    expect(defaultSyncClient()).toBe(browserSyncClient);
  });
});

describe('browserSyncClient', () => {
  it('answers what it can and says that syncing and copies need the installed app', async () => {
    const c = browserSyncClient;
    await expect(c.getLink('/a')).resolves.toBeNull();
    await expect(c.linkedPaths(['/a'])).resolves.toEqual([]);
    await expect(c.pairedFiles(['d'])).resolves.toEqual({});
    await expect(c.sessionLeave('d')).resolves.toBeUndefined();
    const needsApp = { kind: 'notConnected', message: 'Syncing needs the installed app.' };
    for (const call of [
      c.listDrafts(),
      c.getDraft('d'),
      c.createDraft({ title: 't', fountainSource: '' }),
      c.push({ id: 'd', fountainSource: '', baseUpdatedAt: '' }),
      c.setLink('/a', LINK),
      c.removeLink('/a'),
      c.saveDraftAs('n', ''),
      c.sessionCheckIn('d', false, false),
    ]) {
      await expect(call).rejects.toEqual(needsApp);
    }
    const copies = { kind: 'storage', message: 'Copies need the installed app.' };
    await expect(c.saveCopy('/a', 'n', '')).rejects.toEqual(copies);
    await expect(c.saveCopyAs('/a', 'n', '')).rejects.toEqual(copies);
  });
});

describe('toSyncError and syncErrorMessage', () => {
  it('keeps a command error itself and turns anything else into a server error', () => {
    const error = { kind: 'offline', message: "Can't reach Quorvallen." };
    expect(toSyncError(error)).toBe(error);
    expect(toSyncError(new Error('broke'))).toEqual({ kind: 'server', message: 'broke', reference: null });
    expect(toSyncError('plain')).toEqual({ kind: 'server', message: 'plain', reference: null });
    expect(toSyncError({ kind: 'offline' })).toEqual({ kind: 'server', message: '[object Object]', reference: null });
  });

  it.each([
    [{ kind: 'offline', message: 'x' }, "Can't reach Quorvallen. Check your connection."],
    [{ kind: 'notConnected', message: 'x' }, 'This computer is not connected to Quorvallen.'],
    [{ kind: 'missing', message: 'x' }, 'This draft was deleted on quorvallen.com. Your file is untouched. Choose Stop syncing this file to carry on without it.'],
    [{ kind: 'updateRequired', message: 'x', minVersion: '1.4.0' }, 'Update Quorvallen Writer to version 1.4.0 or later to keep syncing. Your file keeps saving on this computer.'],
    [{ kind: 'tooLarge', message: 'x' }, 'This script is too large to sync. It keeps saving on this computer.'],
    [{ kind: 'throttled', message: 'Busy.', retryAfter: 0 }, 'Busy. Syncing tries again in 1 minute.'],
    [{ kind: 'throttled', message: 'Busy.', retryAfter: 60 }, 'Busy. Syncing tries again in 1 minute.'],
    [{ kind: 'throttled', message: 'Busy.', retryAfter: 61 }, 'Busy. Syncing tries again in 2 minutes.'],
    [{ kind: 'keychain', message: 'x' }, "The system keychain couldn't be read, so this script can't sync right now."],
    [{ kind: 'server', message: 'Quorvallen could not do that right now.', reference: 'r' }, 'Quorvallen could not do that right now.'],
    [{ kind: 'storage', message: 'Only a saved file can sync with a draft.' }, 'Only a saved file can sync with a draft.'],
  ])('%j reads as its sentence', (error, sentence) => {
    expect(syncErrorMessage(error)).toBe(sentence);
  });
});
