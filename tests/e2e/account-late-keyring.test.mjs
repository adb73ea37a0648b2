// Linking, in the real program, with a real Secret Service that answers the write of the new key
// only after the program stopped waiting for it (10 s): what the keyring finally holds and what the
// service has revoked must agree, in this run and on the next start.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { freshHome, programsStoppedAtEnd, waitFor } from './driver.mjs';
import { startService } from './service.mjs';
import { lateKeyring } from '../keyring/late-keyring.mjs';

const KEYCHAIN_LIMIT_MS = 10_000;
const TIMEOUT_MESSAGE = 'The system keychain did not answer in time.';
const WRITER = { userId: 'user-1', email: 'writer@example.com' };

const running = programsStoppedAtEnd();
let service;
let control;
let late;

before(async () => {
  late = await lateKeyring();
  service = await startService({ daemonBus: (address) => late.connect(address) });
  ({ control } = service);
});
after(async () => {
  service?.stop();
  await late?.stop();
});

async function answer(program, command) {
  return program.invoke(command, {});
}

async function ok(program, command) {
  const answered = await answer(program, command);
  assert.equal(answered.ok, true, `${command}: ${JSON.stringify(answered.value)}`);
  return answered.value;
}

/** Starts a link and has the writer approve it in the browser. */
async function approvedLink(program) {
  const start = await ok(program, 'account_connect_start');
  await control.settleLink('approve', { userCode: start.userCode });
}

async function keyState(key) {
  return (await control.keys()).find((k) => k.key === key);
}

async function newestKey() {
  const keys = await control.keys();
  return keys[keys.length - 1].key;
}

for (const replacing of [false, true]) {
  test(`a late keyring ${replacing ? 'keeps the key it held' : 'ends without the new key'}, and only the key it does not keep is revoked`, async () => {
    await control.reset();
    const folders = await freshHome();
    const { env } = service;
    let program = await running.start({ folders, env });
    let before = null;
    if (replacing) {
      await approvedLink(program);
      assert.equal((await ok(program, 'account_connect_poll')).state, 'connected');
      before = await newestKey();
    }

    await approvedLink(program);
    late.holdNextKeyWrite(KEYCHAIN_LIMIT_MS + 4_000);
    const polled = await answer(program, 'account_connect_poll');
    assert.equal(polled.ok, false, JSON.stringify(polled.value));
    assert.deepEqual(polled.value, { kind: 'keychain', message: TIMEOUT_MESSAGE });
    assert.equal(late.held(), true, 'the key write was the one held');
    const fresh = await newestKey();
    assert.notEqual(fresh, before);
    // The keyring may still store the new key: it is not revoked while the write is held.
    assert.equal((await keyState(fresh)).revoked, false);

    // The write lands late; the keyring is put back, and then the new key is revoked.
    await waitFor(async () => (await keyState(fresh)).revoked, { timeoutMs: 60_000, what: 'the new key revoked' });
    assert.equal(late.held(), false);
    const expected = replacing ? WRITER : null;
    assert.deepEqual(await ok(program, 'account_status'), expected);
    await running.stop(program, { keepHome: true });

    program = await running.start({ folders, env });
    assert.deepEqual(await ok(program, 'account_status'), expected);
    if (before) assert.equal((await keyState(before)).revoked, false);
    await running.stop(program);
  });
}
