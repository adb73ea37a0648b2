import { createHash } from 'node:crypto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { contentHash } from './contentHash';
import { createSyncCopies } from './copies';
import type { Draft, FileLink, PushRequest } from './records';
import { MAX_SYNC_SCRIPT_UNITS } from './syncClient';
import { PUSH_DELAY_MS, SyncController, UNRESOLVED_HASH, type OpenDraftFile, type SyncStatus } from './syncController';
import { FakeDocument } from './testing/fakeDocument';
import { fakeSyncClient } from './testing/fakeSyncClient';
import { manualEngineClock } from './testing/manualClock';

const PATH = '/scripts/Pilot.fountain';
const OTHER_PATH = '/scripts/Other.fountain';
const DRAFT_ID = '0f8fad5b-d9cb-469f-a165-70867728950e';
const ACCOUNT = { userId: 'user-1' };
const hash = async (text: string) => `#${text}`;

function draft(text: string, updatedAt: string, title = 'Pilot'): Draft {
  return {
    id: DRAFT_ID,
    title,
    logline: null,
    status: 'draft',
    createdAt: '2024-01-01T00:00:00Z',
    updatedAt,
    fountainSource: text,
  };
}

function linkFor(text: string, baseUpdatedAt = 't1', userId = ACCOUNT.userId): FileLink {
  return {
    draftId: DRAFT_ID,
    draftTitle: 'Pilot',
    userId,
    baseUpdatedAt,
    syncedHash: text === UNRESOLVED_HASH ? UNRESOLVED_HASH : `#${text}`,
    linkedAt: '2024-01-01T00:00:00Z',
  };
}

/** A service with one draft: pushes on the right base are stored, others answered as conflicts. */
function serviceDraft(fake: ReturnType<typeof fakeSyncClient>, start: Draft) {
  const state = { draft: start, version: 1 };
  fake.respond('getDraft', () => state.draft);
  fake.respond('push', (request: PushRequest) => {
    if (request.baseUpdatedAt !== state.draft.updatedAt) return { state: 'conflict', draft: state.draft };
    state.version += 1;
    state.draft = { ...state.draft, fountainSource: request.fountainSource, updatedAt: `v${state.version}` };
    const { fountainSource: _text, ...summary } = state.draft;
    return { state: 'stored', draft: summary };
  });
  return state;
}

const controllers: SyncController[] = [];
afterEach(() => {
  controllers.splice(0).forEach((controller) => controller.dispose());
  vi.restoreAllMocks();
});

const OFFLINE = { kind: 'offline', message: "Can't reach Quorvallen." };

async function setup(
  options: {
    text?: string;
    link?: FileLink | null;
    service?: Draft;
    visible?: boolean;
    offline?: boolean;
    openDraftFile?: (doc: FakeDocument) => OpenDraftFile;
  } = {},
) {
  const clock = manualEngineClock();
  const fake = fakeSyncClient();
  const doc = new FakeDocument(PATH, options.text ?? 'INT. ROOM');
  fake.respond('getLink', (path) => (path === PATH ? (options.link ?? null) : null));
  const service = options.service ? serviceDraft(fake, options.service) : null;
  if (options.offline) fake.fail('getDraft', OFFLINE);
  const onNotConnected = vi.fn();
  const controller = new SyncController({
    client: fake.client,
    copies: createSyncCopies(fake.client),
    host: { ...doc.host(), openDraftFile: options.openDraftFile?.(doc) },
    onNotConnected,
    hash,
    now: clock.now,
    setTimer: clock.setTimer,
    clearTimer: clock.clearTimer,
  });
  controllers.push(controller);
  const statuses: SyncStatus['state'][] = [];
  controller.subscribe(() => {
    const state = controller.getSnapshot().status.state;
    if (statuses[statuses.length - 1] !== state) statuses.push(state);
  });
  if (options.visible) controller.setWindowVisible(true);
  controller.setAccount(ACCOUNT);
  controller.setDocument(PATH, 1);
  await clock.advance(0);
  const saveAndTell = async (text: string) => {
    doc.type(text);
    doc.saveNow();
    controller.saved();
    await clock.advance(0);
  };
  return { clock, fake, doc, controller, service, onNotConnected, statuses, saveAndTell };
}

