// A slow service while the writer leaves: a push to the stand-in held (no answer yet, or its answer
// late) while the window closes, the program quits or another script is opened. The file keeps
// every key, nothing the service did not store is taken as stored, and the next start brings the
// draft and the file into step without a conflict. The key lives in a throwaway Secret Service.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, afterEach, before, test } from 'node:test';

import { KEY, isAlive, programsStoppedAtEnd, setLastScript, waitFor } from './driver.mjs';
import { REQUEST, heldRequests, interceptCommand, recordTraffic, traffic } from './heldCommands.mjs';
import { homeWithBrowser, startService } from './service.mjs';
import { answerMessageDialog, editorLines, focusEditorEnd, isDialogShown, startWithDialogs, typeText } from './writing.mjs';

const ENGINE = 'window.__QUORVALLEN_ENGINE__';
const PUSH = 'drafts.source';
const running = programsStoppedAtEnd();
let control;
let service;
let folders;
let env;

before(async () => {
  service = await startService();
  ({ control, env } = service);
  await control.linkDefaults({ interval: 1 });
  ({ folders } = await homeWithBrowser());
});

after(() => service?.stop());

/** The programs of the running test: one a test leaves behind would take the next one's start. */
const started = new Set();
afterEach(async () => {
  for (const program of started) {
    if (program.pid && isAlive(program.pid)) process.kill(program.pid, 'SIGKILL');
    await running.stop(program, { keepHome: true });
  }
  started.clear();
});

const editorText = (program) => editorLines(program).then((lines) => lines.map((line) => line.text).join('\n'));
const engine = (program, expression) => program.execute(`const engine = ${ENGINE}; return engine ? ${expression} : null`);
const syncState = (program) => engine(program, 'engine.sync.snapshot.status.state');

async function waitForSync(program, state) {
  await waitFor(async () => (await syncState(program)) === state, { what: `sync state ${state}` });
}

/** Pushes the stand-in has been asked for so far. */
async function pushes() {
  return (await control.log()).filter((entry) => entry.route === PUSH);
}

async function start() {
  const program = await startWithDialogs(running, folders, { env });
  started.add(program);
  await waitFor(async () => (await engine(program, 'engine.account.checking')) === false, { what: 'the account read' });
  return program;
}

/** This computer connected through the page, once for the file: the key stays in the keyring. */
async function connect(program) {
  if ((await engine(program, 'engine.account.status')) !== null) return;
  await engine(program, 'engine.account.startConnect()');
  await waitFor(async () => (await engine(program, 'engine.account.connect.phase')) === 'waiting', { what: 'a code' });
  await control.settleLink('approve');
  await waitFor(async () => (await engine(program, 'engine.account.status')) !== null, { what: 'the account' });
}

/** A script that is the last one, opened, on the service and in step. Answers its path and draft id. */
async function linkedScript(name, text) {
  const script = await setLastScript(folders, text, name);
  const program = await start();
  await waitFor(async () => (await editorText(program)) === text, { what: 'the script opened' });
  await connect(program);
  assert.deepEqual(await program.execute(`return ${ENGINE}.sync.linkNew(arguments[0])`, [name]), { ok: true, conflict: false });
  await waitForSync(program, 'synced');
  const draftId = await engine(program, 'engine.sync.snapshot.link.draftId');
  return { program, script, draftId };
}

/** Types `line` at the end and saves; answers once the push of that save has reached the stand-in. */
async function saveAndPush(program, script, line) {
  const before = (await pushes()).length;
  await focusEditorEnd(program);
  await typeText(program, line);
  await program.pressKeys([KEY.control, 's']);
  await waitFor(async () => (await readFile(script, 'utf8')).endsWith(line), { what: 'the save' });
  await waitFor(async () => (await pushes()).length > before, { what: 'the push', timeoutMs: 20000 });
  return readFile(script, 'utf8');
}

/** After a start on `script`: the draft holds the file's text and the script is in step, no conflict met on the way. */
async function inStepAfterStart(script, draftId) {
  const program = await start();
  const file = await readFile(script, 'utf8');
  await waitFor(async () => (await editorText(program)) === file, { what: 'the script reopened' });
  await waitFor(
    async () => {
      const state = await syncState(program);
      assert.notEqual(state, 'conflict', 'a push the service never answered came back as a conflict');
      return state === 'synced';
    },
    { what: 'the script in step' },
  );
  assert.equal((await control.draft(draftId)).fountain_source, file);
  assert.equal(await readFile(script, 'utf8'), file);
  return program;
}

