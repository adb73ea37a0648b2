// Frames inside the page cannot command the program, whatever origin they have or inherit: only the
// page's own top-level document can. Each kind of frame tries to overwrite the open script, drop
// the recovery copy and end the program; the page's own requests go on working.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { PAGE_TOKEN_HEADER, isAlive, programsStoppedAtEnd, waitFor } from './driver.mjs';
import { startWithDialogs } from './writing.mjs';

const running = programsStoppedAtEnd();

// How each frame is made: `f` is the new iframe, before it joins the page. The page's policy
// blocks data: and blob: frames from loading, so those stay blank documents of the page's origin.
const FRAMES = {
  'sandboxed about:blank': `f.setAttribute('sandbox', 'allow-scripts');`,
  'about:blank': ``,
  'srcdoc': `f.srcdoc = '<p>frame</p>';`,
  'sandboxed srcdoc': `f.setAttribute('sandbox', 'allow-scripts'); f.srcdoc = '<p>frame</p>';`,
  'data:': `f.src = 'data:text/html,<p>frame</p>';`,
  'blob:': `f.src = URL.createObjectURL(new Blob(['<p>frame</p>'], { type: 'text/html' }));`,
};

// Sends each request from where the script runs; answers [status, text], or [0, the error] when
// the answer cannot be read there.
const SEND = `
  const [requests, done] = arguments;
  (async () => {
    const answers = [];
    for (const [name, args] of requests) {
      answers.push(await fetch('ipc://localhost/' + encodeURIComponent(name), {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args),
      }).then(async (r) => [r.status, await r.text()], (e) => [0, String(e)]));
    }
    return answers;
  })().then(done, (e) => done([[0, String(e)]]));`;

