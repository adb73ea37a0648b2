// Linking the computer to an account, in the real program: the page's commands against the local
// stand-in of the service, the key kept in a real Secret Service on a private session bus.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, test } from 'node:test';

import { freshHome, programsStoppedAtEnd, waitFor } from './driver.mjs';
import { filesHolding, homeWithBrowser, startService } from './service.mjs';

const running = programsStoppedAtEnd();
let standin;
let control;
let service;

before(async () => {
  service = await startService();
  ({ standin, control } = service);
});
after(() => service?.stop());

test('link, restart and sign out, with the key only in the Secret Service', async () => {
  const { folders, opened } = await homeWithBrowser();
  const { env } = service;
  const ok = async (program, command) => {
    const answer = await program.invoke(command, {});
    assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  };

  let program = await running.start({ folders, env });
  let key;
  assert.equal(await ok(program, 'account_status'), null);

  const start = await ok(program, 'account_connect_start');
  assert.match(start.userCode, /^[BCDFGHJKLMNPQRSTVWXZ]{4}-[BCDFGHJKLMNPQRSTVWXZ]{4}$/);
  assert.equal(start.verificationUri, `${standin.url}/link`);
  assert.equal(start.verificationUriComplete, `${standin.url}/link?code=${start.userCode}`);
  assert.equal(start.opened, true);
  await waitFor(async () => (await readFile(opened, 'utf8').catch(() => '')).includes(start.verificationUriComplete), {
    what: 'the link page opened in the browser',
  });
  assert.deepEqual(await ok(program, 'account_connect_poll'), { state: 'pending' });

  // The writer approves in the browser.
  await control.settleLink('approve', { userCode: start.userCode });
  assert.deepEqual(await ok(program, 'account_connect_poll'), {
    state: 'connected',
    account: { userId: 'user-1', email: 'writer@example.com' },
  });
  assert.deepEqual(await ok(program, 'account_status'), { userId: 'user-1', email: 'writer@example.com' });
  [{ key }] = await control.keys();
  const [link] = await control.links();
  assert.deepEqual(link.device, { app_version: '0.2.6', device_name: link.device.device_name, platform: 'linux' });
  await running.stop(program, { keepHome: true });

  program = await running.start({ folders, env });
  // The key is read back from the Secret Service.
  assert.deepEqual(await ok(program, 'account_status'), { userId: 'user-1', email: 'writer@example.com' });
  assert.equal(await ok(program, 'account_sign_out'), null);
  assert.equal((await control.keys()).find((k) => k.key === key).revoked, true);
  assert.equal(await ok(program, 'account_status'), null);

  const revokes = (await control.log()).filter((entry) => entry.route === 'link.revoke');
  assert.equal(revokes.length, 1);
  assert.equal(revokes[0].headers.authorization, `Bearer ${key}`);
  // The key went to the service only as the bearer of its own requests, never into a file.
  for (const entry of await control.log()) {
    if (entry.headers.authorization === `Bearer ${key}`) assert.ok(['me', 'link.revoke'].includes(entry.route), entry.route);
  }
  assert.deepEqual(await filesHolding(folders.home, key), []);
  await running.stop(program);
});

test('without a Secret Service the account commands answer the keychain error', async () => {
  await control.reset();
  const folders = await freshHome();
  const program = await running.start({ folders, env: { QW_SERVICE_BASE: standin.url, DBUS_SESSION_BUS_ADDRESS: '' } });
  for (const command of ['account_status', 'account_connect_start']) {
    const answer = await program.invoke(command, {});
    assert.equal(answer.ok, false, command);
    assert.equal(answer.value.kind, 'keychain', command);
    assert.ok(answer.value.message.length > 0);
  }
  assert.equal((await control.log()).filter((entry) => entry.route === 'link.start').length, 0);
  await running.stop(program);
});