async function closeNow(program, how) {
  if (how === 'close') await program.pressCloseButton();
  else await program.pressDesktopKeys(['Control_L', 'q']);
  // The script is saved: nothing asks, and a request still out does not hold the program.
  await program.waitForExit(15000);
  await running.stop(program, { keepHome: true });
}

for (const { how, fault, stored } of [
  { how: 'close', fault: { kind: 'stallBeforeStatus' }, stored: false },
  { how: 'quit', fault: { kind: 'delay', ms: 6000 }, stored: true },
]) {
  test(`a push ${stored ? 'answered late' : 'never answered'} while the writer ${how === 'close' ? 'closes the window' : 'quits'}: the program ends, the next start brings the draft into step`, async () => {
    await control.clearFaults();
    const { program, script, draftId } = await linkedScript(`Held-${how}.fountain`, 'INT. HOUSE - DAY\n\nMara waits.');
    await control.fault({ route: PUSH, count: 1, ...fault });
    const saved = await saveAndPush(program, script, '\nShe sits.');
    assert.equal(await syncState(program), 'syncing');
    await closeNow(program, how);
    assert.equal(await readFile(script, 'utf8'), saved);

    if (stored) {
      // The service stores the push after the program has gone.
      await waitFor(async () => (await control.draft(draftId)).fountain_source === saved, { what: 'the late push stored' });
    } else {
      await control.release();
      assert.notEqual((await control.draft(draftId)).fountain_source, saved);
    }
    const next = await inStepAfterStart(script, draftId);
    await closeNow(next, 'close');
  });
}

test('a read answered with a length shorter than its body: no later request reads what it left, and the script stays in step', async () => {
  await control.clearFaults();
  const { program, script, draftId } = await linkedScript('Lying.fountain', 'INT. HOUSE - DAY\n\nMara waits.');
  // The rest of the answer stays on the open connection.
  await control.fault({ route: 'drafts.get', count: 1, kind: 'lyingLength', by: -4, hold: true });
  const states = [];
  const settled = async () => {
    await program.execute(`return ${ENGINE}.sync.syncNow()`);
    await waitFor(async () => (states.push(await syncState(program)), states.at(-1) !== 'syncing'), { what: 'the sync answered' });
  };
  await settled();
  const lie = (await control.log()).filter((entry) => entry.route === 'drafts.get').at(-1);
  await settled();
  const file = await saveAndPush(program, script, '\nShe stands.');
  await waitFor(
    async () => (states.push(await syncState(program)), states.at(-1) === 'synced') &&
      (await control.draft(draftId)).fountain_source === file,
    { what: 'the script in step' },
  );
  assert.ok(!states.includes('offline'), `what the lie left was read as an answer: ${states.join(', ')}`);
  const log = await control.log();
  const after = log.slice(log.indexOf(log.find((entry) => entry.connection === lie.connection && entry.route === 'drafts.get')) + 1);
  assert.ok(after.length > 0);
  assert.deepEqual(after.filter((entry) => entry.connection === lie.connection), [], 'a request went out on the lying connection');
  await control.release();
  await closeNow(program, 'close');
});

test('a push held while the writer types on and closes: the close asks, Keep editing keeps every key, and they reach the file and the draft', async () => {
  await control.clearFaults();
  const { program, script, draftId } = await linkedScript('Held-typing.fountain', 'INT. HOUSE - DAY\n\nMara waits.');
  await control.fault({ route: PUSH, count: 1, kind: 'delay', ms: 8000 });
  await saveAndPush(program, script, '\nShe sits.');
  await typeText(program, ' Rain falls.');
  await program.pressCloseButton();
  const outcome = await waitFor(
    async () => ((await isDialogShown('Unsaved changes')) ? 'asked' : isAlive(program.pid) ? null : 'closed'),
    { what: 'the close question' },
  );
  // An autosave may take the keys first on a busy machine; then nothing is unsaved and it closes.
  if (outcome === 'asked') {
    await answerMessageDialog(program, 'Unsaved changes', 'Escape');
    assert.ok(isAlive(program.pid));
    const all = 'INT. HOUSE - DAY\n\nMara waits.\n\nShe sits. Rain falls.';
    assert.equal(await editorText(program), all);
    await waitFor(async () => (await readFile(script, 'utf8')) === all, { what: 'the autosave' });
    await waitFor(async () => (await control.draft(draftId)).fountain_source === all, { what: 'the later push', timeoutMs: 30000 });
    await waitForSync(program, 'synced');
    await closeNow(program, 'close');
  } else {
    await running.stop(program, { keepHome: true });
  }
  const next = await inStepAfterStart(script, draftId);
  await closeNow(next, 'close');
});

