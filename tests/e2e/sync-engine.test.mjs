// The page's account and sync engine in the real program, against the stand-in service through the
// real commands: connect this computer, put a script on the service, push a save, settle a
// conflict by keeping this computer's text, pull a change made elsewhere. What went over the wire
// is read back from the stand-in's request log. The engine is driven through the handle the root
// offers under WebDriver, so each step is the engine's own and not a dialog's; the key is kept in a
// throwaway Secret Service.
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { KEY, programsStoppedAtEnd, waitFor } from './driver.mjs';
import { homeWithBrowser, startService } from './service.mjs';
import { focusEditorEnd, startWithDialogs, typeText } from './writing.mjs';

const ENGINE = 'window.__QUORVALLEN_ENGINE__';
const running = programsStoppedAtEnd();

let standin;
let control;
let service;

before(async () => {
  service = await startService();
  ({ standin, control } = service);
});

after(() => service?.stop());

/** The requests the stand-in logged, as "METHOD path" with their bodies read. */
async function wire() {
  return (await control.log()).map((entry) => ({
    line: `${entry.method} ${entry.path}`,
    body: entry.body ? JSON.parse(entry.body) : null,
  }));
}

function engine(program, expression) {
  return program.execute(`const engine = ${ENGINE}; return engine ? ${expression} : null`);
}

function syncState(program) {
  return engine(program, 'engine.sync.snapshot.status.state');
}

async function waitForSync(program, state, what = `sync state ${state}`) {
  await waitFor(async () => (await syncState(program)) === state, { what });
}

async function saveNow(program) {
  await program.pressKeys([KEY.control, 's']);
}

test('connect, link, push, conflict settled by keeping this computer’s text, pull', async () => {
  await control.reset();
  await control.linkDefaults({ interval: 1, expiresIn: 600 });

  const { folders, opened } = await homeWithBrowser();
  const { home, dataPath } = folders;

  // The script is the last one, so the program reopens it at start; its folder is one it may write.
  const script = path.join(home, 'Pilot.fountain');
  const first = 'Title: Pilot\n\nINT. KITCHEN - DAY\n\nMara pours coffee.\n';
  await writeFile(script, first);
  await mkdir(dataPath, { recursive: true });
  await writeFile(path.join(dataPath, 'recent-files.json'), JSON.stringify({ paths: [script] }));
  await writeFile(path.join(dataPath, 'last-script.json'), JSON.stringify({ path: script }));

  const writer = await startWithDialogs(running, folders, {
    env: service.env,
  });
  const probe = await writer.invoke('sync_linked_paths', { paths: [] });
  assert.ok(probe.ok, `the sync commands answer: ${JSON.stringify(probe.value)}`);
  await waitFor(async () => (await engine(writer, 'engine.account.checking')) === false, { what: 'the account read' });
  assert.equal(await engine(writer, 'engine.account.status'), null);

  // Connect: the code is confirmed on the stand-in's side, the page polls until it is connected.
  await engine(writer, 'engine.account.startConnect()');
  await waitFor(async () => (await engine(writer, 'engine.account.connect.phase')) === 'waiting', { what: 'a code' });
  const code = await engine(writer, 'engine.account.connect.code');
  await waitFor(async () => (await readFile(opened, 'utf8').catch(() => '')).includes(code.verificationUriComplete), {
    what: 'the link page opened',
  });
  assert.equal(code.verificationUriComplete, `${standin.url}/link?code=${code.userCode}`);
  await control.settleLink('approve');
  await waitFor(async () => (await engine(writer, 'engine.account.status')) !== null, { what: 'the account' });
  const account = await engine(writer, 'engine.account.status');
  assert.ok(account.userId);

  // Link: a new draft from the saved script.
  await control.clearLog();
  const linked = await writer.execute(`return ${ENGINE}.sync.linkNew('Pilot')`);
  assert.deepEqual(linked, { ok: true, conflict: false });
  await waitForSync(writer, 'synced');
  const link = await engine(writer, 'engine.sync.snapshot.link');
  let log = await wire();
  const created = log.find((entry) => entry.line === 'POST /api/v1/drafts');
  assert.ok(created, `a draft was created: ${JSON.stringify(log.map((e) => e.line))}`);
  assert.equal(created.body.fountain_source, first);

  // Push: a save goes up a few seconds later, on the base the link holds.
  await control.clearLog();
  await focusEditorEnd(writer);
  await typeText(writer, '\nShe smiles.');
  await saveNow(writer);
  await waitFor(async () => (await wire()).some((entry) => entry.line === `PUT /api/v1/drafts/${link.draftId}/source`), {
    what: 'the push',
    timeoutMs: 20000,
  });
  await waitForSync(writer, 'synced');
  const pushed = (await wire()).find((entry) => entry.line === `PUT /api/v1/drafts/${link.draftId}/source`);
  assert.equal(pushed.body.base_updated_at, link.baseUpdatedAt);
  assert.match(pushed.body.fountain_source, /She smiles\./);
  assert.equal(pushed.body.snapshot_replaced, undefined);

  // Conflict: the draft changes elsewhere while this computer saves a change of its own.
  await control.editDraft(link.draftId, { fountain_source: `${first}\nEXT. GARDEN - NIGHT\n` });
  await control.clearLog();
  await typeText(writer, '\nHe leaves.');
  await saveNow(writer);
  await waitForSync(writer, 'conflict');
  const mine = await readFile(script, 'utf8');
  assert.match(mine, /He leaves\./);
  await writer.execute(`return ${ENGINE}.sync.resolve('keepMine')`);
  await waitForSync(writer, 'synced');
  log = await wire();
  const replaced = log.filter((entry) => entry.line === `PUT /api/v1/drafts/${link.draftId}/source`).at(-1);
  assert.equal(replaced.body.snapshot_replaced, true);
  assert.equal(replaced.body.fountain_source, mine);
  const after = await control.draft(link.draftId);
  assert.equal(after.fountain_source, mine);
  assert.ok(
    after.history.some((entry) => entry.snapshot_replaced && entry.fountain_source.includes('EXT. GARDEN - NIGHT')),
    'the replaced text is kept in the history',
  );

  // Pull: a change made elsewhere comes down into the editor and the file.
  const theirs = `${mine}\nINT. CAR - LATER\n`;
  await control.editDraft(link.draftId, { fountain_source: theirs });
  await control.clearLog();
  await writer.execute(`return ${ENGINE}.sync.syncNow()`);
  await waitFor(async () => (await readFile(script, 'utf8')) === theirs, { what: 'the pulled text in the file' });
  await waitForSync(writer, 'synced');
  assert.ok((await engine(writer, 'engine.sync.snapshot.pulledAt')) !== null);
  log = await wire();
  assert.ok(log.some((entry) => entry.line === `GET /api/v1/drafts/${link.draftId}`));
  assert.ok(!log.some((entry) => entry.line.startsWith('PUT ')), 'nothing was pushed back');
});
