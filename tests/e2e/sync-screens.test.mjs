// Syncing a script with the service in the real window, as a writer would: connecting through the
// account dialog, putting the script on the service, saving until it is in step, settling the
// conflicts another device causes each of the three ways, taking over editing, stopping, opening a
// draft as a new file, a start while the service is down, a deleted script got back, signing out.
// The service is the local stand-in; the key lives in a real Secret Service on a private bus.
import assert from 'node:assert/strict';
import { readdir, readFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { HANG_MS, KEY, programsStoppedAtEnd, waitFor } from './driver.mjs';
import { filesHolding, homeWithBrowser, startService } from './service.mjs';
import { clickNamed, editorText, focusEditorEnd, saveScreenshot, startWithDialogs, typeText, waitForTitle } from './writing.mjs';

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

const readText = (file) => readFile(file, 'utf8').catch(() => null);

function headerLabel(program) {
  return program.execute(`return document.querySelector('.writer-header__status')?.textContent ?? ''`);
}

function waitForHeader(program, label, timeoutMs = HANG_MS) {
  return waitFor(async () => (await headerLabel(program)) === label, { timeoutMs, what: `the header to say "${label}"` });
}

function snapshot(program) {
  return program.execute(`const s = window.__QUORVALLEN_ENGINE__?.sync.snapshot;
    return s ? { state: s.status.state, draftId: s.link?.draftId ?? null } : null;`);
}

/** The open dialogs' titles, bottom to top. */
function dialogTitles(program) {
  return program.execute(`return [...document.querySelectorAll('[role="dialog"] h2')].map((h) => h.textContent)`);
}

function waitForDialog(program, title, timeoutMs = HANG_MS) {
  return waitFor(async () => (await dialogTitles(program)).includes(title), { timeoutMs, what: `the "${title}" dialog` });
}

async function waitForNoDialog(program, title, timeoutMs = HANG_MS) {
  try {
    await waitFor(async () => !(await dialogTitles(program)).includes(title), { timeoutMs, what: `the "${title}" dialog to close` });
  } catch (error) {
    await saveScreenshot(program, 'sync-stuck');
    const shown = await program.execute(`return [...document.querySelectorAll('[role="dialog"]')].map((d) => d.innerText).join(' | ')`);
    error.message += `; showing: ${shown}`;
    throw error;
  }
}

async function fileMenu(program, item) {
  await clickNamed(program, '[role="menuitem"]', 'File');
  await clickNamed(program, '[role="menuitem"]', item);
}

/** Clicks the conflict choice whose bold label is `label`. */
async function choose(program, label) {
  const mark = await waitFor(
    () =>
      program.execute(
        `const found = [...document.querySelectorAll('.sync-choice')].find((b) => b.querySelector('strong')?.textContent === arguments[0] && !b.disabled);
         if (!found) return false;
         // A dialog that stays open keeps the mark of an earlier choice.
         document.querySelectorAll('[data-qw-click="choice"]').forEach((e) => e.removeAttribute('data-qw-click'));
         found.setAttribute('data-qw-click', 'choice');
         return 'choice';`,
        [label],
      ),
    { what: `the choice "${label}"` },
  );
  await program.click(await program.find(`[data-qw-click="${mark}"]`));
}

async function filesNamed(folder, part) {
  const found = [];
  for (const entry of await readdir(folder, { recursive: true, withFileTypes: true })) {
    if (entry.isFile() && entry.name.includes(part)) found.push(path.join(entry.parentPath ?? entry.path, entry.name));
  }
  return found;
}

/** Types a line at the end of the script and saves it; answers the file's text once written. */
async function typeAndSave(program, file, line) {
  const before = await readText(file);
  await focusEditorEnd(program);
  await typeText(program, `\n${line}`);
  await program.pressKeys([KEY.control, 's']);
  await waitFor(async () => (await readText(file)) !== before && (await readText(file)).includes(line), { what: 'the save' });
  return readText(file);
}

/** Another device changes the draft; a line typed and saved here then meets it. */
async function conflictWith(program, draftId, file, theirs, mine) {
  await focusEditorEnd(program);
  await typeText(program, `\n${mine}`);
  await control.editDraft(draftId, { fountain_source: theirs });
  await program.pressKeys([KEY.control, 's']);
  await waitForHeader(program, 'Conflict');
  await clickNamed(program, '.writer-header__status', 'Conflict');
  await waitForDialog(program, 'This script changed in two places');
  return readText(file);
}

let program;
let script;
let draftId;

test('connect, put the script on the service, save until in step, settle three conflicts', async () => {
  program = await startWithDialogs(running, folders, { env });
  await waitForHeader(program, 'Not connected');

  // Connecting: the header opens the account dialog; the writer approves in the browser.
  await clickNamed(program, '.writer-header__status', 'Not connected');
  await waitForDialog(program, 'Connect to Quorvallen');
  await clickNamed(program, 'button', 'Connect in browser');
  await waitFor(async () => (await control.links()).some((link) => link.state === 'pending'), { what: 'a link to approve' });
  // The link page's address copies from the page's own scheme, inside the click.
  await clickNamed(program, 'button', 'Copy link');
  await waitFor(() => program.execute(`return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Copied')`), {
    what: 'the link copied',
  });
  await control.settleLink('approve');
  await waitForDialog(program, 'Quorvallen account');
  await saveScreenshot(program, 'sync-connected');
  await program.pressKeys([KEY.escape]);
  await waitForHeader(program, 'Not on Quorvallen');

  // A script saved to a file, then put on the service as a new draft.
  await focusEditorEnd(program);
  await typeText(program, 'Title: Night Shift\n\nINT. DINER - NIGHT\n\nMara wipes the counter.');
  script = path.join(folders.home, 'Night Shift.fountain');
  await program.answerDialogs(`accept ${script}`);
  await program.pressKeys([KEY.control, KEY.shift, 's']);
  await waitFor(async () => (await readText(script)) !== null, { what: 'the script saved' });
  // The page has taken the save in when the window shows the script's name, clean.
  await waitForTitle(program, 'Night Shift \u2014 Quorvallen Writer');
  await clickNamed(program, '.writer-header__status', 'Not on Quorvallen');
  await waitForDialog(program, 'Put this script on Quorvallen');
  assert.equal(await program.execute(`return document.querySelector('.sync-link__field input').value`), 'Night Shift');
  await saveScreenshot(program, 'sync-link-dialog');
  await clickNamed(program, 'button', 'Put on Quorvallen');
  await waitForNoDialog(program, 'Put this script on Quorvallen');
  await waitForHeader(program, 'Synced');
  ({ draftId } = await snapshot(program));
  let draft = await control.draft(draftId);
  assert.equal(draft.title, 'Night Shift');
  assert.equal(draft.fountain_source, await readText(script));

  // Typing and saving: the header goes through its states back to Synced. The page notes each label
  // it shows, so a short one is not missed between two looks on a busy machine.
  await program.execute(`
    const labels = (window.__qwHeaderLabels = []);
    const note = () => {
      const label = document.querySelector('.writer-header__status')?.textContent ?? '';
      if (labels.at(-1) !== label) labels.push(label);
    };
    note();
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
    return true;`);
  const saved = await typeAndSave(program, script, 'She looks up.');
  await waitFor(async () => (await control.draft(draftId)).fountain_source === saved, { what: 'the push' });
  const seen = await waitFor(
    async () => {
      const labels = await program.execute('return window.__qwHeaderLabels');
      return labels.length >= 2 && labels.at(-1) === 'Synced' && labels;
    },
    { what: 'the header back to Synced' },
  );
  assert.deepEqual(seen.filter((label) => label !== 'Syncing…'), ['Synced', 'Changes to sync', 'Synced']);
  await saveScreenshot(program, 'sync-synced');

  // Keep this computer's: the draft takes this text, the replaced one stays in its history.
  let theirs = `${saved}\n\nA TRUCKER enters.`;
  let mine = await conflictWith(program, draftId, script, theirs, 'Mara smiles.');
  await saveScreenshot(program, 'sync-conflict');
  await choose(program, "Keep this computer's");
  await waitForNoDialog(program, 'This script changed in two places');
  await waitForHeader(program, 'Synced');
  draft = await control.draft(draftId);
  assert.equal(draft.fountain_source, mine);
  assert.equal(await readText(script), mine);
  assert.ok(draft.history.some((entry) => entry.fountain_source === theirs));

  // Keep the website's: this computer's text is kept as a copy first, then the file takes theirs.
  theirs = `${mine}\n\nThe trucker orders coffee.`;
  mine = await conflictWith(program, draftId, script, theirs, 'Mara frowns.');
  await choose(program, "Keep the website's");
  await waitForHeader(program, 'Synced');
  assert.equal(await readText(script), theirs);
  assert.equal((await control.draft(draftId)).fountain_source, theirs);
  const [mineCopy] = await filesNamed(folders.home, "this computer's copy");
  assert.ok(mineCopy, "this computer's copy");
  assert.equal(await readText(mineCopy), mine);

  // Save the website's as a copy: theirs goes to a new file, this computer's text goes up.
  theirs = `${theirs}\n\nThunder outside.`;
  mine = await conflictWith(program, draftId, script, theirs, 'Mara pours.');
  await choose(program, "Save the website's as a copy");
  await waitForHeader(program, 'Synced');
  assert.equal(await readText(script), mine);
  assert.equal((await control.draft(draftId)).fountain_source, mine);
  const [theirsCopy] = await filesNamed(folders.home, 'Quorvallen copy');
  assert.ok(theirsCopy, 'the website copy');
  assert.equal(await readText(theirsCopy), theirs);
});

/** The notices on screen now: in the notice bar, or in the open sync dialog (which hides the bar's). */
function notices(program) {
  return program.execute(
    `return [...document.querySelectorAll('.writer-notice__message, [role="dialog"] .sync-dialog__text, [role="dialog"] .sync-dialog__alert')].map((e) => e.textContent)`,
  );
}

/** Waits for a notice that `matches`; a timeout names the notices and dialogs shown. */
async function waitForNotice(program, matches, what) {
  try {
    return await waitFor(async () => (await notices(program)).find(matches), { what });
  } catch (error) {
    const shown = await program.execute(`return [...document.querySelectorAll('[role="dialog"]')].map((d) => d.innerText).join(' | ')`);
    error.message += `; notices: ${JSON.stringify(await notices(program))}; header: ${await headerLabel(program)}; dialogs: ${shown}`;
    throw error;
  }
}

/** Opens the conflict dialog from the header once the header says so, and chooses `label`. */
async function settleConflict(program, label) {
  await waitForHeader(program, 'Conflict');
  if (!(await dialogTitles(program)).includes('This script changed in two places')) {
    await clickNamed(program, '.writer-header__status', 'Conflict');
    await waitForDialog(program, 'This script changed in two places');
  }
  await choose(program, label);
}

const lineSet = (text) => new Set(text.split('\n').filter((line) => line !== ''));

test('the draft changes on the service at every read and push while the writer types: each change is told, no text is lost, nothing loops', async () => {
  // From the last test: in step. Now another device changes the draft right after every answer.
  await control.churnDraft(draftId, true);
  const historyBefore = (await control.draft(draftId)).history.length;
  const saved = [];
  const pushes = async () => (await control.log()).filter((entry) => entry.method === 'PUT').length;

  // The first save goes up; the change behind it meets the next one.
  saved.push(await typeAndSave(program, script, 'Mara counts the till.'));
  await waitFor(async () => (await control.draft(draftId)).history.length > historyBefore + 1, { what: 'the push and the change after it' });
  saved.push(await typeAndSave(program, script, 'She pockets a coin.'));
  await waitForHeader(program, 'Conflict');

  // While the conflict waits for the writer, typing and saving goes on and sends nothing.
  const pushed = await pushes();
  saved.push(await typeAndSave(program, script, 'The door swings.'));
  await new Promise((resolve) => setTimeout(resolve, 8000));
  assert.equal(await pushes(), pushed, 'pushes while the conflict waits');
  assert.equal(await headerLabel(program), 'Conflict');

  // Keeping this computer's text meets the next change: told, and asked again, never pushed over.
  await settleConflict(program, "Keep this computer's");
  await waitForNotice(program, (text) => text.includes('The draft changed again on Quorvallen. Choose again.'), 'the changed-again notice');
  assert.equal(await readText(script), saved.at(-1));
  assert.equal(await pushes(), pushed + 1, 'one push for one choice');

  // Saving the website's as a copy: the copy is made, then the same again.
  await settleConflict(program, "Save the website's as a copy");
  await waitForNotice(program, (text) => text.startsWith("The website's text was saved as") && text.endsWith('Choose again.'), 'the copy and changed-again notice');
  assert.equal(await pushes(), pushed + 2, 'one push for one choice');

  // The other device stops; keeping this computer's text now holds (once the writer has seen the
  // last change the other device made).
  await control.churnDraft(draftId, false);
  await settleConflict(program, "Keep this computer's");
  await waitFor(async () => (await pushes()) === pushed + 3 && ['Synced', 'Conflict'].includes(await headerLabel(program)), { what: 'the choice answered' });
  if ((await headerLabel(program)) === 'Conflict') await settleConflict(program, "Keep this computer's");
  await waitForHeader(program, 'Synced');
  const draft = await control.draft(draftId);
  assert.equal(draft.fountain_source, saved.at(-1));
  assert.equal(await readText(script), saved.at(-1));

  // Nothing lost: each text this computer saved is in the file, and each text the other device
  // made is in the draft's history or a copy beside the script.
  const copies = await Promise.all((await filesNamed(folders.home, 'Quorvallen copy')).map(readText));
  const history = draft.history.map((entry) => entry.fountain_source);
  const kept = [await readText(script), draft.fountain_source, ...history, ...copies].map(lineSet);
  for (const text of saved) {
    const lines = [...lineSet(text)];
    assert.ok(kept.some((have) => lines.every((line) => have.has(line))), `saved text lost: ${text.slice(-60)}`);
  }
  const elsewhere = [...new Set(history.filter((text) => text.includes('ELSEWHERE')))];
  assert.ok(elsewhere.length >= 4, `${elsewhere.length} changes made elsewhere`);
  for (const text of elsewhere) assert.ok([...history, ...copies].includes(text));
  // Never over the other side's change unasked: a push that replaced a text without the writer's
  // choice carried every line of it.
  draft.history.forEach((entry, i) => {
    if (entry.replaced_by !== 'this device' || entry.snapshot_replaced) return;
    const next = i + 1 < draft.history.length ? draft.history[i + 1].fountain_source : draft.fountain_source;
    const after = lineSet(next);
    for (const line of lineSet(entry.fountain_source)) assert.ok(after.has(line), `a push dropped "${line}"`);
  });
});

/** Clicks the draft named `title` in the open-from dialog once it can be clicked. */
async function openDraftNamed(program, title) {
  const mark = await waitFor(
    () =>
      program.execute(
        `const found = [...document.querySelectorAll('.sync-draft')].find((b) => b.querySelector('.sync-draft__title')?.textContent === arguments[0] && !b.disabled);
         if (!found) return false;
         found.setAttribute('data-qw-click', 'draft');
         return 'draft';`,
        [title],
      ),
    { what: `the draft "${title}"` },
  );
  await program.click(await program.find(`[data-qw-click="${mark}"]`));
}

function pageText(program) {
  return program.execute('return document.body.innerText');
}

async function restart(current) {
  running.delete(current);
  await current.stop({ keepHome: true });
  return startWithDialogs(running, folders, { env });
}

test('take over from another device, stop syncing, open the draft as a new file', async () => {
  // Another device holds the draft: the script turns read-only until taken over.
  await control.otherDeviceCheckIn(draftId, {
    device: { id: 'other', label: 'Office laptop', kind: 'desktop' },
    wants_edit: true,
    take_over: true,
  });
  await waitForHeader(program, 'Being edited on Office laptop');
  const editable = () => program.execute(`return document.querySelector('.cm-content')?.getAttribute('contenteditable')`);
  await waitFor(async () => (await editable()) === 'false', { what: 'the editor read-only' });
  await saveScreenshot(program, 'sync-edited-elsewhere');

  // Typing meanwhile: nothing goes in, and the reason shows at the cursor with the way out.
  const shown = await editorText(program);
  await focusEditorEnd(program);
  await typeText(program, 'Mara waits.');
  const notice = await waitFor(
    () => program.execute(`return document.querySelector('.cm-editor .writer-readonly-notice')?.innerText.trim() ?? ''`),
    { what: 'the read-only reason at the cursor' },
  );
  assert.match(notice, /^Being edited on Office laptop\. Take over to change this\.\s*Take over editing$/);
  assert.equal(await editorText(program), shown);
  await saveScreenshot(program, 'sync-typed-while-elsewhere');
  await clickNamed(program, '.writer-readonly-notice button', 'Take over editing');
  await waitForHeader(program, 'Synced');
  await waitFor(async () => (await editable()) === 'true', { what: 'the editor writable again' });
  assert.equal(await program.execute(`return document.activeElement?.classList.contains('cm-content') ?? false`), true);
  await control.otherDeviceLeave(draftId);

  await fileMenu(program, 'Stop syncing this file');
  await waitForDialog(program, 'Stop syncing this file?');
  await clickNamed(program, 'button', 'Stop syncing');
  await waitForHeader(program, 'Not on Quorvallen');
  assert.equal((await snapshot(program)).draftId, null);
  const kept = await readText(script);
  assert.equal((await control.draft(draftId)).fountain_source, kept);

  // The draft opens as a new file, kept in step with it.
  const copy = path.join(folders.home, 'Night Shift again.fountain');
  await program.answerDialogs(`accept ${copy}`);
  await fileMenu(program, 'Open from Quorvallen…');
  await waitForDialog(program, 'Open from Quorvallen');
  await openDraftNamed(program, 'Night Shift');
  await waitForNoDialog(program, 'Open from Quorvallen');
  await waitForHeader(program, 'Synced');
  assert.equal(await readText(copy), kept);
  assert.equal((await snapshot(program)).draftId, draftId);
  script = copy;
});

test("another device's label keeps to itself in the program's sentences", async () => {
  // A direction override, a line break and a NUL from the service: the words around it stay as written.
  await control.otherDeviceCheckIn(draftId, {
    device: { id: 'other', label: 'Office\u202E laptop\n\u0000', kind: 'desktop' },
    wants_edit: true,
    take_over: true,
  });
  await waitForHeader(program, 'Being edited on Office laptop');
  await focusEditorEnd(program);
  await typeText(program, 'x');
  const notice = await waitFor(
    () => program.execute(`return document.querySelector('.cm-editor .writer-readonly-notice')?.innerText.trim() ?? ''`),
    { what: 'the read-only reason at the cursor' },
  );
  assert.match(notice, /^Being edited on Office laptop\. Take over to change this\.\s*Take over editing$/);
  await clickNamed(program, '.writer-readonly-notice button', 'Take over editing');
  await waitForHeader(program, 'Synced');
  await control.otherDeviceLeave(draftId);
});

test('a start while the service is down, a deleted script got back, signing out', async () => {
  for (const route of ['drafts.get', 'drafts.source', 'session.checkin']) await control.fault({ route, kind: 'reset' });
  program = await restart(program);
  await waitForDialog(program, "This script couldn't sync with Quorvallen");
  assert.ok((await pageText(program)).includes("Quorvallen can't be reached right now."));
  await saveScreenshot(program, 'sync-launch-down');
  await control.clearFaults();
  await clickNamed(program, 'button', 'Keep writing');
  await waitForHeader(program, 'Synced');

  // The linked last script deleted: the next start offers the draft back.
  program = await restart(program);
  await waitForHeader(program, 'Synced');
  running.delete(program);
  await program.stop({ keepHome: true });
  await rm(script);
  program = await startWithDialogs(running, folders, { env });
  await waitForDialog(program, 'The script file is no longer where it was');
  await saveScreenshot(program, 'sync-gone');
  const back = path.join(folders.home, 'Night Shift back.fountain');
  await program.answerDialogs(`accept ${back}`);
  await clickNamed(program, 'button', 'Open from Quorvallen…');
  await waitForDialog(program, 'Open from Quorvallen');
  await waitFor(async () => (await pageText(program)).includes('The file is missing'), { what: 'the missing file noted' });
  await openDraftNamed(program, 'Night Shift');
  await waitForHeader(program, 'Synced');
  assert.equal(await readText(back), (await control.draft(draftId)).fountain_source);

  // Signing out: the script keeps its link and waits for a connection.
  await fileMenu(program, 'Connected as writer@example.com…');
  await waitForDialog(program, 'Quorvallen account');
  await clickNamed(program, 'button', 'Disconnect');
  await waitForHeader(program, 'Not connected');
  assert.ok((await control.keys()).every((key) => key.revoked));

  // After a whole session (linking, syncing, conflicts, taking over, restarts, signing out) no key
  // the service gave is in the page or its storage, nor in any file the program wrote, its log too.
  const keys = (await control.keys()).map(({ key }) => key);
  assert.ok(keys.length > 0);
  const page = await program.execute(
    `return document.documentElement.outerHTML + JSON.stringify(Object.entries(localStorage)) + JSON.stringify(Object.entries(sessionStorage))`,
  );
  for (const key of keys) {
    assert.equal(page.includes(key), false);
    assert.deepEqual(await filesHolding(folders.home, key), []);
  }
});