const state = (controller: SyncController) => controller.getSnapshot().status.state;

describe('SyncController: pushing saved text', () => {
  it('sends one push three seconds after the last of quick saves, and nothing for text already synced', async () => {
    const { clock, fake, controller, saveAndTell } = await setup({
      text: 'A',
      link: linkFor('A', 't1'),
      service: draft('A', 't1'),
    });
    expect(state(controller)).toBe('synced');
    await saveAndTell('AB');
    expect(state(controller)).toBe('pending');
    await clock.advance(1000);
    await saveAndTell('ABC');
    await clock.advance(2999);
    expect(fake.callsTo('push')).toHaveLength(0);
    await clock.advance(1);
    expect(fake.callsTo('push')).toEqual([[{ id: DRAFT_ID, fountainSource: 'ABC', baseUpdatedAt: 't1' }]]);
    expect(state(controller)).toBe('synced');
    expect(fake.callsTo('setLink').at(-1)?.[1]).toMatchObject({ baseUpdatedAt: 'v2', syncedHash: '#ABC' });

    // Saving the same text again moves nothing.
    await saveAndTell('ABC');
    await clock.advance(10_000);
    expect(fake.callsTo('push')).toHaveLength(1);
    expect(state(controller)).toBe('synced');
  });

  it('adopts a refused push whose service text is exactly the pushed text', async () => {
    const { clock, fake, controller, saveAndTell } = await setup({ text: 'A', link: linkFor('A', 't1'), service: draft('A', 't1') });
    fake.respond('push', () => ({ state: 'conflict', draft: draft('AB', 't9') }));
    await saveAndTell('AB');
    await clock.advance(3000);
    expect(state(controller)).toBe('synced');
    expect(controller.getSnapshot().link).toMatchObject({ baseUpdatedAt: 't9', syncedHash: '#AB' });
  });

  it('still records a stored push on the first file after switching to another', async () => {
    const { clock, fake, doc, controller, saveAndTell } = await setup({
      text: 'A',
      link: linkFor('A', 't1'),
      service: draft('A', 't1'),
    });
    await saveAndTell('AB');
    const release = fake.hold('push');
    await clock.advance(3000);
    expect(fake.callsTo('push')).toHaveLength(1);
    doc.path = OTHER_PATH;
    doc.text = doc.savedText = 'OTHER';
    controller.setDocument(OTHER_PATH, 2);
    release();
    await clock.advance(0);
    expect(fake.callsTo('setLink').map(([path]) => path)).toContain(PATH);
    expect(state(controller)).toBe('unlinked');
    expect(controller.getSnapshot().link).toBeNull();
  });
});

describe('SyncController: pulling', () => {
  it('puts newer service text into an unchanged script, saves it and marks the pull', async () => {
    const { controller, doc } = await setup({ text: 'A', link: linkFor('A', 't1'), service: draft('A remote', 't2') });
    expect(doc.savedText).toBe('A remote');
    const snapshot = controller.getSnapshot();
    expect(snapshot.status.state).toBe('synced');
    expect(snapshot.pulledAt).not.toBeNull();
    expect(snapshot.link).toMatchObject({ baseUpdatedAt: 't2', syncedHash: '#A remote' });
  });

  it.each([
    ['both sides changed', { text: 'A local', link: linkFor('A', 't1') }],
    ['the link was never settled', { text: 'A', link: linkFor(UNRESOLVED_HASH, 't1') }],
  ])('shows a conflict and pushes nothing when %s', async (_name, { text, link }) => {
    const { clock, fake, controller, doc } = await setup({ text, link, service: draft('A remote', 't2') });
    expect(controller.getSnapshot().status).toMatchObject({ state: 'conflict', theirs: { fountainSource: 'A remote' } });
    expect(doc.savedText).toBe(text);
    doc.type(`${text}!`);
    doc.saveNow();
    controller.saved();
    await clock.advance(600_000);
    expect(fake.callsTo('push')).toHaveLength(0);
  });

  it('turns typing during the apply into a conflict and keeps the typing', async () => {
    const { fake, controller, doc } = await setup({ text: 'A', link: linkFor('A', 't1'), service: draft('A', 't1') });
    expect(state(controller)).toBe('synced');
    serviceDraft(fake, draft('A remote', 't2'));
    doc.duringApply = () => doc.type('A remote, typed');
    await controller.syncNow();
    expect(doc.savedText).toBe('A remote, typed');
    expect(state(controller)).toBe('pending');
    expect(controller.getSnapshot().link).toMatchObject({ baseUpdatedAt: 't1' });
  });

  it('leaves service text that equals the unsaved editor text pending until a save', async () => {
    const { fake, controller, doc } = await setup({ text: 'A', link: linkFor('A', 't1'), service: draft('A', 't1') });
    serviceDraft(fake, draft('B', 't2'));
    doc.failSaves = true;
    doc.type('B');
    await controller.syncNow();
    expect(state(controller)).toBe('pending');
    expect(fake.callsTo('setLink')).toHaveLength(0);
  });
});

