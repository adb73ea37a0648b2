// No text is lost, as a property: two devices, each a sync controller over its own file, share one
// stand-in service. Random interleavings of typing, saves, pushes, pulls, going offline, refusals,
// busy answers, rejected keys and every way of settling a conflict must leave every text either
// device ever saved somewhere the writer can find it: the draft or its history on the service, a
// device's file, or a copy the writer was told about.
//
// Replay one run with SYNC_SIM_SEED=<seed>; change the number of runs with SYNC_SIM_RUNS.
import { describe, expect, it, vi } from 'vitest';
import { describeCopy } from './copies';
import type { CommandError, Draft } from './records';
import { SyncController, type ConflictChoice } from './syncController';
import { FakeDocument } from './testing/fakeDocument';
import { manualEngineClock } from './testing/manualClock';
import { StandinService, type StandinDevice } from './testing/standinService';
import { seededRandom as random } from '../shell/testing/seededRandom';

const RUNS = Number(process.env.SYNC_SIM_RUNS ?? 1000);
const ONLY_SEED = process.env.SYNC_SIM_SEED === undefined ? null : Number(process.env.SYNC_SIM_SEED);
const STEPS = 120;
const ACCOUNT = { userId: 'user-1' };
const CHOICES: ConflictChoice[] = ['keepMine', 'keepTheirs', 'saveTheirsAsCopy'];

interface Device {
  name: string;
  doc: FakeDocument;
  controller: SyncController;
  standin: StandinDevice;
  notices: string[];
  signedOut: boolean;
}

const lines = (text: string) => text.split('\n').filter((line) => line !== '');

function contains(outer: string, inner: string): boolean {
  const have = new Set(lines(outer));
  return lines(inner).every((line) => have.has(line));
}

