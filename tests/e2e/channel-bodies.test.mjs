// The command channel against hostile requests from the real page: bodies of every kind, bodies
// past the bound, broken text and forged log lines. The program must answer each and live on.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { PAGE_TOKEN_HEADER, isAlive, programsStoppedAtEnd, waitFor } from './driver.mjs';

const running = programsStoppedAtEnd();

// Sends one request of each body kind through fetch and XMLHttpRequest, each marked as the page's
// own; answers {kind: [status, text]}.
const SEND_EVERY_KIND = `
  const [tokenHeader, token, done] = arguments;
  const url = 'ipc://localhost/file_modified';
  const json = '{"path":"/nowhere/x.fountain"}';
  const jsonType = { type: 'application/json' };
  const form = new FormData();
  form.append('path', '/nowhere/x.fountain');
  form.append('file', new File(['FADE IN:'], 'x.fountain'));
  const bodies = {
    blob: () => new Blob([json], jsonType),
    emptyBlob: () => new Blob([]),
    file: () => new File([json], 'args.json', jsonType),
    formData: () => form,
    urlSearchParams: () => new URLSearchParams({ path: '/nowhere/x.fountain' }),
    readableStream: () => new ReadableStream({ start(c) { c.enqueue(new TextEncoder().encode(json)); c.close(); } }),
    arrayBuffer: () => new TextEncoder().encode(json).buffer,
    uint8Array: () => new TextEncoder().encode(json),
    dataView: () => new DataView(new TextEncoder().encode(json).buffer),
  };
  const headers = (kind) => (['arrayBuffer', 'uint8Array', 'dataView', 'readableStream'].includes(kind)
    ? { 'Content-Type': 'application/json', [tokenHeader]: token } : { [tokenHeader]: token });
  const viaFetch = (kind) => fetch(url, { method: 'POST', headers: headers(kind), body: bodies[kind]() })
    .then(async (r) => [r.status, await r.text()], (e) => [0, String(e)]);
  const viaRequest = () => fetch(new Request(url, { method: 'POST', headers: headers('blob'), body: bodies.blob() }))
    .then(async (r) => [r.status, await r.text()], (e) => [0, String(e)]);
  const viaXhr = (kind) => new Promise((resolve) => {
    const xhr = new XMLHttpRequest();
    xhr.open('POST', url);
    for (const [name, value] of Object.entries(headers(kind))) xhr.setRequestHeader(name, value);
    xhr.onload = () => resolve([xhr.status, xhr.responseText]);
    xhr.onerror = () => resolve([0, 'error']);
    xhr.send(bodies[kind]());
  });
  (async () => {
    const answers = {};
    for (const kind of Object.keys(bodies)) answers['fetch ' + kind] = await viaFetch(kind);
    answers['fetch request with a blob'] = await viaRequest();
    for (const kind of ['blob', 'file', 'formData', 'urlSearchParams', 'arrayBuffer', 'uint8Array']) {
      answers['xhr ' + kind] = await viaXhr(kind);
    }
    return answers;
  })().then(done, (e) => done({ failed: String(e) }));`;

test('no request body crashes the program, and the page cannot forge or break what the channel keeps', async () => {
  const program = await running.start();

  const answers = await program.executeAsync(SEND_EVERY_KIND, [PAGE_TOKEN_HEADER, program.pageToken]);
  const notOpen = [400, JSON.stringify('That file is not open.')];
  const bytesPayload = [
    400,
    JSON.stringify(
      'invalid args `path` for command `file_modified`: command file_modified expected a value for key path but the IPC call used a bytes payload',
    ),
  ];
  assert.deepEqual(answers, {
    'fetch blob': notOpen,
    'fetch emptyBlob': bytesPayload,
    'fetch file': notOpen,
    'fetch formData': bytesPayload,
    'fetch urlSearchParams': bytesPayload,
    'fetch readableStream': notOpen,
    'fetch arrayBuffer': notOpen,
    'fetch uint8Array': notOpen,
    'fetch dataView': notOpen,
    'fetch request with a blob': notOpen,
    'xhr blob': notOpen,
    'xhr file': notOpen,
    'xhr formData': bytesPayload,
    'xhr urlSearchParams': bytesPayload,
    'xhr arrayBuffer': notOpen,
    'xhr uint8Array': notOpen,
  });
  assert.ok(isAlive(program.pid));

  // A body past the bound is refused with a sentence; the program goes on answering.
  const tooLarge = await program.executeAsync(
    `const done = arguments[0];
     fetch('ipc://localhost/write_recovery', { method: 'POST', headers: { 'Content-Type': 'application/json' },
       body: new Uint8Array(97 * 1024 * 1024 + 1) })
       .then(async (r) => done([r.status, await r.text()]), (e) => done([0, String(e)]));`,
    [],
    60000,
  );
  assert.deepEqual(tooLarge, [400, JSON.stringify("The request's body is larger than the 97 MiB the command channel takes.")]);

  // Text holding a lone surrogate is kept, the surrogate as U+FFFD.
  assert.deepEqual(await program.invoke('write_recovery', { contents: 'INT. \ud800HOUSE', savedAtMs: 1 }), {
    ok: true,
    status: 200,
    value: null,
  });
  assert.equal((await program.invoke('read_recovery')).value.contents, 'INT. \ufffdHOUSE');

  // A page's log message stays on its line, under the page's own target.
  const forged = 'looks fine\n[2026-01-01][00:00:00][quorvallen_writer_lib][ERROR] forged line';
  await program.invoke('plugin:log|log', { level: 3, message: forged, location: 'quorvallen_writer_lib' });
  const log = await waitFor(async () => {
    const text = await program.log();
    return text.includes('forged line') && text;
  });
  assert.match(log, /\]\[webview\]\[INFO\] looks fine\\n\[2026-01-01\]\[00:00:00\]\[quorvallen_writer_lib\]\[ERROR\] forged line\n/);
  assert.doesNotMatch(log, /^\[2026-01-01\]/m);

  assert.deepEqual(await program.invoke('recent_files'), { ok: true, status: 200, value: [] });
});