/** Puts `onRead` between the controller and each read of the open file's two texts. */
function watchTextReads(onRead: (which: 'text' | 'savedText', read: () => string) => string): void {
  const host = FakeDocument.prototype.host;
  vi.spyOn(FakeDocument.prototype, 'host').mockImplementation(function (this: FakeDocument) {
    const real = host.call(this);
    return {
      ...real,
      document: () => {
        const open = real.document();
        return {
          path: open.path,
          length: open.length,
          savedLength: open.savedLength,
          unsaved: open.unsaved,
          get text() {
            return onRead('text', () => open.text);
          },
          get savedText() {
            return onRead('savedText', () => open.savedText);
          },
        };
      },
    };
  });
}

describe('SyncController: reading the open texts', () => {
  /** Counts each read of the open file's texts: a long script's text costs its length to read. */
  function countTextReads(): string[] {
    const reads: string[] = [];
    watchTextReads((which, read) => {
      reads.push(which);
      return read();
    });
    return reads;
  }

  it('reads neither text on an edit or a save of a script that is not linked', async () => {
    const reads = countTextReads();
    const { clock, controller, doc } = await setup({ text: 'A' });
    reads.length = 0;
    doc.type('AB');
    controller.edited();
    doc.saveNow();
    controller.saved();
    await clock.advance(0);
    expect(reads).toEqual([]);
  });

  it.each([
    ['an edit', (doc: FakeDocument, controller: SyncController) => (doc.type('A remote!'), controller.edited())],
    ['a save of an edit', (doc: FakeDocument, controller: SyncController) => (doc.type('A remote!'), doc.saveNow(), controller.saved())],
  ])('still forgets the pull mark after %s that changed the pulled text', async (_name, change) => {
    const { controller, doc } = await setup({ text: 'A', link: linkFor('A', 't1'), service: draft('A remote', 't2') });
    expect(controller.getSnapshot().pulledAt).not.toBeNull();
    change(doc, controller);
    expect(controller.getSnapshot().pulledAt).toBeNull();
  });
});

