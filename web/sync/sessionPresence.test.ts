import { describe, expect, it, vi } from 'vitest';
import type { CommandError, SessionState } from './records';
import {
  CHECK_IN_INTERVAL_MS,
  EMPTY_PRESENCE_VIEW,
  PRESENCE_PAUSE_MS,
  SessionPresence,
  type PresenceHost,
  type PresenceTarget,
} from './sessionPresence';
import { fakeSyncClient } from './testing/fakeSyncClient';
import { manualEngineClock } from './testing/manualClock';

const A = '0f8fad5b-d9cb-469f-a165-70867728950e';
const B = '7c9e6679-7425-40de-944b-e07fc1f90ae7';

function lockedBy(label: string, mine: boolean, updatedAt = 'base'): SessionState {
  return { lock: { mine, label, kind: 'desktop', expiresAt: 'later' }, others: [{ kind: 'desktop', label, lastSeenAt: 'now' }], updatedAt };
}

const FREE: SessionState = { lock: null, others: [], updatedAt: 'base' };

function setup() {
  const clock = manualEngineClock();
  const fake = fakeSyncClient();
  const world = {
    visible: true,
    focused: true,
    target: { draftId: A, generation: 1, baseUpdatedAt: 'base' } as PresenceTarget | null,
    online: true,
    dirty: false,
    unsent: false,
  };
  const host = {
    client: fake.client,
    now: clock.now,
    setTimer: clock.setTimer,
    clearTimer: clock.clearTimer,
    visible: () => world.visible,
    focused: () => world.focused,
    target: () => world.target,
    online: () => world.online,
    dirty: () => world.dirty,
    following: () => false,
    unsent: async () => world.unsent,
    moved: vi.fn(() => true),
    flush: vi.fn(async () => {
      world.unsent = false;
    }),
    catchUp: vi.fn(async () => undefined),
    // As the controller does: syncing stops, so there is no target any more.
    failed: vi.fn(() => {
      world.target = null;
    }),
    changed: vi.fn(),
  } satisfies PresenceHost;
  const presence = new SessionPresence(host);
  const checkIns = () => fake.callsTo('sessionCheckIn');
  return { clock, fake, world, host, presence, checkIns };
}

describe('SessionPresence: check-ins and the lock', () => {
  it('checks in at once and every 20 s, asking for the lock only while focused', async () => {
    const { clock, fake, world, presence, checkIns } = setup();
    fake.respond('sessionCheckIn', () => FREE);
    presence.poke();
    await clock.advance(0);
    expect(checkIns()).toEqual([[A, true, false]]);
    world.focused = false;
    await clock.advance(CHECK_IN_INTERVAL_MS - 1);
    expect(checkIns()).toHaveLength(1);
    await clock.advance(1);
    expect(checkIns()).toEqual([
      [A, true, false],
      [A, false, false],
    ]);
  });

  it.each([
    ['another device holds the lock and nothing is unsent', lockedBy('Laptop', false), { unsent: false }, { label: 'Laptop' }],
    ['this computer holds the lock', lockedBy('This PC', true), { unsent: false }, null],
    ['another device holds it but text is unsent', lockedBy('Laptop', false), { unsent: true }, null],
    ['another device holds it but the editor is dirty', lockedBy('Laptop', false), { dirty: true }, null],
    ['another device holds it but syncing is not online', lockedBy('Laptop', false), { online: false }, null],
  ])('shows editing elsewhere only when %s', async (_name, answer, change, expected) => {
    const { clock, fake, world, presence } = setup();
    Object.assign(world, change);
    fake.respond('sessionCheckIn', () => answer);
    presence.poke();
    await clock.advance(0);
    expect(presence.getView().editingElsewhere).toEqual(expected);
  });

  it('flushes once when the lock is lost with unsent text, then shows the other device', async () => {
    const { clock, fake, world, host, presence } = setup();
    fake.respond('sessionCheckIn', () => lockedBy('This PC', true));
    presence.poke();
    await clock.advance(0);
    world.unsent = true;
    fake.respond('sessionCheckIn', () => lockedBy('Laptop', false));
    await clock.advance(CHECK_IN_INTERVAL_MS);
    expect(host.flush).toHaveBeenCalledTimes(1);
    expect(presence.getView().editingElsewhere).toEqual({ label: 'Laptop' });
  });

  it('takes over: the lock comes here and the newer draft is pulled; a refusal is shown and cleared by the next try', async () => {
    const { clock, fake, host, presence, checkIns } = setup();
    fake.respond('sessionCheckIn', () => lockedBy('Laptop', false, 'newer'));
    presence.poke();
    await clock.advance(0);
    await presence.takeOver();
    expect(checkIns().at(-1)).toEqual([A, true, true]);
    expect(presence.getView().takeOverFailed).toBe(true);

    fake.respond('sessionCheckIn', (id, wantsEdit, takeOver) => (takeOver ? lockedBy('This PC', true, 'newer') : FREE));
    const running = presence.takeOver();
    expect(presence.getView().takeOverFailed).toBe(false);
    await running;
    // The stand-in's base never catches up, so every one of the bounded pulls is asked for.
    expect(host.catchUp).toHaveBeenCalledTimes(3);
    expect(host.catchUp).toHaveBeenCalledWith('newer');
    expect(presence.getView().takingOver).toBe(false);
  });

  it('reports a moved draft once per change on the service', async () => {
    const { clock, fake, host, presence } = setup();
    fake.respond('sessionCheckIn', () => ({ ...FREE, updatedAt: 'moved-1' }));
    presence.poke();
    await clock.advance(0);
    await clock.advance(CHECK_IN_INTERVAL_MS);
    expect(host.moved).toHaveBeenCalledTimes(1);
  });
});