// Bodies of the wrong shape for the commands that write: each is refused with its argument's
// text, nothing is written and the program answers on.
const SEND_BODIES = `
  const [cases, tokenHeader, token, done] = arguments;
  (async () => {
    const answers = [];
    for (const [name, body] of cases) {
      const bytes = typeof body === 'string' ? body : new Uint8Array(body);
      answers.push(await fetch('ipc://localhost/' + name, {
        method: 'POST', headers: { 'Content-Type': 'application/json', [tokenHeader]: token }, body: bytes,
      }).then(async (r) => [r.status, await r.text()], (e) => [0, String(e)]));
    }
    return answers;
  })().then(done, (e) => done([[0, String(e)]]));`;

test('bodies of the wrong type, shape or text are refused with a sentence and write nothing', async () => {
  const program = await running.start();
  const { home } = program.folders;
  assert.deepEqual((await program.invoke('write_recovery', { contents: 'KEPT', savedAtMs: 1 })).status, 200);
  const recovery = await readFile(path.join(program.folders.dataPath, 'recovery.json'), 'utf8');
  const script = path.join(home, 'Pilot.fountain');
  await writeFile(script, 'INT. HOUSE - DAY\n');
  const invalid = (key, command, reason) => JSON.stringify(`invalid args \`${key}\` for command \`${command}\`: ${reason}`);
  const save = (fields) => JSON.stringify({ path: script, contents: 'OVERWRITTEN', overwriteChanged: true, ...fields });
  // An invalid UTF-8 sequence inside a JSON string.
  const brokenText = [...new TextEncoder().encode('{"contents":"A'), 0xff, 0xfe, ...new TextEncoder().encode('","savedAtMs":2}')];
  const cases = [
    ['save_file', save({ path: 5 }), invalid('path', 'save_file', 'invalid type: integer `5`, expected a string')],
    ['save_file', save({ contents: ['OVERWRITTEN'] }), invalid('contents', 'save_file', 'invalid type: sequence, expected a string')],
    ['save_file', save({ contents: { text: 'OVERWRITTEN' } }), invalid('contents', 'save_file', 'invalid type: map, expected a string')],
    ['save_file', save({ overwriteChanged: null }), invalid('overwriteChanged', 'save_file', 'invalid type: null, expected a boolean')],
    ['write_recovery', JSON.stringify({ contents: 'LOST', savedAtMs: '1' }), invalid('savedAtMs', 'write_recovery', 'invalid type: string "1", expected u64')],
    ['write_recovery', brokenText, JSON.stringify("The request's body is not JSON.")],
    ['write_recovery', '', invalid('savedAtMs', 'write_recovery', 'command write_recovery missing required key savedAtMs')],
    ['write_recovery', 'null', invalid('contents', 'write_recovery', 'invalid type: null, expected a map of arguments')],
    // With every argument optional, a body of no object ran the command: the last script was forgotten.
    ['set_last_script', '5', invalid('path', 'set_last_script', 'invalid type: integer `5`, expected a map of arguments')],
    ['set_last_script', '[]', invalid('path', 'set_last_script', 'invalid type: sequence, expected a map of arguments')],
    ['sync_link_set', JSON.stringify({ path: script, link: [] }), invalid('link', 'sync_link_set', 'invalid length 0, expected struct FileLink with 6 elements')],
  ];
  const answers = await program.executeAsync(SEND_BODIES, [cases.map(([name, body]) => [name, body]), PAGE_TOKEN_HEADER, program.pageToken]);
  assert.deepEqual(answers, cases.map(([, , text]) => [400, text]));
  assert.equal(await readFile(script, 'utf8'), 'INT. HOUSE - DAY\n');
  assert.equal(await readFile(path.join(program.folders.dataPath, 'recovery.json'), 'utf8'), recovery);
  await assert.rejects(readFile(path.join(program.folders.dataPath, 'last-script.json'), 'utf8'));
  await assert.rejects(readFile(path.join(program.folders.dataPath, 'sync-links.json'), 'utf8'));
  assert.ok(isAlive(program.pid));
  // Extra members are no fault: the page may send more than a command reads.
  assert.deepEqual(await program.invoke('write_recovery', { contents: 'NEWER', savedAtMs: 3, extra: { nested: [1, { deep: null }] } }), {
    ok: true,
    status: 200,
    value: null,
  });
  assert.equal((await program.invoke('read_recovery')).value.contents, 'NEWER');
});