test('a push answered late while another script is opened: the other script is untouched, the first comes back in step', async () => {
  await control.clearFaults();
  const { program, script, draftId } = await linkedScript('Held-open.fountain', 'INT. HOUSE - DAY\n\nMara waits.');
  const other = path.join(folders.home, 'Other.fountain');
  await writeFile(other, 'EXT. FIELD - NIGHT\n\nWind.');
  await control.fault({ route: PUSH, count: 1, kind: 'delay', ms: 6000 });
  await program.execute(recordTraffic);
  const saved = await saveAndPush(program, script, '\nShe sits.');
  await program.answerDialogs(`accept ${other}`);
  await program.pressKeys([KEY.control, 'o']);
  await waitFor(async () => (await editorText(program)) === 'EXT. FIELD - NIGHT\n\nWind.', { what: 'the other script' });
  await waitFor(async () => (await control.draft(draftId)).fountain_source === saved, { what: 'the late push stored' });
  // Once the page has read the push's late answer, it has changed nothing of the script now open.
  await waitFor(async () => (await traffic(program)).answered.includes('sync_push'), { what: 'the late answer read', timeoutMs: 20000 });
  assert.equal(await syncState(program), 'unlinked');
  assert.equal(await readFile(other, 'utf8'), 'EXT. FIELD - NIGHT\n\nWind.');
  assert.equal((await control.draft(draftId)).fountain_source, saved);
  await closeNow(program, 'close');
  // Tests above leave `script` as the last script only when it was opened last: set it again.
  await setLastScript(folders, saved, 'Held-open.fountain');
  const next = await inStepAfterStart(script, draftId);
  await closeNow(next, 'close');
});

test('the draft changed elsewhere while a save of this computer’s typing is held: a conflict, both texts kept', async () => {
  await control.clearFaults();
  const { program, script, draftId } = await linkedScript('Held-save.fountain', 'INT. HOUSE - DAY\n\nMara waits.');
  // The page holds the save's request, as a disk slow to start writing.
  await program.execute(recordTraffic + interceptCommand('save_file', REQUEST));
  await focusEditorEnd(program);
  await typeText(program, '\nShe sits.');
  await program.pressKeys([KEY.control, 's']);
  await waitFor(async () => (await heldRequests(program)) === 1, { what: 'the save, held' });
  const theirs = 'INT. HOUSE - DAY\n\nMara waits.\n\nBen knocks.';
  await control.editDraft(draftId, { fountain_source: theirs });
  // A manual sync waits for the save before it asks the service. Started with no request of the
  // sync's out, it has reached its own save once the page's queued tasks have run.
  const ofSync = (names) => names.filter((name) => name.startsWith('sync_') && name !== 'sync_session_check_in');
  await waitFor(async () => {
    const { asked, answered } = await traffic(program);
    return ofSync(asked).length === ofSync(answered).length;
  }, { what: 'no sync request out' });
  await program.execute(`window.qwSynced = false;
    ${ENGINE}.sync.syncNow().then(() => { window.qwSynced = true; });
    return new Promise((resolve) => { const after = (rounds) => setTimeout(() => (rounds ? after(rounds - 1) : resolve(true)), 0); after(3); })`);
  const askedBefore = (await traffic(program)).asked.length;
  await program.execute('window.qwRelease()');
  await waitFor(() => program.execute('return window.qwSynced'), { what: 'the manual sync done' });
  const order = (await traffic(program)).asked.slice(askedBefore).filter((name) => name === 'save_file' || name === 'sync_get_draft');
  assert.deepEqual(order.slice(0, 3), ['save_file', 'save_file', 'sync_get_draft'], 'the sync asked the service before its own save of the typing');
  await waitForSync(program, 'conflict');
  const mine = 'INT. HOUSE - DAY\n\nMara waits.\n\nShe sits.';
  assert.equal(await readFile(script, 'utf8'), mine);
  assert.equal(await editorText(program), mine);
  assert.equal((await control.draft(draftId)).fountain_source, theirs);
  await closeNow(program, 'close');
});