describe('SessionPresence: failures, pause, window', () => {
  const offline: CommandError = { kind: 'offline', message: "Can't reach Quorvallen." };

  it('backs off 20 s, 60 s, 300 s, 300 s and starts over after an answer', async () => {
    const { clock, fake, presence, checkIns } = setup();
    fake.fail('sessionCheckIn', offline);
    presence.poke();
    await clock.advance(0);
    const waits: number[] = [];
    for (let i = 0; i < 4; i += 1) {
      const before = checkIns().length;
      const wait = clock.nextIn() ?? -1;
      waits.push(wait);
      await clock.advance(wait);
      expect(checkIns()).toHaveLength(before + 1);
    }
    expect(waits).toEqual([20_000, 60_000, 300_000, 300_000]);
    fake.respond('sessionCheckIn', () => FREE);
    await clock.advance(clock.nextIn() ?? 0);
    fake.fail('sessionCheckIn', offline);
    await clock.advance(CHECK_IN_INTERVAL_MS);
    expect(clock.nextIn()).toBe(20_000);
  });

  it.each([
    ['ninety seconds', 90, 90_000],
    ['a wait beyond any timer', 10 ** 12, 3_600_000],
  ])('waits at least a throttled answer’s %s, bounded', async (_name, retryAfter, expected) => {
    const { clock, fake, presence } = setup();
    fake.fail('sessionCheckIn', { kind: 'throttled', message: 'busy', retryAfter });
    presence.poke();
    await clock.advance(0);
    expect(clock.nextIn()).toBe(expected);
  });

  it.each(['notConnected', 'updateRequired', 'missing'])('stops on %s and hands the error to the controller once', async (kind) => {
    const { clock, fake, host, presence, checkIns } = setup();
    fake.fail('sessionCheckIn', { kind, message: kind });
    presence.poke();
    await clock.advance(600_000);
    expect(host.failed).toHaveBeenCalledTimes(1);
    expect(host.failed).toHaveBeenCalledWith(1, { kind, message: kind });
    expect(checkIns()).toHaveLength(1);
  });

  it('pauses for an hour when sessions are not offered, even through focus', async () => {
    const { clock, fake, presence, checkIns } = setup();
    fake.respond('sessionCheckIn', () => null);
    presence.poke();
    await clock.advance(0);
    expect(presence.getView()).toBe(EMPTY_PRESENCE_VIEW);
    await clock.advance(10_000);
    presence.focus();
    await clock.advance(PRESENCE_PAUSE_MS - 10_001);
    expect(checkIns()).toHaveLength(1);
    await clock.advance(1);
    expect(checkIns()).toHaveLength(2);
  });

  it('checks in on focus only after a 2 s gap', async () => {
    const { clock, fake, presence, checkIns } = setup();
    fake.respond('sessionCheckIn', () => FREE);
    presence.poke();
    await clock.advance(1999);
    presence.focus();
    await clock.advance(0);
    expect(checkIns()).toHaveLength(1);
    await clock.advance(1);
    presence.focus();
    await clock.advance(0);
    expect(checkIns()).toHaveLength(2);
  });

  it('stops while hidden unless it holds the lock, and drops a stale answer on return', async () => {
    const { clock, fake, world, presence, checkIns } = setup();
    fake.respond('sessionCheckIn', () => lockedBy('Laptop', false));
    presence.poke();
    await clock.advance(0);
    expect(presence.getView().editingElsewhere).toEqual({ label: 'Laptop' });
    world.visible = false;
    presence.poke();
    await clock.advance(30_000);
    expect(checkIns()).toHaveLength(1);
    world.visible = true;
    expect(presence.resume()).toBe(true);
    expect(presence.getView().editingElsewhere).toBeNull();
    presence.poke();
    await clock.advance(0);
    expect(checkIns()).toHaveLength(2);

    fake.respond('sessionCheckIn', () => lockedBy('This PC', true));
    await clock.advance(CHECK_IN_INTERVAL_MS);
    world.visible = false;
    presence.poke();
    await clock.advance(CHECK_IN_INTERVAL_MS * 2);
    expect(checkIns()).toHaveLength(5);
  });

  it('leaves the old draft when the script switches, and leaves again when an answer comes after page hide', async () => {
    const { clock, fake, world, presence, checkIns } = setup();
    fake.respond('sessionCheckIn', () => FREE);
    presence.poke();
    await clock.advance(0);
    world.target = { draftId: B, generation: 2, baseUpdatedAt: 'base' };
    presence.poke();
    await clock.advance(0);
    expect(fake.callsTo('sessionLeave')).toEqual([[A]]);
    expect(checkIns().at(-1)?.[0]).toBe(B);

    const release = fake.hold('sessionCheckIn');
    await clock.advance(CHECK_IN_INTERVAL_MS);
    presence.leaveNow(true);
    release();
    await clock.advance(0);
    expect(fake.callsTo('sessionLeave')).toEqual([[A], [B], [B]]);
    await clock.advance(CHECK_IN_INTERVAL_MS * 3);
    expect(checkIns().filter(([id]) => id === B)).toHaveLength(2);
  });
});
