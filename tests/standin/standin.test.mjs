// The stand-in's own rules, which every later test leans on: the device-link states, keys that
// stop working once revoked, the base-time check of a push, sessions, and the fault switches.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import { standinControl } from './client.mjs';
import { startStandin } from './server.mjs';

let standin;
let ctl;

before(async () => {
  standin = await startStandin();
  ctl = standinControl(standin.url);
});
after(() => standin.close());
beforeEach(() => ctl.reset());

async function api(method, path, { key, body } = {}) {
  const headers = {};
  if (key) headers.authorization = `Bearer ${key}`;
  if (body !== undefined) headers['content-type'] = 'application/json';
  const response = await fetch(`${standin.url}/api/v1${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await response.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch {}
  return { status: response.status, headers: response.headers, text, json };
}

async function linkedKey() {
  const start = await api('POST', '/link/start', { body: { app_version: '0.2.6', device_name: 'Desk', platform: 'linux' } });
  await ctl.settleLink('approve');
  const poll = await api('POST', '/link/poll', { body: { device_code: start.json.device_code } });
  return poll.json.api_key;
}

describe('device link', () => {
  test('each control action shows in the next poll, and an approved code gives its key once', async () => {
    const start = await api('POST', '/link/start', { body: { app_version: '0.2.6', device_name: null, platform: 'linux' } });
    assert.equal(start.status, 200);
    assert.match(start.json.user_code, /^[BCDFGHJKLMNPQRSTVWXZ]{4}-[BCDFGHJKLMNPQRSTVWXZ]{4}$/);
    assert.equal(start.json.verification_uri_complete, `${standin.url}/link?code=${start.json.user_code}`);
    const poll = () => api('POST', '/link/poll', { body: { device_code: start.json.device_code } });
    const steps = [
      [null, 400, 'authorization_pending'],
      ['slowDown', 400, 'slow_down'],
      [null, 400, 'authorization_pending'],
      ['approve', 200, undefined],
      [null, 400, 'expired_token'],
    ];
    for (const [action, status, error] of steps) {
      if (action) await ctl.settleLink(action);
      const answer = await poll();
      assert.equal(answer.status, status, `after ${action}`);
      assert.equal(answer.json.error, error);
    }
    const [key] = await ctl.keys();
    assert.ok(key.key.startsWith('qwk_'));
    assert.deepEqual(key.device, { app_version: '0.2.6', device_name: null, platform: 'linux' });
  });

  test('denied and expired links stay so; an unknown code is refused', async () => {
    for (const [action, error] of [['deny', 'access_denied'], ['expire', 'expired_token']]) {
      const start = await api('POST', '/link/start', { body: {} });
      await ctl.settleLink(action, { userCode: start.json.user_code });
      for (let i = 0; i < 2; i += 1) {
        assert.equal((await api('POST', '/link/poll', { body: { device_code: start.json.device_code } })).json.error, error);
      }
    }
    assert.equal((await api('POST', '/link/poll', { body: { device_code: 'nope' } })).json.error, 'invalid_grant');
  });

  test('a revoked key is refused by /me and by a second revoke', async () => {
    const key = await linkedKey();
    assert.equal((await api('GET', '/me', { key })).status, 200);
    assert.equal((await api('POST', '/link/revoke', { key, body: null })).status, 204);
    assert.equal((await api('GET', '/me', { key })).status, 401);
    assert.equal((await api('POST', '/link/revoke', { key, body: null })).status, 401);
    assert.equal((await ctl.keys())[0].revoked, true);
  });
});

describe('drafts', () => {
  test('a push is stored only against the current base; the replaced text stays in the history', async () => {
    const key = await linkedKey();
    const created = await api('POST', '/drafts', { key, body: { title: 'One', fountain_source: 'A' } });
    assert.equal(created.status, 201);
    const id = created.json.draft.id;
    const base = created.json.draft.updated_at;

    const other = await ctl.editDraft(id, { fountain_source: 'B' });
    assert.notEqual(other.updated_at, base);
    const stale = await api('PUT', `/drafts/${id}/source`, { key, body: { fountain_source: 'C', base_updated_at: base } });
    assert.equal(stale.status, 409);
    assert.equal(stale.json.draft.fountain_source, 'B');

    const kept = await api('PUT', `/drafts/${id}/source`, {
      key,
      body: { fountain_source: 'C', base_updated_at: stale.json.draft.updated_at, snapshot_replaced: true },
    });
    assert.equal(kept.status, 200);
    assert.equal(kept.json.draft.fountain_source, undefined);
    const stored = await ctl.draft(id);
    assert.equal(stored.fountain_source, 'C');
    assert.deepEqual(
      stored.history.map((h) => [h.fountain_source, h.snapshot_replaced]),
      [['A', false], ['B', true]],
    );
  });

  test('a churning draft is changed by another device right after every read and every push', async () => {
    const key = await linkedKey();
    const { json } = await api('POST', '/drafts', { key, body: { title: 'T', fountain_source: 'A' } });
    const id = json.draft.id;
    await ctl.churnDraft(id, true);
    const read = await api('GET', `/drafts/${id}`, { key });
    assert.equal(read.json.draft.fountain_source, 'A');
    const refused = await api('PUT', `/drafts/${id}/source`, { key, body: { fountain_source: 'M', base_updated_at: read.json.draft.updated_at } });
    assert.equal(refused.status, 409);
    assert.equal(refused.json.draft.fountain_source, 'A\n\nELSEWHERE 1.');
    const late = await api('PUT', `/drafts/${id}/source`, {
      key, body: { fountain_source: 'M', base_updated_at: refused.json.draft.updated_at, snapshot_replaced: true },
    });
    assert.equal(late.status, 409, 'the answer shown was already old');
    await ctl.churnDraft(id, false);
    const now = await api('GET', `/drafts/${id}`, { key });
    assert.equal(now.json.draft.fountain_source, 'A\n\nELSEWHERE 1.\n\nELSEWHERE 2.\n\nELSEWHERE 3.');
    const settled = await api('PUT', `/drafts/${id}/source`, {
      key, body: { fountain_source: 'M', base_updated_at: now.json.draft.updated_at, snapshot_replaced: true },
    });
    assert.equal(settled.status, 200);
    const stored = await ctl.draft(id);
    assert.deepEqual(stored.history.map((h) => h.replaced_by), ['another device', 'another device', 'another device', 'this device']);
    assert.equal(stored.fountain_source, 'M');
  });

  test('updated_at differs at every store, even within one millisecond', async () => {
    const key = await linkedKey();
    const { json } = await api('POST', '/drafts', { key, body: { title: 'T', fountain_source: '' } });
    const stamps = new Set([json.draft.updated_at]);
    let base = json.draft.updated_at;
    for (let i = 0; i < 20; i += 1) {
      const answer = await api('PUT', `/drafts/${json.draft.id}/source`, { key, body: { fountain_source: String(i), base_updated_at: base } });
      base = answer.json.draft.updated_at;
      stamps.add(base);
    }
    assert.equal(stamps.size, 21);
  });

  test("another user's draft and a gone draft are not found; no key is refused", async () => {
    const key = await linkedKey();
    const foreign = await ctl.createDraft({ userId: 'someone-else', title: 'X', fountain_source: '' });
    assert.equal((await api('GET', `/drafts/${foreign.id}`, { key })).status, 404);
    assert.deepEqual((await api('GET', '/drafts', { key })).json, { drafts: [] });
    assert.equal((await api('GET', '/drafts')).status, 401);
  });
});

describe('sessions', () => {
  test('the lock goes to the first who wants it, and to another device only by taking over', async () => {
    const key = await linkedKey();
    const draft = await ctl.createDraft({ title: 'S', fountain_source: '' });
    const mine = await api('POST', `/drafts/${draft.id}/session`, { key, body: { wants_edit: true, take_over: false } });
    assert.equal(mine.json.lock.mine, true);
    assert.deepEqual(mine.json.others, []);

    const other = await ctl.otherDeviceCheckIn(draft.id, { device: { id: 'phone', label: 'Phone', kind: 'web' }, wants_edit: true, take_over: false });
    assert.equal(other.lock.mine, false);
    assert.equal(other.lock.label, 'Desk');
    const taken = await ctl.otherDeviceCheckIn(draft.id, { device: { id: 'phone', label: 'Phone', kind: 'web' }, wants_edit: true, take_over: true });
    assert.equal(taken.lock.mine, true);

    const seen = await api('POST', `/drafts/${draft.id}/session`, { key, body: { wants_edit: true, take_over: false } });
    assert.equal(seen.json.lock.mine, false);
    assert.equal(seen.json.lock.label, 'Phone');
    assert.deepEqual(seen.json.others.map((o) => o.label), ['Phone']);
    assert.equal(seen.json.updated_at, draft.updated_at);

    assert.equal((await api('DELETE', `/drafts/${draft.id}/session`, { key })).status, 204);
    await ctl.otherDeviceLeave(draft.id, 'phone');
    const alone = await api('POST', `/drafts/${draft.id}/session`, { key, body: { wants_edit: false, take_over: false } });
    assert.equal(alone.json.lock, null);
  });
});

describe('faults and the log', () => {
  test('spoiling switches answer in place of the route and count down', async () => {
    const cases = [
      [{ kind: 'throttle', retryAfter: '120' }, 429, { 'retry-after': '120' }],
      [{ kind: 'throttle', retryAfter: ['5', '9'] }, 429, { 'retry-after': '5, 9' }],
      [{ kind: 'server', reference: 'R-1' }, 500, {}],
      [{ kind: 'nonJson', minClient: false }, 200, { 'x-quorvallen-min-client': null }],
      [{ kind: 'minClient', value: '0.3.0' }, 401, { 'x-quorvallen-min-client': '0.3.0' }],
      [{ kind: 'redirect', location: 'http://127.0.0.1:9/elsewhere' }, 302, { location: 'http://127.0.0.1:9/elsewhere' }],
    ];
    for (const [spec, status, headers] of cases) {
      await ctl.fault({ route: 'me', count: 1, ...spec });
      const answer = await fetch(`${standin.url}/api/v1/me`, { redirect: 'manual' });
      assert.equal(answer.status, status, spec.kind);
      for (const [name, value] of Object.entries(headers)) assert.equal(answer.headers.get(name), value, `${spec.kind} ${name}`);
      await answer.text();
      const next = await api('GET', '/me');
      assert.equal(next.status, 401, `${spec.kind} counted down`);
      assert.equal(next.headers.get('x-quorvallen-min-client'), '0.2.0');
    }
  });

  test('a stall holds the connection until released; a reset closes it at once', async () => {
    await ctl.fault({ route: 'me', kind: 'stallBeforeStatus', count: 1 });
    const stalled = rawRequest('GET /api/v1/me HTTP/1.1\r\nHost: x\r\n\r\n');
    await waitFor(async () => (await ctl.log()).length === 1);
    await ctl.release();
    assert.equal(await stalled, '');

    await ctl.fault({ route: 'me', kind: 'reset', count: 1 });
    assert.equal(await rawRequest('GET /api/v1/me HTTP/1.1\r\nHost: x\r\n\r\n'), '');

    await ctl.fault({ route: 'me', kind: 'stallMidBody', count: 1 });
    const half = rawRequest('GET /api/v1/me HTTP/1.1\r\nHost: x\r\n\r\n');
    await waitFor(async () => (await ctl.log()).length === 3);
    await ctl.release();
    const received = await half;
    assert.match(received, /^HTTP\/1.1 401/);
    assert.ok(received.endsWith('{"error":"Un'), received);
  });

  test('a reset of a reused connection spares a fresh one and strikes the next request on an old one', async () => {
    await ctl.fault({ route: 'me', kind: 'resetReused', count: 1 });
    const request = 'GET /api/v1/me HTTP/1.1\r\nHost: x\r\n\r\n';
    // A fresh connection with one request passes, and leaves the switch armed.
    assert.match(await rawRequest(request), /^HTTP\/1.1 401/);
    // Two requests on one connection: the first is answered, the second reset unanswered.
    const received = await rawExchange([request, request]);
    assert.equal(received.length, 1);
    assert.match(received[0], /^HTTP\/1.1 401/);
    assert.equal((await ctl.log()).length, 3);
    // Counted down: the next reused connection is answered.
    assert.equal((await rawExchange([request, request])).length, 2);
  });

  test('the log keeps method, path, headers and body of every service request', async () => {
    await api('POST', '/link/revoke', { key: 'qwk_x', body: null });
    const [entry] = await ctl.log();
    assert.equal(entry.method, 'POST');
    assert.equal(entry.path, '/api/v1/link/revoke');
    assert.equal(entry.route, 'link.revoke');
    assert.equal(entry.headers.authorization, 'Bearer qwk_x');
    assert.equal(entry.body, 'null');
  });
});

describe('the release host', () => {
  test('serves the manifest it is given, files from a path with their length, and keeps each request', async () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'standin-release-'));
    const file = path.join(dir, 'program');
    const bytes = Buffer.alloc(600 * 1024, 7);
    writeFileSync(file, bytes);
    try {
      assert.equal((await fetch(`${standin.url}/writer/latest.json?version=0.2.6`)).status, 404);
      await ctl.setReleaseManifest({ version: '0.3.0', platforms: {} });
      await ctl.setReleaseFile('program-0.3.0', file);
      assert.deepEqual(await (await fetch(`${standin.url}/writer/latest.json?os=linux`)).json(), { version: '0.3.0', platforms: {} });
      const download = await fetch(`${standin.url}/writer/files/program-0.3.0`);
      assert.equal(download.headers.get('content-length'), String(bytes.length));
      assert.ok(Buffer.from(await download.arrayBuffer()).equals(bytes));
      assert.equal((await fetch(`${standin.url}/writer/files/other`)).status, 404);
      assert.deepEqual(await ctl.releaseLog(), [
        '/writer/latest.json?version=0.2.6', '/writer/latest.json?os=linux', '/writer/files/program-0.3.0', '/writer/files/other',
      ]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

function rawRequest(request) {
  return new Promise((resolve) => {
    const socket = net.connect(standin.port, '127.0.0.1', () => socket.write(request));
    let received = '';
    socket.on('data', (chunk) => (received += chunk));
    socket.on('error', () => {});
    socket.on('close', () => resolve(received));
  });
}

// Sends each request on one connection once the answer to the one before has come in full;
// answers the answers received before the connection ended.
function rawExchange(requests) {
  return new Promise((resolve) => {
    const answers = [];
    let pending = '';
    const socket = net.connect(standin.port, '127.0.0.1', () => socket.write(requests[0]));
    socket.on('data', (chunk) => {
      pending += chunk;
      const head = pending.indexOf('\r\n\r\n');
      const length = /content-length: (\d+)/i.exec(pending.slice(0, head));
      if (head < 0 || !length || pending.length < head + 4 + Number(length[1])) return;
      answers.push(pending.slice(0, head + 4 + Number(length[1])));
      pending = pending.slice(head + 4 + Number(length[1]));
      if (answers.length < requests.length) socket.write(requests[answers.length]);
      else socket.end();
    });
    socket.on('error', () => {});
    socket.on('close', () => resolve(answers));
  });
}

// Waits for the state; the ceiling only bounds a hang, and a busy machine may be slow to get there.
async function waitFor(condition, timeoutMs = 120_000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await condition()) return;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  throw new Error('condition never held');
}
