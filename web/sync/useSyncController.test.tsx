import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';
import { createSyncCopies } from './copies';
import type { Draft, FileLink } from './records';
import { FakeDocument } from './testing/fakeDocument';
import { fakeSyncClient } from './testing/fakeSyncClient';
import { manualEngineClock } from './testing/manualClock';
import { useSyncController, type SyncControllerProps } from './useSyncController';

afterEach(cleanup);

const PATH = '/scripts/Pilot.fountain';
const DRAFT_ID = '0f8fad5b-d9cb-469f-a165-70867728950e';
const hash = async (text: string) => `#${text}`;
const link = (text: string, userId = 'user-1'): FileLink => ({
  draftId: DRAFT_ID,
  draftTitle: 'Pilot',
  userId,
  baseUpdatedAt: 't1',
  syncedHash: `#${text}`,
  linkedAt: 'l',
});
const draft = (text: string, updatedAt: string): Draft => ({
  id: DRAFT_ID,
  title: 'Pilot',
  logline: null,
  status: 'draft',
  createdAt: 'c',
  updatedAt,
  fountainSource: text,
});

function mount(service: Draft) {
  const clock = manualEngineClock();
  const fake = fakeSyncClient();
  const doc = new FakeDocument(PATH, 'A');
  fake.respond('getLink', () => link('A'));
  fake.respond('getDraft', () => service);
  fake.respond('push', (request) => ({ state: 'stored', draft: { ...draft(request.fountainSource, 't2') } }));
  const props: SyncControllerProps = {
    client: fake.client,
    copies: createSyncCopies(fake.client),
    path: PATH,
    loadRevision: 1,
    savedAt: null,
    account: { userId: 'user-1' },
    document: () => doc.host().document(),
    save: () => doc.host().save(),
    applyRemote: (path, text, expected) => doc.host().applyRemote(path, text, expected),
    dirty: false,
    clock,
    hash,
  };
  const hook = renderHook((p: SyncControllerProps) => useSyncController(p), { initialProps: props });
  const rerender = async (change: Partial<SyncControllerProps>, ms = 0) => {
    Object.assign(props, change);
    act(() => hook.rerender({ ...props }));
    await act(async () => {
      await clock.advance(ms);
    });
  };
  return { clock, fake, doc, hook, rerender };
}

describe('useSyncController', () => {
  it('hands over the account before the file, so the first run is not a not-connected one', async () => {
    const { hook, rerender } = mount(draft('A', 't1'));
    await rerender({});
    expect(hook.result.current.snapshot.status.state).toBe('synced');
  });

  it('pushes three seconds after a save the root reports', async () => {
    const { fake, doc, hook, rerender } = mount(draft('A', 't1'));
    await rerender({});
    doc.type('AB');
    await rerender({ dirty: true });
    doc.saveNow();
    await rerender({ dirty: false, savedAt: '2024-05-01T09:00:05Z' }, 2999);
    expect(fake.callsTo('push')).toHaveLength(0);
    await rerender({}, 1);
    expect(fake.callsTo('push')).toEqual([[{ id: DRAFT_ID, fountainSource: 'AB', baseUpdatedAt: 't1' }]]);
    expect(hook.result.current.snapshot.status.state).toBe('synced');
  });

  it('opens the conflict dialog after a manual sync finds one, and closes it when the conflict is settled', async () => {
    const { doc, hook, rerender, fake } = mount(draft('A', 't1'));
    await rerender({});
    doc.type('A mine');
    doc.saveNow();
    fake.respond('getDraft', () => draft('A theirs', 't2'));
    await act(async () => {
      await hook.result.current.syncNow();
    });
    expect(hook.result.current.dialog).toBe('conflict');
    fake.respond('push', (request) => ({ state: 'stored', draft: draft(request.fountainSource, 't3') }));
    await act(async () => {
      await hook.result.current.resolve('keepMine');
    });
    expect(hook.result.current.snapshot.status.state).toBe('synced');
    expect(hook.result.current.dialog).toBeNull();
  });

  it('closes an open dialog when another file is opened', async () => {
    const { hook, rerender } = mount(draft('A', 't1'));
    await rerender({});
    act(() => hook.result.current.openLink());
    expect(hook.result.current.dialog).toBe('link');
    await rerender({ loadRevision: 2 });
    expect(hook.result.current.dialog).toBeNull();
  });
});