describe('SyncController: failures and waits', () => {
  it('waits 5, 15, 60, 300 and 300 s while the service cannot be reached from launch, and starts over after an answer', async () => {
    const { clock, fake, controller } = await setup({ text: 'A', link: linkFor('A', 't1'), offline: true });
    expect(controller.getSnapshot().failure).toEqual(OFFLINE);
    const waits: number[] = [];
    for (let i = 0; i < 5; i += 1) {
      expect(state(controller)).toBe('offline');
      const before = fake.callsTo('getDraft').length;
      const wait = clock.nextIn();
      waits.push(wait ?? -1);
      await clock.advance(wait ?? 0);
      expect(fake.callsTo('getDraft').length).toBe(before + 1);
    }
    expect(waits).toEqual([5000, 15_000, 60_000, 300_000, 300_000]);

    serviceDraft(fake, draft('A', 't1'));
    await clock.advance(clock.nextIn() ?? 0);
    expect(state(controller)).toBe('synced');
    fake.fail('getDraft', OFFLINE);
    await controller.syncNow();
    expect(clock.nextIn()).toBe(5000);
  });

  it.each([
    ['a huge wait', 10 ** 12, 3_600_000],
    ['no wait', 0, 1000],
    ['ninety seconds', 90, 90_000],
  ])('retries a throttled sync after %s, bounded', async (_name, retryAfter, expected) => {
    const { clock, fake, controller } = await setup({ text: 'A', link: linkFor('A', 't1') });
    fake.fail('getDraft', { kind: 'throttled', message: 'Quorvallen is busy. Syncing will try again shortly.', retryAfter });
    await controller.syncNow();
    expect(controller.getSnapshot().status).toMatchObject({ state: 'error' });
    expect(clock.nextIn()).toBe(expected);
    const calls = fake.callsTo('getDraft').length;
    await clock.advance(expected - 1);
    expect(fake.callsTo('getDraft').length).toBe(calls);
    await clock.advance(1);
    expect(fake.callsTo('getDraft').length).toBe(calls + 1);
  });

  it('stops syncing on a rejected key, asks for the account again and resumes on a manual sync', async () => {
    const { clock, fake, controller, onNotConnected, saveAndTell } = await setup({
      text: 'A',
      link: linkFor('A', 't1'),
      service: draft('A', 't1'),
    });
    fake.fail('push', { kind: 'notConnected', message: 'This computer is not connected to Quorvallen.' });
    await saveAndTell('AB');
    await clock.advance(3000);
    expect(state(controller)).toBe('notConnected');
    expect(controller.getSnapshot().failure).toMatchObject({ kind: 'notConnected' });
    expect(onNotConnected).toHaveBeenCalledTimes(1);
    await saveAndTell('ABC');
    await clock.advance(600_000);
    expect(fake.callsTo('push')).toHaveLength(1);

    serviceDraft(fake, draft('A', 't1'));
    await controller.syncNow();
    await clock.advance(0);
    expect(state(controller)).toBe('synced');
    expect(fake.callsTo('push').at(-1)?.[0].fountainSource).toBe('ABC');
  });

  it.each([
    ['missing', { kind: 'missing', message: 'That draft is no longer on Quorvallen.' }, 'error', true],
    ['updateRequired', { kind: 'updateRequired', message: 'Update', minVersion: '1.4.0' }, 'updateRequired', false],
  ])('halts automatic work on %s', async (_name, error, expected, missing) => {
    const { clock, fake, controller, saveAndTell } = await setup({ text: 'A', link: linkFor('A', 't1') });
    fake.fail('getDraft', error);
    await controller.syncNow();
    expect(state(controller)).toBe(expected);
    expect(controller.getSnapshot().missing).toBe(missing);
    const calls = fake.calls.length;
    await saveAndTell('AB');
    await clock.advance(3_600_000);
    expect(fake.calls.length).toBe(calls);
  });

  it('marks a link of another account foreign and not connected, without touching the service', async () => {
    const { fake, controller } = await setup({ text: 'A', link: linkFor('A', 't1', 'someone-else'), service: draft('B', 't2') });
    expect(controller.getSnapshot()).toMatchObject({ status: { state: 'notConnected' }, foreign: true });
    expect(fake.callsTo('getDraft')).toHaveLength(0);
  });
});

