// Draft sync in the real window, through the command channel (the page's sync screens come later):
// a draft made from an open script, linked, pushed twice, a conflict once another device changes
// the draft, the draft saved as a file and a copy beside the script, and a quit that leaves the
// editing session on the service.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { programsStoppedAtEnd, waitFor } from './driver.mjs';
import { homeWithBrowser, startService } from './service.mjs';
import { startWithDialogs } from './writing.mjs';

const running = programsStoppedAtEnd();
let control;
let service;
let folders;

before(async () => {
  service = await startService();
  ({ control } = service);
  ({ folders } = await homeWithBrowser());
  Object.assign(folders.env, service.env);
});

after(() => service?.stop());

async function call(program, name, args = {}) {
  const answer = await program.invoke(name, args);
  if (!answer.ok) throw Object.assign(new Error(`${name} failed: ${JSON.stringify(answer.value)}`), { value: answer.value });
  return answer.value;
}

const sha256 = (text) => createHash('sha256').update(text, 'utf8').digest('hex');

describe('draft sync through the window', () => {
  test('create, link, push twice, a conflict, the draft as a file and a copy, and a quit that leaves the session', async () => {
    const program = await startWithDialogs(running, folders);
    const { home } = folders;

    // This computer is linked to the account on the stand-in.
    await call(program, 'account_connect_start');
    await control.settleLink('approve');
    await waitFor(async () => (await call(program, 'account_connect_poll')).state === 'connected', {
      what: 'the device link to be approved',
    });

    const script = path.join(home, 'Pilot.fountain');
    await writeFile(script, 'INT. ROOM - DAY\n');
    await program.answerDialogs(`accept ${script}`);
    const opened = await call(program, 'open_file_dialog');

    const draft = await call(program, 'sync_create_draft', { draft: { title: '  Pilot ', fountainSource: opened.contents } });
    assert.equal(draft.title, 'Pilot');
    const link = {
      draftId: draft.id, draftTitle: draft.title, userId: 'user-1', baseUpdatedAt: draft.updatedAt,
      syncedHash: sha256(opened.contents), linkedAt: new Date().toISOString(),
    };
    assert.equal(await call(program, 'sync_link_set', { path: script, link }), null);
    assert.deepEqual(await call(program, 'sync_link_get', { path: script }), link);
    assert.deepEqual(await call(program, 'sync_linked_paths', { paths: [script, path.join(home, 'Other.fountain')] }), [script]);
    const stored = JSON.parse(await readFile(path.join(folders.dataPath, 'sync-links.json'), 'utf8'));
    assert.equal(stored.version, 1);
    assert.deepEqual(Object.values(stored.paths), [script]);

    // Two pushes, each from the base the last one answered.
    let base = draft.updatedAt;
    for (const text of ['INT. ROOM - NIGHT\n', 'INT. ROOM - LATER\n']) {
      const pushed = await call(program, 'sync_push', { request: { id: draft.id, fountainSource: text, baseUpdatedAt: base } });
      assert.equal(pushed.state, 'stored');
      assert.notEqual(pushed.draft.updatedAt, base);
      base = pushed.draft.updatedAt;
    }
    assert.equal((await control.draft(draft.id)).fountain_source, 'INT. ROOM - LATER\n');

    // Another device changes the draft: the next push from the old base is a conflict.
    await control.editDraft(draft.id, { fountain_source: 'EXT. STREET - DAY\n' });
    const conflict = await call(program, 'sync_push', {
      request: { id: draft.id, fountainSource: 'INT. ROOM - MINE\n', baseUpdatedAt: base },
    });
    assert.equal(conflict.state, 'conflict');
    assert.equal(conflict.draft.fountainSource, 'EXT. STREET - DAY\n');
    const refused = await program.invoke('sync_push', { request: { id: 'not-a-draft', fountainSource: 'x', baseUpdatedAt: base } });
    assert.deepEqual(refused, { ok: false, status: refused.status, value: { kind: 'missing', message: 'That draft is no longer on Quorvallen.' } });

    // The service's side saved as a new script, and as a copy beside this one.
    const pulled = path.join(home, 'Pilot from Quorvallen.fountain');
    await program.answerDialogs(`accept ${pulled}`);
    const saved = await call(program, 'sync_save_draft_as', { suggestedName: 'Pilot.fountain', contents: conflict.draft.fountainSource });
    assert.equal(saved.path, pulled);
    assert.equal(await readFile(pulled, 'utf8'), 'EXT. STREET - DAY\n');
    const copy = await call(program, 'sync_save_copy', {
      path: script, suggestedName: 'Pilot (Quorvallen copy 2026-12-13 18.00).fountain', contents: conflict.draft.fountainSource,
    });
    assert.deepEqual(copy, {
      path: path.join(home, 'Pilot (Quorvallen copy 2026-12-13 18.00).fountain'),
      name: 'Pilot (Quorvallen copy 2026-12-13 18.00).fountain',
      beside: true,
    });
    assert.equal(await readFile(script, 'utf8'), 'INT. ROOM - DAY\n');

    // An editing session is open when the program quits: the exit handler leaves it.
    const session = await call(program, 'sync_session_check_in', { id: draft.id, wantsEdit: true, takeOver: false });
    assert.equal(session.lock.mine, true);
    await control.clearLog();
    await program.sendWithoutAnswer('quit');
    await program.waitForExit();
    running.delete(program);
    await program.stop({ keepHome: true });
    const leaves = (await control.log()).filter((entry) => entry.method === 'DELETE');
    assert.deepEqual(leaves.map((entry) => entry.path), [`/api/v1/drafts/${draft.id}/session`]);
  });
});