async function simulate(seed: number): Promise<string | null> {
  const rand = random(seed);
  const pick = <T,>(items: readonly T[]): T => items[Math.floor(rand() * items.length)];
  const clock = manualEngineClock(Date.UTC(2024, 4, 1, 9, 0, 0), 40);
  const service = new StandinService(clock, () => 10 + Math.floor(rand() * 3000));
  const start = 'Title: Pilot\n\nINT. ROOM - DAY';
  const draft: Draft = service.addDraft('Pilot', start);
  const everSaved = new Set<string>([start]);
  let tokens = 0;

  const devices: Device[] = ['A', 'B'].map((name) => {
    const path = `/home/writer/${name}/Pilot.fountain`;
    const doc = new FakeDocument(path, start);
    const standin = service.device(name);
    standin.links.set(path, {
      draftId: draft.id,
      draftTitle: draft.title,
      userId: ACCOUNT.userId,
      baseUpdatedAt: draft.updatedAt,
      syncedHash: `#${start}`,
      linkedAt: draft.createdAt,
    });
    const device: Device = { name, doc, standin, notices: [], signedOut: false, controller: null as never };
    device.controller = new SyncController({
      client: standin.client,
      copies: { saveCopy: (script, name, contents) => standin.client.saveCopy(script, name, contents) },
      host: doc.host(),
      hash: async (text) => `#${text}`,
      now: clock.now,
      setTimer: clock.setTimer,
      clearTimer: clock.clearTimer,
      onNotConnected: () => {
        device.signedOut = true;
      },
    });
    doc.onSaved = () => {
      everSaved.add(doc.savedText);
      // The document controller tells sync after every save, applied pulls included.
      queueMicrotask(() => device.controller.saved());
    };
    device.controller.subscribe(() => {
      const notice = device.controller.getSnapshot().notice;
      if (notice && device.notices[device.notices.length - 1] !== notice.message) device.notices.push(notice.message);
    });
    device.controller.setWindowVisible(rand() < 0.7);
    device.controller.setAccount(ACCOUNT);
    device.controller.setDocument(path, 1);
    return device;
  });

  const faults: Array<() => CommandError> = [
    () => ({ kind: 'throttled', message: 'Quorvallen is busy. Syncing will try again shortly.', retryAfter: pick([0, 5, 60, 1e12]) }),
    () => ({ kind: 'notConnected', message: 'This computer is not connected to Quorvallen.' }),
    () => ({ kind: 'server', message: 'Quorvallen could not do that right now.', reference: 'ref-1' }),
  ];

  for (let step = 0; step < STEPS; step += 1) {
    const device = pick(devices);
    const { doc, controller } = device;
    const roll = rand();
    if (roll < 0.3) {
      tokens += 1;
      doc.type(`${doc.text}\n${device.name}${tokens}`);
      controller.edited();
      if (rand() < 0.6) {
        doc.saveNow();
      }
    } else if (roll < 0.4) {
      doc.saveNow();
    } else if (roll < 0.47) {
      void controller.syncNow();
    } else if (roll < 0.53) {
      device.standin.faults.offline = !device.standin.faults.offline;
    } else if (roll < 0.58) {
      device.standin.faults.next = pick(faults)();
    } else if (roll < 0.63) {
      doc.failSaves = rand() < 0.3;
    } else if (roll < 0.68) {
      controller.setWindowVisible(rand() < 0.7);
      if (rand() < 0.5) controller.windowFocused();
    } else if (roll < 0.72 && device.signedOut) {
      device.signedOut = false;
      controller.setAccount(null);
      controller.setAccount(ACCOUNT);
    } else if (roll < 0.8 && controller.getSnapshot().status.state === 'conflict') {
      void controller.resolve(pick(CHOICES));
    } else if (roll < 0.83) {
      doc.duringApply = rand() < 0.5 ? () => doc.type(`${doc.text}\n${device.name}${(tokens += 1)}`) : null;
    } else if (roll < 0.86) {
      void controller.takeOver();
    }
    await clock.advance(Math.floor(rand() * 8000));
  }

  // Calm: everyone online, saves working, time to finish what is queued.
  for (const device of devices) {
    device.standin.faults.offline = false;
    device.standin.faults.next = null;
    device.doc.failSaves = false;
    device.doc.duringApply = null;
  }
  await clock.advance(3_700_000);
  // Settle what conflicts remain, each in its own way, and let the results go up and come down.
  for (let round = 0; round < 3; round += 1) {
    for (const device of devices) {
      if (device.signedOut) {
        device.signedOut = false;
        device.controller.setAccount(null);
        device.controller.setAccount(ACCOUNT);
      }
      if (device.controller.getSnapshot().status.state === 'conflict') void device.controller.resolve(pick(CHOICES));
      else void device.controller.syncNow();
      await clock.advance(400_000);
    }
  }

  const kept: string[] = [];
  for (const entry of service.drafts.values()) kept.push(entry.draft.fountainSource, ...entry.history);
  for (const device of devices) {
    kept.push(device.doc.savedText);
    for (const copy of device.standin.copies) {
      const told = device.notices.some((message) => message.includes(describeCopy(copy)));
      const text = device.standin.copyTexts.get(copy.path);
      if (told && text !== undefined) kept.push(text);
    }
    device.controller.dispose();
  }
  for (const text of everSaved) {
    if (!kept.some((place) => contains(place, text))) {
      return `seed ${seed}: a saved text was lost:\n${text}\n--- kept:\n${kept.join('\n---\n')}`;
    }
  }
  return null;
}

describe('sync keeps every saved text', () => {
  it(`over ${ONLY_SEED === null ? RUNS : 1} seeded runs of two devices`, { timeout: 600_000 }, async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const seeds = ONLY_SEED === null ? Array.from({ length: RUNS }, (_, i) => i + 1) : [ONLY_SEED];
    for (const seed of seeds) {
      let lost: string | null;
      try {
        lost = await simulate(seed);
      } catch (failure) {
        lost = `seed ${seed}: ${String(failure)}`;
      }
      if (lost) {
        console.info(`failing seed: ${seed} (replay with SYNC_SIM_SEED=${seed})`);
        expect.fail(lost);
      }
    }
  });
});