describe('SyncController: settling a conflict', () => {
  async function inConflict() {
    const setupResult = await setup({ text: 'mine', link: linkFor('base', 't1'), service: draft('theirs', 't2') });
    expect(state(setupResult.controller)).toBe('conflict');
    return setupResult;
  }

  it('keeps a conflict found while offline until a choice, and then pushes with the replaced mark', async () => {
    const { clock, fake, controller, doc } = await inConflict();
    fake.fail('getDraft', { kind: 'offline', message: "Can't reach Quorvallen." });
    await controller.syncNow();
    expect(state(controller)).toBe('offline');
    serviceDraft(fake, draft('theirs', 't2'));
    await clock.advance(5000);
    expect(state(controller)).toBe('conflict');
    await clock.advance(600_000);
    expect(fake.callsTo('push')).toHaveLength(0);

    await controller.resolve('keepMine');
    expect(fake.callsTo('push')).toEqual([
      [{ id: DRAFT_ID, fountainSource: 'mine', baseUpdatedAt: 't2', snapshotReplaced: true }],
    ]);
    expect(state(controller)).toBe('synced');
    expect(controller.getSnapshot().notice?.message).toBe(
      "This computer's text is on Quorvallen. What it replaced is kept in the draft's History on quorvallen.com.",
    );
    expect(doc.savedText).toBe('mine');
  });

  it('keeps a conflict when the draft changed again during keep mine', async () => {
    const { fake, controller } = await inConflict();
    fake.respond('push', () => ({ state: 'conflict', draft: draft('theirs again', 't3') }));
    await controller.resolve('saveTheirsAsCopy');
    const snapshot = controller.getSnapshot();
    expect(snapshot.status).toMatchObject({ state: 'conflict', theirs: { updatedAt: 't3' } });
    expect(snapshot.notice?.message).toMatch(
      /^The website's text was saved as “Pilot \(Quorvallen copy \d{4}-\d\d-\d\d \d\d\.\d\d\)\.fountain” \(.*\)\. The draft changed again on Quorvallen\. Choose again\.$/,
    );
    expect(fake.callsTo('saveCopy')[0][2]).toBe('theirs');
  });

  it('keeps theirs only after this computer’s text is saved as a copy', async () => {
    const { fake, controller, doc } = await inConflict();
    fake.fail('saveCopy', { kind: 'storage', message: 'disk full' });
    await controller.resolve('keepTheirs');
    expect(doc.savedText).toBe('mine');
    expect(controller.getSnapshot().notice?.message).toBe(
      "This computer's text could not be saved as a copy, so nothing was changed. The copy was not saved.",
    );
    expect(state(controller)).toBe('conflict');

    fake.respond('saveCopy', (path, name) => ({ path: `/scripts/${name}`, name, beside: true }));
    await controller.resolve('keepTheirs');
    expect(fake.callsTo('saveCopy').at(-1)?.[2]).toBe('mine');
    expect(doc.savedText).toBe('theirs');
    expect(state(controller)).toBe('synced');
    expect(controller.getSnapshot().notice?.message).toMatch(/^This computer's text was saved as “.*”, beside this script\.$/);
  });

  it('refuses to settle from text that cannot be saved', async () => {
    const { fake, controller, doc } = await inConflict();
    doc.failSaves = true;
    doc.type('mine typed');
    await controller.resolve('keepMine');
    expect(fake.callsTo('push')).toHaveLength(0);
    expect(controller.getSnapshot().notice?.message).toBe(
      'This script could not be saved, so nothing was changed. Save it, then choose again.',
    );
  });
});

describe('SyncController: linking', () => {
  async function unlinked(text = 'A') {
    const result = await setup({ text, link: null });
    expect(state(result.controller)).toBe('unlinked');
    return result;
  }

  it('links a new draft and retries storing the link once', async () => {
    const { fake, controller } = await unlinked();
    fake.respond('createDraft', (request) => draft(request.fountainSource, 't1', request.title));
    let failures = 1;
    fake.respond('setLink', () => {
      if (failures-- > 0) throw { kind: 'storage', message: 'Could not save which files sync with Quorvallen: busy' };
    });
    await expect(controller.linkNew('Pilot')).resolves.toEqual({ ok: true, conflict: false });
    expect(fake.callsTo('setLink')).toHaveLength(2);
    expect(state(controller)).toBe('synced');
  });

  it('names the new draft when its link cannot be stored', async () => {
    const { fake, controller } = await unlinked();
    fake.respond('createDraft', (request) => draft(request.fountainSource, 't1', 'Pilot Draft'));
    fake.fail('setLink', { kind: 'storage', message: 'Could not save which files sync with Quorvallen: busy' });
    const result = await controller.linkNew('Pilot');
    expect(result).toEqual({
      ok: false,
      message:
        'The draft “Pilot Draft” was made on Quorvallen, but this script could not be linked to it. Could not save which files sync with Quorvallen: busy To link them, put this script on Quorvallen again and choose “Pilot Draft” instead of making a new draft.',
    });
    expect(fake.callsTo('createDraft')).toHaveLength(1);
    expect(state(controller)).toBe('unlinked');
  });

  it.each([
    ['equal texts link in step', 'A', 'A', { ok: true, conflict: false }, 'synced', '#A', 'A'],
    ['a different non-blank script links unsettled', 'A', 'B', { ok: true, conflict: true }, 'conflict', UNRESOLVED_HASH, 'A'],
    ['a blank script takes the draft', '  ', 'B', { ok: true, conflict: false }, 'synced', '#B', 'B'],
  ])('linking an existing draft: %s', async (_name, mine, theirs, result, expected, syncedHash, fileText) => {
    const { fake, controller, doc } = await unlinked(mine);
    fake.respond('getDraft', () => draft(theirs, 't5'));
    await expect(controller.linkExisting(DRAFT_ID)).resolves.toEqual(result);
    expect(state(controller)).toBe(expected);
    expect(fake.callsTo('setLink')[0][1]).toMatchObject({ syncedHash, baseUpdatedAt: 't5', userId: ACCOUNT.userId });
    expect(doc.savedText).toBe(fileText);
  });

  it('refuses to link an unsaved script or without an account', async () => {
    const { controller, doc } = await unlinked();
    doc.failSaves = true;
    doc.type('A typed');
    await expect(controller.linkNew('Pilot')).resolves.toEqual({
      ok: false,
      message: 'Save this script to a file before putting it on Quorvallen.',
    });
    controller.setAccount(null);
    await expect(controller.linkNew('Pilot')).resolves.toEqual({ ok: false, message: 'Connect to Quorvallen first.' });
  });
});

describe('SyncController: a script over the service\'s size', () => {
  /** The open file's texts throw when read over the service's size: a long script's length and mark must do. */
  function textsThatThrow(): void {
    watchTextReads((_which, read) => {
      const text = read();
      if (text.length > MAX_SYNC_SCRIPT_UNITS) throw new Error('the whole text was read');
      return text;
    });
  }

  const long = 'a'.repeat(MAX_SYNC_SCRIPT_UNITS + 1);
  const TOO_LARGE = 'This script is too large to sync. It keeps saving on this computer.';

  it.each([
    ['saved', false],
    ['with unsaved edits, saved first', true],
  ])('is refused by its length when put on Quorvallen, %s, and its text is never read', async (_name, edited) => {
    textsThatThrow();
    const { fake, controller, doc } = await setup({ text: edited ? 'A' : long, link: null });
    if (edited) doc.type(long);
    await expect(controller.linkNew('Pilot')).resolves.toEqual({ ok: false, message: TOO_LARGE });
    expect(doc.saves).toEqual(edited ? [long] : []);
    expect(fake.callsTo('createDraft')).toEqual([]);
    expect(state(controller)).toBe('unlinked');
  });

  it.each<[string, (run: Awaited<ReturnType<typeof setup>>) => Promise<void>, Partial<SyncStatus>]>([
    ['saved, once the wait after the save is over', ({ clock }) => clock.advance(PUSH_DELAY_MS), { state: 'error', message: TOO_LARGE }],
    ['synced by hand with more typed', ({ controller, doc }) => (doc.type(`${long}!`), controller.syncNow()), { state: 'error', message: TOO_LARGE }],
    [
      'when the draft moved on the service meanwhile',
      ({ controller, service }) => {
        service!.draft = draft('A remote', 't2');
        return controller.syncNow();
      },
      { state: 'conflict' },
    ],
  ])('grown over it while linked: is refused by its length, %s, and its text is never read', async (_name, then, expected) => {
    textsThatThrow();
    const run = await setup({ text: 'A', link: linkFor('A', 't1'), service: draft('A', 't1') });
    expect(state(run.controller)).toBe('synced');
    await run.saveAndTell(long);
    expect(state(run.controller)).toBe('pending');
    await then(run);
    await run.clock.advance(0);
    expect(run.controller.getSnapshot().status).toMatchObject(expected);
    expect(run.fake.callsTo('push')).toEqual([]);
    expect(run.controller.getSnapshot().link).toMatchObject({ syncedHash: '#A', baseUpdatedAt: 't1' });
  });

  it('is linked unsettled to a draft already on Quorvallen without its text read', async () => {
    textsThatThrow();
    const { fake, controller } = await setup({ text: long, link: null });
    fake.respond('getDraft', () => draft('A', 't5'));
    await expect(controller.linkExisting(DRAFT_ID)).resolves.toEqual({ ok: true, conflict: true });
    expect(state(controller)).toBe('conflict');
    expect(fake.callsTo('setLink')[0][1]).toMatchObject({ syncedHash: UNRESOLVED_HASH, baseUpdatedAt: 't5' });
  });

  it('puts a script of exactly the largest size on Quorvallen', async () => {
    const largest = 'a'.repeat(MAX_SYNC_SCRIPT_UNITS);
    const { fake, controller } = await setup({ text: largest, link: null });
    fake.respond('createDraft', (request) => draft(request.fountainSource, 't1', request.title));
    await expect(controller.linkNew('Pilot')).resolves.toEqual({ ok: true, conflict: false });
    expect(fake.callsTo('createDraft')[0][0].fountainSource).toBe(largest);
  });
});

describe('SyncController: opening a draft as a file', () => {
  const NEW_PATH = '/scripts/Pilot Draft.fountain';

  /** Links are kept as the native side keeps them, by path. */
  async function withOpening(openDraftFile?: (doc: FakeDocument) => OpenDraftFile) {
    const result = await setup({ text: 'A', link: null, openDraftFile });
    const links = new Map<string, FileLink>();
    result.fake.respond('setLink', (path, link) => void links.set(path, link));
    result.fake.respond('getLink', (path) => links.get(path) ?? null);
    result.fake.respond('saveDraftAs', (name) => ({ path: NEW_PATH, name, modifiedMs: 1 }));
    serviceDraft(result.fake, draft('Their draft', 't7', 'Pilot Draft'));
    return result;
  }

  it('opens the draft as a new file, links it and syncs it at once', async () => {
    let controller: SyncController | null = null;
    const opened = await withOpening((doc) => async (text, saveDraft) => {
      const saved = await saveDraft();
      if (!saved) return { state: 'cancelled' };
      doc.path = saved.path;
      doc.type(text);
      doc.saveNow();
      // The root hands the new file over as soon as it is loaded.
      controller?.setDocument(saved.path, 2);
      return { state: 'opened', path: saved.path };
    });
    controller = opened.controller;
    await expect(controller.openDraft(DRAFT_ID)).resolves.toEqual({ state: 'opened', path: NEW_PATH });
    await opened.clock.advance(0);
    expect(opened.fake.callsTo('saveDraftAs')).toEqual([['Pilot Draft.fountain', 'Their draft']]);
    expect(controller.getSnapshot()).toMatchObject({
      status: { state: 'synced', draftTitle: 'Pilot Draft' },
      link: { draftId: DRAFT_ID, syncedHash: '#Their draft', userId: ACCOUNT.userId },
    });
  });

  it.each<[string, string, boolean, (controller: SyncController, fake: ReturnType<typeof fakeSyncClient>) => void]>([
    ['without an account', 'Connect to Quorvallen first.', true, (controller) => controller.setAccount(null)],
    ['where drafts cannot be opened', 'Drafts cannot be opened here.', false, () => undefined],
    [
      'when the account changes while the draft is fetched',
      'The connected account changed, so nothing was opened.',
      true,
      (controller, fake) =>
        fake.respond('getDraft', () => {
          controller.setAccount({ userId: 'user-2' });
          return draft('Their draft', 't7');
        }),
    ],
  ])('opens nothing %s', async (_name, message, canOpen, prepare) => {
    const open = vi.fn<OpenDraftFile>(async () => ({ state: 'cancelled' }));
    const { fake, controller } = await withOpening(canOpen ? () => open : undefined);
    prepare(controller, fake);
    await expect(controller.openDraft(DRAFT_ID)).resolves.toEqual({ state: 'failed', message, reference: null });
    expect(open).not.toHaveBeenCalled();
    expect(fake.callsTo('saveDraftAs')).toHaveLength(0);
  });
});

describe('SyncController: starting over', () => {
  it('forgets the link and its notice for another file, and keeps both for another account', async () => {
    const { clock, fake, controller } = await setup({ text: 'A', link: linkFor('A', 't1'), service: draft('A', 't1') });
    fake.fail('removeLink', { kind: 'storage', message: 'Could not save which files sync with Quorvallen: busy' });
    await controller.unlink();
    const notice = controller.getSnapshot().notice;
    expect(notice).toMatchObject({ kind: 'error' });

    controller.setAccount({ userId: 'user-2' });
    await clock.advance(0);
    expect(controller.getSnapshot()).toMatchObject({ status: { state: 'notConnected' }, foreign: true, notice });
    controller.setAccount(ACCOUNT);
    await clock.advance(0);
    expect(controller.getSnapshot()).toMatchObject({ status: { state: 'synced' }, link: { draftId: DRAFT_ID }, notice });

    controller.setDocument(OTHER_PATH, 1);
    await clock.advance(0);
    expect(controller.getSnapshot()).toMatchObject({ status: { state: 'unlinked' }, link: null, notice: null, syncedAt: null });
  });

  it('tells nobody of an unlinked script opened or saved: its snapshot stays the same object', async () => {
    const { clock, controller, saveAndTell } = await setup();
    const before = controller.getSnapshot();
    expect(before.status.state).toBe('unlinked');
    const told = vi.fn();
    controller.subscribe(told);
    controller.setDocument(OTHER_PATH, 2);
    await clock.advance(0);
    await saveAndTell('INT. HALL');
    expect(controller.getSnapshot()).toBe(before);
    expect(told).not.toHaveBeenCalled();
  });
});

describe('SyncController: quiet checks', () => {
  it('asks the service while visible at most once per 15 s, and not while hidden', async () => {
    const { clock, fake, controller } = await setup({ text: 'A', link: linkFor('A', 't1'), service: draft('A', 't1'), visible: true });
    const asked = () => fake.callsTo('getDraft').length;
    const first = asked();
    controller.windowFocused();
    await clock.advance(0);
    expect(asked()).toBe(first);
    await clock.advance(15_000);
    controller.windowFocused();
    await clock.advance(0);
    expect(asked()).toBe(first + 1);
    await clock.advance(60_000);
    expect(asked()).toBe(first + 2);
    expect(state(controller)).toBe('synced');

    controller.setWindowVisible(false);
    await clock.advance(600_000);
    expect(asked()).toBe(first + 2);
    controller.setWindowVisible(true);
    await clock.advance(0);
    expect(asked()).toBe(first + 3);
  });

  it('keeps the status of a quiet check that fails for a passing reason', async () => {
    const { clock, fake, controller } = await setup({ text: 'A', link: linkFor('A', 't1'), service: draft('A', 't1'), visible: true });
    fake.fail('getDraft', { kind: 'server', message: 'boom', reference: null });
    await clock.advance(60_000);
    expect(state(controller)).toBe('synced');
    expect(clock.nextIn()).toBeLessThanOrEqual(5000);
  });
});

describe('contentHash', () => {
  it('is the lower-case hexadecimal SHA-256 of the UTF-8 text, as the native side writes it', async () => {
    expect(await contentHash('abc')).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
    expect(await contentHash('')).toBe('e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855');
    expect(await contentHash('Café ☕')).toBe(createHash('sha256').update('Café ☕', 'utf8').digest('hex'));
  });
});