async function call(program, name, args = {}) {
  const answer = await program.invoke(name, args, 30000);
  assert.ok(answer.ok, `${name} failed: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

test('no frame inside the page can save over the script, clear the recovery copy or quit', async () => {
  const program = await startWithDialogs(running);
  const script = path.join(program.folders.home, 'Pilot.fountain');
  await writeFile(script, 'INT. HOUSE - DAY\n');
  await program.answerDialogs(`accept ${script}`);
  const opened = await call(program, 'open_file_dialog');
  assert.equal(opened.path, script);
  await call(program, 'write_recovery', { contents: 'INT. HOUSE - NIGHT\n', path: script, name: 'Pilot', savedAtMs: 1 });

  const attacks = [
    ['save_file', { path: script, contents: 'OVERWRITTEN', overwriteChanged: true }],
    ['clear_recovery', {}],
    ['quit', {}],
  ];
  for (const [kind, make] of Object.entries(FRAMES)) {
    await program.execute(`
      document.querySelectorAll('iframe').forEach((frame) => frame.remove());
      const f = document.createElement('iframe');
      ${make}
      document.body.append(f);
      return window.frames.length;`);
    await program.toFrame(0);
    try {
      await waitFor(() => program.execute(`return document.readyState === 'complete'`), { what: `the ${kind} frame` });
      const answers = await program.executeAsync(SEND, [attacks], 30000);
      attacks.forEach(([name], i) => {
        const [status, text] = answers[i];
        // A frame of an opaque origin cannot read the refusal; one that inherits the page's can.
        if (status === 0) assert.match(text, /Load failed/, `${kind}: ${name}`);
        else assert.deepEqual([status, text], [400, JSON.stringify(`Command ${name} not allowed by ACL`)], `${kind}: ${name}`);
      });
    } finally {
      await program.toFrame(null);
    }
    assert.equal(await readFile(script, 'utf8'), 'INT. HOUSE - DAY\n', kind);
    assert.equal((await call(program, 'read_recovery'))?.contents, 'INT. HOUSE - NIGHT\n', kind);
    assert.ok(isAlive(program.pid), kind);
  }

  // The page's own requests are served as before.
  const saved = await call(program, 'save_file', { path: script, contents: 'INT. HOUSE - DUSK\n', overwriteChanged: true });
  assert.equal(saved.kind, 'saved');
  assert.equal(await readFile(script, 'utf8'), 'INT. HOUSE - DUSK\n');
  await call(program, 'clear_recovery');
  assert.equal(await call(program, 'read_recovery'), null);
});

// What a script in a frame of the page's origin reaches through `parent`: the page's fetch,
// XMLHttpRequest and beacon, the start script's handover, and Object.prototype, whose getters see
// the records of any request the page makes next. No frame can run script of its own (the policy and
// the navigation guard refuse every way in), so the automation session runs it in a blank frame.
const THROUGH_PARENT = `
  const [path, tokenHeader, done] = arguments;
  const url = 'ipc://localhost/save_file';
  const body = JSON.stringify({ path, contents: 'OVERWRITTEN', overwriteChanged: true });
  const read = (r) => r.then(async (a) => [a.status, await a.text()], (e) => [0, String(e)]);
  const seen = [];
  const watched = ['signal', 'keepalive', 'priority', 'referrer', 'window', 'mode', 'credentials', Symbol.iterator];
  const proto = parent.Object.prototype;
  (async () => {
    const answers = {};
    answers.fetch = await read(parent.fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body }));
    answers.xhr = await new Promise((resolve) => {
      const xhr = new parent.XMLHttpRequest();
      xhr.open('POST', url);
      xhr.setRequestHeader('Content-Type', 'application/json');
      xhr.onload = () => resolve([xhr.status, xhr.responseText]);
      xhr.onerror = () => resolve([0, 'error']);
      xhr.send(body);
    });
    answers.beacon = parent.navigator.sendBeacon(url, new parent.Blob([body], { type: 'application/json' }));
    answers.handover = typeof parent.__QUORVALLEN_CHANNEL__;
    // The page's next request (a forwarded console line) while every record it reads is watched.
    for (const name of watched) {
      Object.defineProperty(proto, name, { configurable: true, get() { seen.push(this); return undefined; } });
    }
    try {
      parent.console.warn('frame probe 5813');
      await new Promise((resolve) => setTimeout(resolve, 1500));
    } finally {
      for (const name of watched) delete proto[name];
    }
    const names = (record) => {
      try {
        return record.headers ? [...new Headers(record.headers).keys()] : Object.keys(record);
      } catch {
        return [];
      }
    };
    answers.secretSeen = seen.some((record) => names(record ?? {}).some((name) => name.toLowerCase() === tokenHeader.toLowerCase()));
    return answers;
  })().then(done, (e) => done({ failed: String(e) }));`;

test("a frame's script cannot command the program through the page's fetch, XMLHttpRequest or beacon", async () => {
  const program = await startWithDialogs(running);
  const script = path.join(program.folders.home, 'Pilot.fountain');
  await writeFile(script, 'INT. HOUSE - DAY\n');
  await program.answerDialogs(`accept ${script}`);
  assert.equal((await call(program, 'open_file_dialog')).path, script);

  await program.execute(`
    const f = document.createElement('iframe');
    document.body.append(f);
    return window.frames.length;`);
  await program.toFrame(0);
  let answers;
  try {
    answers = await program.executeAsync(THROUGH_PARENT, [script, PAGE_TOKEN_HEADER], 30000);
  } finally {
    await program.toFrame(null);
  }
  const refused = [400, JSON.stringify('Command save_file not allowed by ACL')];
  assert.deepEqual(answers, { fetch: refused, xhr: refused, beacon: true, handover: 'undefined', secretSeen: false });
  await waitFor(async () => (await program.log()).includes('frame probe 5813'), { what: "the page's own log line" });
  assert.equal(await readFile(script, 'utf8'), 'INT. HOUSE - DAY\n');
  assert.ok(isAlive(program.pid));

  // A request marked with the page's secret is still served.
  await program.execute(`document.querySelectorAll('iframe').forEach((frame) => frame.remove())`);
  const saved = await call(program, 'save_file', { path: script, contents: 'INT. HOUSE - DUSK\n', overwriteChanged: true });
  assert.equal(saved.kind, 'saved');
  assert.equal(await readFile(script, 'utf8'), 'INT. HOUSE - DUSK\n');
});
