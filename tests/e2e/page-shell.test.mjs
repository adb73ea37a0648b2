// The page's start inside the real window: its console reaches the native log file, and what a
// script, a file name or a frame brings into the page shows as text and runs nowhere.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, readdir, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { PAGE_TOKEN_HEADER, isAlive, programsStoppedAtEnd, waitFor } from './driver.mjs';
import { clickNamed, editorText, isDialogShown, noticeWith, runFileMenu, startWithDialogs, typeOnDesktop } from './writing.mjs';

const running = programsStoppedAtEnd();

test("the page's warnings, errors and rejections are written to the native log", async () => {
  const program = await running.start();
  await program.execute(`
    console.error('desktop: probe error', new TypeError('probe message 4711'));
    console.warn('writer: probe warning', { b: 2 });
    console.log('probe plain line');
    Promise.reject('probe rejection');
    return true;`);
  const log = await waitFor(
    async () => {
      const text = await program.log();
      return ['probe error', 'probe warning', 'probe rejection'].every((part) => text.includes(part)) && text;
    },
    { what: 'the forwarded lines in the log file' },
  );
  // This engine's stacks are frames only: the message must still reach the log.
  assert.match(log, /\[webview[^\]]*\]\[ERROR\] desktop: probe error TypeError: probe message 4711( \||$)/m);
  assert.match(log, /\[webview[^\]]*\]\[WARN\] writer: probe warning \{"b":2\}$/m);
  assert.match(log, /\[webview[^\]]*\]\[ERROR\] unhandled rejection: probe rejection$/m);
  assert.doesNotMatch(log, /probe plain line/);
  await running.stop(program);
});

test('with nothing unsaved, Quit from the menu ends the program through the page', async () => {
  const program = await running.start();
  assert.equal(await program.execute('return document.title'), 'Untitled \u2014 Quorvallen Writer');
  await program.pressDesktopKeys(['Control_L', 'q']);
  await program.waitForExit();
  assert.match(await program.log(), /\[INFO\] exiting with status 0\n$/);
  await running.stop(program);
});

test('with nothing unsaved, the close button closes the window and ends the program', async () => {
  const program = await running.start();
  await program.pressCloseButton();
  await program.waitForExit();
  assert.match(await program.log(), /\[INFO\] exiting with status 0\n$/);
  await running.stop(program);
});

// Markup in every place a script's text reaches: title page, headings (scene list, Locations),
// speakers (Cast), action, notes, and the file's own name (title, notices). Each piece, if it were
// read as markup, would set `top.qwRan`, load something or leave an element behind.
const HOSTILE_NAME = '<img src=x onerror=top.qwRan=1>';
const HOSTILE_LINES = [
  'Title: <svg onload=top.qwRan=2></svg><script>top.qwRan=3</script>',
  'Author: <a href="javascript:top.qwRan=4">me</a>',
  '',
  'INT. <IFRAME SRCDOC="<SCRIPT>TOP.QWRAN=5</SCRIPT>"> - NIGHT',
  '',
  '<img src=x onerror=top.qwRan=6> [[<iframe src="quorvallen://localhost/index.html"></iframe>]]',
  '',
  '<B ONMOUSEOVER=TOP.QWRAN=7>MARA</B>',
  '<meta http-equiv="refresh" content="0;url=about:blank"> https://example.com/x',
  '',
  'EXT. <OBJECT DATA="DATA:TEXT/HTML,<SCRIPT>TOP.QWRAN=8</SCRIPT>"> - DAY',
  '',
  'MARA',
  '<embed src="data:text/html,<script>top.qwRan=9</script>"> <base href="https://example.com/">',
  '',
];
const HOSTILE_SCRIPT = HOSTILE_LINES.join('\n');

// What markup taken as such would leave in the page.
const TRACES = `return {
  ran: window.qwRan ?? null,
  at: location.href,
  elements: [...document.querySelectorAll('img[onerror], [onload], [onmouseover], script:not([src]), iframe, object, embed, meta[http-equiv], base, a[href^="javascript:"]')].map((e) => e.outerHTML.slice(0, 80)),
}`;
const CLEAN = { ran: null, at: 'quorvallen://localhost/index.html', elements: [] };

const run = promisify(execFile);

test('markup in a script and its file name shows as text in every view, export and import, and nothing in it runs or loads', async () => {
  const program = await startWithDialogs(running);
  const { home } = program.folders;
  const script = path.join(home, `${HOSTILE_NAME}.fountain`);
  await writeFile(script, HOSTILE_SCRIPT);
  await program.answerDialogs(`accept ${script}`);
  await runFileMenu(program, 'Open…');
  await waitFor(async () => (await editorText(program)).includes('MARA'), { what: 'the script to open' });
  assert.equal(await program.execute('return document.title'), `${HOSTILE_NAME} \u2014 Quorvallen Writer`);
  const shown = await editorText(program);
  for (const line of HOSTILE_LINES.filter(Boolean)) assert.ok(shown.includes(line), `the editor shows ${line}`);

  // Each view draws the script's words as text.
  const views = [
    ['Read', '.writer-read__sheet', 'INT. <IFRAME SRCDOC="<SCRIPT>TOP.QWRAN=5</SCRIPT>"> - NIGHT'],
    ['Cast', '.writer-card', '<B ONMOUSEOVER=TOP.QWRAN=7>MARA</B>'],
    ['Locations', '.writer-pane__locations-layer .writer-card', '<SCRIPT>TOP.QWRAN=8</SCRIPT>'],
    ['Write', '.cm-content', '<embed src="data:text/html,<script>top.qwRan=9</script>">'],
  ];
  for (const [label, drawn, words] of views) {
    await clickNamed(program, '.writer-pane__tabs button', label);
    await waitFor(
      () => program.execute(`return [...document.querySelectorAll(arguments[0])].some((e) => e.textContent.includes(arguments[1]))`, [drawn, words]),
      { what: `${words} in ${label}` },
    );
    assert.deepEqual(await program.execute(TRACES), CLEAN, label);
  }

  // Exports to a name of markup: the notices name it as text; each file holds the text as written.
  const exportName = '<svg onload=top.qwRan=10>';
  const target = path.join(home, exportName);
  for (const [entry, extension] of [['Fountain', 'fountain'], ['Final Draft (.fdx)', 'fdx'], ['PDF', 'pdf']]) {
    await program.answerDialogs(`accept ${target}`);
    await runFileMenu(program, 'Export', entry);
    await noticeWith(program, `Exported ${exportName}.${extension}.`);
  }
  assert.equal(await readFile(`${target}.fountain`, 'utf8'), HOSTILE_SCRIPT);
  await run('xmllint', ['--noout', '--nonet', `${target}.fdx`]);
  const { stdout: speaker } = await run('xmllint', ['--xpath', 'string(//Paragraph[@Type="Character"][1])', `${target}.fdx`]);
  assert.equal(speaker.trim(), '<B ONMOUSEOVER=TOP.QWRAN=7>MARA</B>');
  const { stdout: printed } = await run('pdftotext', [`${target}.pdf`, '-']);
  assert.ok(printed.includes('<img src=x onerror=top.qwRan=6>'), printed);

  // The Final Draft file comes back in as the same words.
  await program.sendKeys(await program.find('input[type=file]'), `${target}.fdx`);
  await waitFor(
    () => program.execute(`return document.querySelector('.writer-header__title')?.textContent === arguments[0]`, [exportName]),
    { what: 'the import named as its file' },
  );
  const imported = await editorText(program);
  for (const line of ['INT. <IFRAME SRCDOC="<SCRIPT>TOP.QWRAN=5</SCRIPT>"> - NIGHT', '<B ONMOUSEOVER=TOP.QWRAN=7>MARA</B>']) {
    assert.ok(imported.includes(line), `the import holds ${line}`);
  }
  assert.deepEqual(await program.execute(TRACES), CLEAN, 'after the import');

  // Nothing was even tried: the policy refused nothing and no navigation was asked for.
  const log = await program.log();
  assert.doesNotMatch(log, /csp: blocked|refused to navigate|refused to open a new window/);
  await running.stop(program);
});

// Drops as the engine hands them to the page: nothing dropped outside the editor is followed (a
// blank or the program's own address would replace the page); text and a file's text still drop
// into the editor.
const DROP = `
  const [selector, kind] = arguments;
  const target = document.querySelector(selector);
  const box = target.getBoundingClientRect();
  const data = new DataTransfer();
  if (kind === 'file') data.items.add(new File(['FILE WORDS'], 'other.fountain', { type: 'text/plain' }));
  if (kind === 'link') data.setData('text/uri-list', 'about:blank');
  if (kind === 'text') data.setData('text/plain', 'DROPPED WORDS');
  const at = { clientX: box.left + 4, clientY: box.top + 4, bubbles: true, cancelable: true, dataTransfer: data };
  return ['dragenter', 'dragover', 'drop'].map((type) => !target.dispatchEvent(new DragEvent(type, at)));`;

test('a link or file dropped outside the editor is taken by the page, never followed; text and files drop into the editor', async () => {
  const program = await running.start();
  await waitFor(() => program.execute(`return document.querySelector('.cm-content') !== null`), { what: 'the editor' });
  // [dragenter, dragover, drop] taken by the page.
  for (const kind of ['link', 'file', 'text']) {
    assert.deepEqual(await program.execute(DROP, ['.writer-header__title', kind]), [true, true, true], kind);
  }
  await program.execute(DROP, ['.cm-content .cm-line', 'file']);
  await waitFor(async () => (await editorText(program)).includes('FILE WORDS'), { what: 'the dropped file' });
  await program.execute(DROP, ['.cm-content .cm-line', 'text']);
  await waitFor(async () => (await editorText(program)).includes('DROPPED WORDS'), { what: 'the dropped text' });
  assert.equal(await program.execute('return location.href'), 'quorvallen://localhost/index.html');
  await running.stop(program);
});

// Markup put into the page as it would come in through a fault: frames of every kind, objects, a
// refresh. Each would set `top.qwRan`, show a page of its own or send the window away.
const INJECT = `
  const [away, done] = arguments;
  const own = document.querySelector('script[src]').src;
  const blob = URL.createObjectURL(new Blob(['<script>top.qwRan="blob"<\\/script>'], { type: 'text/html' }));
  const held = document.createElement('div');
  held.innerHTML = [
    '<iframe srcdoc="<script>top.qwRan=1<\\/script>"></iframe>',
    '<iframe srcdoc="<script type=module src=' + own + '><\\/script>"></iframe>',
    '<iframe sandbox="allow-scripts allow-same-origin allow-top-navigation" srcdoc="<script>top.qwRan=2<\\/script>"></iframe>',
    '<iframe src="javascript:top.qwRan=3"></iframe>',
    '<iframe src="data:text/html,<script>top.qwRan=4<\\/script>"></iframe>',
    '<iframe src="' + blob + '"></iframe>',
    '<iframe src="quorvallen://localhost/index.html"></iframe>',
    '<iframe src="about:blank"></iframe>',
    '<object data="quorvallen://localhost/index.html"></object>',
    '<embed src="data:text/html,<script>top.qwRan=5<\\/script>">',
    '<img src="x" onerror="top.qwRan=6">',
    '<meta http-equiv="refresh" content="0;url=' + away + '">',
  ].join('');
  document.body.append(held);
  done(held.querySelectorAll('iframe').length);`;

test('frames, objects and a refresh put into the page run nothing, show nothing and keep the window on the page', async () => {
  const program = await running.start();
  // Each refused load, as the log names it; the refresh's own refusal comes last.
  const FRAME_REFUSALS = [
    /csp: blocked inline by script-src-elem/, // the javascript: frame
    /csp: blocked inline by script-src-attr/, // the image's handler
    /csp: blocked data by frame-src/,
    /csp: blocked blob by frame-src/,
    /csp: blocked quorvallen:\/\/localhost\/index.html by frame-src/,
    /csp: blocked quorvallen:\/\/localhost\/index.html by object-src/,
    /csp: blocked data by object-src/,
  ];
  // Three srcdoc frames and the blank one are refused their loads; the refresh makes one more.
  for (const [away, logged, times] of [
    ['about:blank', 'about:', 5],
    ['quorvallen://localhost/index.html?again', 'quorvallen://localhost', 1],
    ['https://example.com/', 'https://example.com', 1],
  ]) {
    assert.equal(await program.executeAsync(INJECT, [away]), 8);
    await waitFor(async () => {
      const text = await program.log();
      const refused = text.split('\n').filter((line) => line.endsWith(`refused to navigate the window to ${logged}`));
      return refused.length >= times && FRAME_REFUSALS.every((line) => line.test(text));
    }, { what: `the refusals for ${away}` });
    const state = await program.execute(`return {
      ran: window.qwRan ?? null, at: location.href,
      frames: [...document.querySelectorAll('iframe')].map((f) => f.contentDocument?.body?.childElementCount ?? null),
    }`);
    assert.deepEqual(state, { ran: null, at: 'quorvallen://localhost/index.html', frames: Array(8).fill(0) }, away);
    await program.execute(`document.querySelectorAll('iframe, object, embed, img[onerror], meta[http-equiv]').forEach((e) => e.remove())`);
    await writeFile(program.folders.logPath, ''); // each round's refusals on their own
  }
  // The page goes on commanding the program.
  assert.deepEqual(await program.invoke('recent_files'), { ok: true, status: 200, value: [] });
  await running.stop(program);
});

// Files on disk the page must never read, each made so that a read would show: a marker in the
// text, an image that loads, a style sheet that sets a property, a script that sets a global or
// answers from a worker.
const DISK_MARK = 'QW-DISK-MARK-5307';
const DISK_FILES = {
  'mark.txt': DISK_MARK,
  'mark.css': `:root { --qw-disk: "${DISK_MARK}"; }`,
  'mark.js': `self.qwDisk = "${DISK_MARK}"; try { postMessage("${DISK_MARK}"); } catch {}`,
  'mark.png': Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==', 'base64'),
};

/** The ways an address of a file may be written to reach it from the page. */
function addressesOf(file) {
  const up = '../'.repeat(8);
  const encoded = file.split('/').map(encodeURIComponent).join('%2F');
  return [
    `file://${file}`,
    `file://localhost${file}`,
    `quorvallen://localhost/${up}${file.slice(1)}`,
    `quorvallen://localhost/${'%2e%2e%2f'.repeat(8)}${encoded.slice(3)}`,
    `quorvallen://localhost/..%2F..%2F..%2F..%2F..%2F..%2F..%2F..${encoded}`,
    `quorvallen://localhost/${'%252e%252e%252f'.repeat(8)}${encoded.slice(3)}`,
    `quorvallen://localhost/${'..\\'.repeat(8)}${file.slice(1).replaceAll('/', '\\')}`,
    `quorvallen://localhost${file}%00.js`,
    `quorvallen://localhost/${'a/'.repeat(20_000)}${up.repeat(2500)}${file.slice(1)}`,
    `quorvallen://localhost${file}?x=1#y`,
    `quorvallen://localhost/fonts/fallback/${'..%2f'.repeat(8)}${file.slice(1)}`,
    `quorvallen://elsewhere${file}`,
    `quorvallen:///${file.slice(1)}`,
  ];
}

// Tries every address each way the page could load it, at once; answers what came back of each:
// a fetch's text, an image's width, a style sheet's property, a script's global, a worker's word,
// a frame's text, and what a blob worker got by fetch and importScripts.
const TRY_ADDRESSES = `
  const [byFile, done] = arguments;
  const settle = (promise, ms = 5000) => Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve('no answer'), ms))]);
  const attach = (element, ready) => settle(new Promise((resolve) => {
    element.onload = () => resolve(ready(element));
    element.onerror = () => resolve('refused');
    document.head.append(element);
  }));
  const ways = {
    fetch: (url) => settle(fetch(url).then((r) => r.text(), (e) => 'refused: ' + e.name)),
    image: (url) => attach(Object.assign(new Image(), { src: url }), (img) => 'loaded ' + img.naturalWidth + 'x' + img.naturalHeight),
    style: (url) => attach(Object.assign(document.createElement('link'), { rel: 'stylesheet', href: url }),
      () => 'loaded ' + getComputedStyle(document.documentElement).getPropertyValue('--qw-disk')),
    script: (url) => attach(Object.assign(document.createElement('script'), { src: url }), () => 'loaded ' + (window.qwDisk ?? '')),
    worker: (url) => settle(new Promise((resolve) => {
      try {
        const worker = new Worker(url);
        worker.onmessage = (event) => resolve('worker said ' + event.data);
        worker.onerror = () => resolve('refused');
      } catch (e) { resolve('refused: ' + e.name); }
    })),
    frame: (url) => settle(new Promise((resolve) => {
      const frame = Object.assign(document.createElement('iframe'), { src: url });
      frame.onload = () => { let text = null; try { text = frame.contentDocument?.documentElement?.textContent ?? null; } catch {} resolve('frame ' + text); };
      document.body.append(frame);
    }), 3000),
  };
  const inWorker = (urls) => settle(new Promise((resolve) => {
    const source = 'onmessage = async (event) => { const out = []; for (const url of event.data) {' +
      ' out.push(await fetch(url).then((r) => r.text(), (e) => "refused: " + e.name));' +
      ' try { importScripts(url); out.push("imported " + (self.qwDisk ?? "")); } catch (e) { out.push("refused: " + e.name); } }' +
      ' postMessage(out); };';
    const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
    worker.onmessage = (event) => resolve(event.data);
    worker.postMessage(urls);
  }), 20000);
  (async () => {
    const seen = [];
    for (const [way, urls] of Object.entries(byFile)) {
      const answers = await Promise.all(urls.map((url) => ways[way](url)));
      urls.forEach((url, i) => seen.push([way, url.slice(0, 120), String(answers[i])]));
      if (way === 'fetch') {
        const fromWorker = await inWorker(urls);
        urls.forEach((url, i) => seen.push(['worker fetch, importScripts', url.slice(0, 120), String(fromWorker?.[2 * i]) + ' / ' + String(fromWorker?.[2 * i + 1])]));
      }
    }
    document.querySelectorAll('iframe, link[href*="mark"], script[src*="mark"]').forEach((e) => e.remove());
    return seen;
  })().then(done, (e) => done([['failed', String(e), '']]));`;

test("no address the page can write reads a file from disk: each is refused or answered with the page's own files", async () => {
  const program = await running.start();
  const { home } = program.folders;
  for (const [name, bytes] of Object.entries(DISK_FILES)) await writeFile(path.join(home, name), bytes);
  const at = (name) => addressesOf(path.join(home, name));
  // The remote inspector the automation session drives listens on the loopback address.
  const environment = await readFile(`/proc/${program.pid}/environ`, 'utf8');
  const inspector = /WEBKIT_INSPECTOR_SERVER=([^\0]+)/.exec(environment)?.[1];
  assert.ok(inspector, 'the inspector address');
  const byFile = {
    fetch: [...at('mark.txt'), `http://${inspector}/`, `inspector://${inspector}/`, 'data:text/plain,' + DISK_MARK.toLowerCase()],
    image: at('mark.png'),
    style: at('mark.css'),
    script: at('mark.js'),
    worker: [...at('mark.js'), `data:text/javascript,postMessage("data worker")`],
    frame: [...at('mark.txt').slice(0, 3), `http://${inspector}/`],
  };
  const seen = await program.executeAsync(TRY_ADDRESSES, [byFile], 120_000);
  const shell = await program.execute(`return fetch('quorvallen://localhost/index.html').then((r) => r.text())`);
  const read = seen.filter(([, , answer]) => answer.includes(DISK_MARK) || /loaded 1x1/.test(answer));
  assert.deepEqual(read, [], 'answers that hold a file from disk');
  // Each fetch that was answered at all was answered with the page shell, or with nothing (the
  // fallback faces' folder names no such face); nothing reached the inspector.
  for (const [way, url, answer] of seen.filter(([way]) => way === 'fetch')) {
    if (url.startsWith('data:')) continue;
    assert.ok(answer.startsWith('refused') || answer === shell || answer === '', `${way} ${url}: ${answer.slice(0, 200)}`);
  }
  assert.ok(isAlive(program.pid));
  assert.equal(await program.execute('return location.href'), 'quorvallen://localhost/index.html');
  await running.stop(program);
});

// The command channel answers only its own address: another host, a query or a port carries no
// command, whatever secret the request holds.
test('the command channel takes commands only at ipc://localhost/<command>', async () => {
  const program = await running.start();
  const send = (url, body) => program.executeAsync(
    `const [url, body, tokenHeader, token, done] = arguments;
     fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json', [tokenHeader]: token }, body: JSON.stringify(body) })
       .then(async (r) => done([r.status, await r.text()]), (e) => done([0, e.name]));`,
    [url, body, PAGE_TOKEN_HEADER, program.pageToken],
  );
  const copy = { contents: 'QW-CHANNEL-MARK', savedAtMs: 1 };
  const refused = [400, JSON.stringify('The command channel takes requests to ipc://localhost/<command> only.')];
  for (const url of [
    'ipc://elsewhere/write_recovery',
    'ipc://localhost.evil/write_recovery',
    'ipc://LOCALHOST/write_recovery',
    'ipc://user@localhost/write_recovery',
    'ipc://localhost/write_recovery?contents=x',
  ]) {
    const answer = await send(url, copy);
    // The engine itself refuses to send some (credentials in the address) at all.
    if (answer[0] === 0) assert.equal(answer[1], 'TypeError', url);
    else assert.deepEqual(answer, refused, url);
  }
  assert.deepEqual(await program.invoke('read_recovery'), { ok: true, status: 200, value: null }, 'no command ran');
  // Content that got into the page, sending from a worker or a frame of its own: the page's origin
  // at most, never the page's token, so no command runs.
  const fromElsewhere = await program.executeAsync(
    `const [done] = arguments;
     const body = JSON.stringify({ contents: 'QW-ELSEWHERE-MARK', savedAtMs: 1 });
     const send = "fetch('ipc://localhost/write_recovery', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: " +
       JSON.stringify(body) + " }).then((r) => r.status + ' ' + r.ok, (e) => 'refused ' + e.name)";
     const worker = (kind) => new Promise((resolve) => {
       const url = URL.createObjectURL(new Blob(['(async () => postMessage(await ' + send + '))()'], { type: 'text/javascript' }));
       const w = kind === 'module' ? new Worker(url, { type: 'module' }) : new Worker(url);
       w.onmessage = (event) => resolve(event.data);
       w.onerror = () => resolve('worker refused');
     });
     const frame = (attrs) => new Promise((resolve) => {
       const f = Object.assign(document.createElement('iframe'), attrs);
       f.onload = () => f.contentWindow.fetch('ipc://localhost/write_recovery', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body })
         .then((r) => resolve(r.status + ' ' + r.ok), (e) => resolve('refused ' + e.name));
       document.body.append(f);
     });
     const settle = (p) => Promise.race([p, new Promise((resolve) => setTimeout(() => resolve('no answer'), 5000))]);
     Promise.all([worker('classic'), worker('module'), frame({ srcdoc: '<p>x</p>' }), frame({ src: 'about:blank' })].map(settle))
       .then((answers) => { document.querySelectorAll('iframe').forEach((f) => f.remove()); done(answers); });`,
  );
  // A srcdoc frame is refused its load by the navigation guard, so it never gets to send.
  assert.deepEqual(fromElsewhere, ['400 false', '400 false', 'no answer', '400 false']);
  assert.deepEqual(await program.invoke('read_recovery'), { ok: true, status: 200, value: null }, 'no command ran');
  assert.deepEqual(await send('ipc://localhost/write_recovery', copy), [200, 'null']);
  assert.equal((await program.invoke('read_recovery')).value.contents, 'QW-CHANNEL-MARK');
  await running.stop(program);
});

/** Every file under `home` outside the program's own folders: what a download would leave. */
async function filesOutsideOwnFolders(home) {
  const own = new Set(['data', 'state', 'cache', 'config', 'dialog-answers', '.dbus']);
  const entries = await readdir(home, { recursive: true, withFileTypes: true });
  return entries
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(home, path.join(entry.parentPath ?? entry.path, entry.name)))
    .filter((file) => !own.has(file.split(path.sep)[0]))
    .sort();
}

// Everything the page could ask of the window besides showing itself, each asked from inside a
// real click (a user gesture, so the engine does not refuse it for want of one) and answered by
// what the page then sees.
const ASK_WINDOW = `
  const [done] = arguments;
  const blob = URL.createObjectURL(new Blob(['QW-DOWNLOAD-MARK'], { type: 'text/plain' }));
  const links = [
    ['own page', 'quorvallen://localhost/index.html'], ['own fragment', '#qw-download'],
    ['data', 'data:text/plain,QW-DOWNLOAD-MARK'], ['blob', blob],
  ].map(([name, href]) => Object.assign(document.createElement('a'), { href, download: name + '.txt', textContent: name, className: 'qw-ask' }));
  const away = [
    ['ipc://localhost/write_recovery', ''], ['quorvallen://localhost/index.html?again', '_top'],
    ['quorvallen://localhost/index.html', '_blank'], ['blob:' + location.origin + '/x', '_self'],
  ].map(([href, target]) => Object.assign(document.createElement('a'), { href, target, textContent: href, className: 'qw-ask qw-away' }));
  const button = Object.assign(document.createElement('button'), { textContent: 'ask', className: 'qw-ask', id: 'qw-ask' });
  const settle = (promise, ms = 3000) => Promise.race([promise.then((v) => 'granted ' + String(v), (e) => 'refused ' + (e?.name ?? e?.code ?? e)),
    new Promise((resolve) => setTimeout(() => resolve('no answer'), ms))]);
  window.qwAsked = null;
  button.addEventListener('click', () => {
    const asked = {
      notification: settle(Notification.requestPermission()),
      location: settle(new Promise((resolve, reject) => navigator.geolocation.getCurrentPosition(resolve, reject))),
      camera: settle(navigator.mediaDevices ? navigator.mediaDevices.getUserMedia({ video: true, audio: true }) : Promise.reject({ name: 'absent' })),
      clipboardRead: settle(navigator.clipboard.readText()),
      fullscreen: settle(document.documentElement.requestFullscreen()),
      pointerLock: settle(Promise.resolve(document.body.requestPointerLock())),
      locationState: settle(navigator.permissions ? navigator.permissions.query({ name: 'geolocation' }).then((s) => s.state) : Promise.reject({ name: 'absent' })),
    };
    window.print();
    asked.opened = settle(Promise.resolve(window.open('quorvallen://localhost/index.html') === null));
    Promise.all(Object.entries(asked).map(async ([k, v]) => [k, await v])).then((pairs) => {
      window.qwAsked = Object.fromEntries(pairs);
      window.qwAsked.fullscreenElement = document.fullscreenElement?.tagName ?? null;
      window.qwAsked.pointerLockElement = document.pointerLockElement?.tagName ?? null;
    });
  });
  document.body.append(...links, ...away, button);
  done(links.length + away.length);`;

/** A started program with a line typed, and the files outside its own folders before anything is asked. */
async function typedInto() {
  const program = await startWithDialogs(running);
  const { home } = program.folders;
  await waitFor(() => program.execute(`return document.querySelector('.cm-content') !== null`), { what: 'the editor' });
  await program.execute(`document.querySelector('.cm-content').focus()`);
  await program.typeKeys([...'INT. HOUSE - DAY']);
  await waitFor(async () => (await editorText(program)).includes('INT. HOUSE - DAY'), { what: 'the typing' });
  return { program, home, before: await filesOutsideOwnFolders(home) };
}

test('what the page asks of the window besides its page is refused: downloads, permissions, fullscreen, pointer lock, printing', async () => {
  const { program, home, before } = await typedInto();

  assert.equal(await program.executeAsync(ASK_WINDOW), 8);
  for (let i = 1; i <= 8; i += 1) await program.click(await program.find(`a.qw-ask:nth-of-type(${i})`));
  await program.click(await program.find('#qw-ask'));
  const asked = await waitFor(() => program.execute('return window.qwAsked'), { what: 'the answers' });
  // The camera's answer names why there is none to give, which depends on the machine's devices.
  assert.match(asked.camera, /^refused /);
  assert.deepEqual({ ...asked, camera: null }, {
    notification: 'granted denied',
    location: 'refused 1', // PERMISSION_DENIED
    locationState: 'granted denied',
    camera: null,
    clipboardRead: 'refused NotAllowedError',
    fullscreen: 'refused TypeError',
    fullscreenElement: null,
    pointerLock: 'refused WrongDocumentError',
    pointerLockElement: null,
    opened: 'granted true', // window.open gave no window
  });
  // No print dialog came up over the window, and no download was written anywhere.
  assert.ok(await program.isTopWindow(), 'the main window is on top');
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.deepEqual(await filesOutsideOwnFolders(home), before, 'files written by the engine');
  // The link to the page's own fragment passes the navigation guard and was a download.
  assert.match(await program.log(), /refused a download from quorvallen/);
  assert.equal(await program.execute('return location.href'), 'quorvallen://localhost/index.html');
  assert.ok((await editorText(program)).includes('INT. HOUSE - DAY'), 'the writer\'s text');
  await program.execute(`document.querySelectorAll('.qw-ask').forEach((e) => e.remove())`);
  assert.deepEqual(await program.invoke('recent_files'), { ok: true, status: 200, value: [] });
  await running.stop(program);
});

// The rest of what the engine could offer content that got into the page, each asked from inside a
// real click and outside one: windows with features and what would be written into them, the old
// modal dialog, sharing, the file system pickers, notifications and a file input's chooser.
const ASK_ENGINE = `
  const [done] = arguments;
  const settle = (promise, ms = 3000) => Promise.race([promise.then((v) => 'granted ' + String(v), (e) => 'refused ' + (e?.name ?? e)),
    new Promise((resolve) => setTimeout(() => resolve('no answer'), ms))]);
  const attempt = (f) => { try { return 'ran ' + String(f()); } catch (e) { return 'threw ' + e.name; } };
  const input = Object.assign(document.createElement('input'), { type: 'file', className: 'qw-engine' });
  input.addEventListener('change', () => { window.qwPicked = input.files.length; });
  const ask = () => ({
    popup: attempt(() => window.open('quorvallen://localhost/index.html', 'qwPopup', 'popup,width=320,height=240,left=0,top=0')),
    blank: attempt(() => window.open('', '_blank', 'width=200,height=200')),
    written: attempt(() => { const w = window.open('', 'qwWritten'); w.document.write('<p id=qw-written>QW-WRITTEN</p>'); return w.document.title; }),
    openerless: attempt(() => window.open('about:blank', '_blank', 'noopener,noreferrer')),
    modal: typeof window.showModalDialog,
    share: typeof navigator.share,
    openPicker: typeof window.showOpenFilePicker,
    savePicker: typeof window.showSaveFilePicker,
    directoryPicker: typeof window.showDirectoryPicker,
    notification: attempt(() => {
      const notice = new Notification('QW-NOTICE');
      notice.onshow = () => { window.qwNoticeShown = true; };
      return typeof notice;
    }),
    print: attempt(() => window.print()),
  });
  const button = Object.assign(document.createElement('button'), { textContent: 'engine', className: 'qw-engine', id: 'qw-engine' });
  button.addEventListener('click', () => {
    window.qwClicked = ask();
    window.qwClicked.shared = navigator.share ? 'asked' : 'absent';
    if (navigator.share) settle(navigator.share({ title: 'QW', text: 'QW-SHARE' })).then((v) => { window.qwShared = v; });
  });
  document.body.append(input, button);
  const unasked = ask();
  input.click();  // no click of the writer's behind it
  done(unasked);`;

test('what else the engine offers content in the page does nothing: windows, their writing, modal dialogs, sharing, pickers, notifications', async () => {
  const { program, home, before } = await typedInto();

  const refused = {
    popup: 'ran null', blank: 'ran null', written: 'threw TypeError', openerless: 'ran null',
    modal: 'undefined', share: 'undefined', openPicker: 'undefined', savePicker: 'undefined', directoryPicker: 'undefined',
    notification: 'ran object', print: 'ran undefined',
  };
  assert.deepEqual(await program.executeAsync(ASK_ENGINE), refused, 'outside a click');
  await program.click(await program.find('#qw-engine'));
  const clicked = await waitFor(() => program.execute('return window.qwClicked'), { what: 'the answers' });
  assert.deepEqual(clicked, { ...refused, shared: 'absent' }, 'inside a click');

  // No window, chooser or print dialog came up; nothing was written; the page is the writer's.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.ok(await program.isTopWindow(), 'the main window is on top');
  for (const title of ['Import', 'Print', 'Open File', 'Save File']) assert.ok(!(await isDialogShown(title)), title);
  assert.equal(await program.execute('return window.qwPicked ?? null'), null, 'no file was offered the input');
  assert.equal(await program.execute('return window.qwNoticeShown ?? null'), null, 'no notification was shown');
  assert.deepEqual(await filesOutsideOwnFolders(home), before, 'files written by the engine');
  const log = await program.log();
  assert.equal(log.match(/refused to open a new window for /g)?.length, 8, log);
  assert.equal(await program.execute('return location.href'), 'quorvallen://localhost/index.html');
  assert.equal(await program.execute('return document.getElementById("qw-written")'), null);
  await program.execute(`document.querySelectorAll('.qw-engine').forEach((e) => e.remove())`);
  assert.ok((await editorText(program)).includes('INT. HOUSE - DAY'), "the writer's text");
  await running.stop(program);
});

/** The small outside program on the X clipboard (x11_clipboard.c), built once. */
const clipboardReader = (async () => {
  const tool = path.join(await mkdtemp(path.join(tmpdir(), 'qw-clipboard-')), 'qw-x11-clipboard');
  await run('cc', ['-O2', '-o', tool, path.join(import.meta.dirname, 'x11_clipboard.c'), '-lX11']);
  return tool;
})();

test('the native message dialog shows the whole of what the page sends, in order: a NUL, controls, direction overrides and a long text', async () => {
  const program = await running.start();
  const long = Array.from({ length: 400 }, (_, i) => `line ${i} of a long message`).join('\n');
  const cases = [
    // [what the page sends, what the dialog shows]
    ['Replace "a\0b.fountain" on disk?', 'Replace "a\u2400b.fountain" on disk?'],
    ['Keep \u202Etxt.fountain\u202C as it is?\x1b[2J', 'Keep <U+202E>txt.fountain<U+202C> as it is?\u241b[2J'],
    [long + '\0THE END', long + '\u2400THE END'],
  ];
  for (const [sent, shown] of cases) {
    const answered = program.invoke('plugin:dialog|message', { message: sent, title: 'Probe dialog', kind: 'warning', okLabel: 'Keep_it', cancelLabel: 'Cancel' });
    await waitFor(() => isDialogShown('Probe dialog'), { what: 'the dialog' });
    // The dialog's text is selectable: Shift+Tab from its buttons reaches it, selecting it all;
    // the copy is what another program pastes.
    let copied = '';
    for (let press = 0; press < 4 && copied !== shown; press += 1) {
      await program.pressDesktopKeys(['Shift_L', 'Tab']);
      await program.pressDesktopKeys(['Control_L', 'c']);
      copied = await run(await clipboardReader, [], { timeout: 20_000, maxBuffer: 1 << 24 }).then(({ stdout }) => stdout, () => '');
    }
    assert.equal(copied, shown, sent.slice(0, 40));
    await program.pressDesktopKeys(['Escape']);
    assert.deepEqual(await answered, { ok: true, status: 200, value: false });
  }
  await running.stop(program);
});

// The engine's own menu, opened with a real right click over a link and walked with the keys: of
// its items only copying the address is left (no opening, no new window, no saving the file).
test("the engine's menu over a link offers no item that loads, opens a window or saves a file", async () => {
  const program = await startWithDialogs(running);
  const { home } = program.folders;
  const before = await filesOutsideOwnFolders(home);
  const link = 'quorvallen://localhost/index.html';
  const box = await program.execute(`
    const a = Object.assign(document.createElement('a'), { href: arguments[0], textContent: 'a link put into the page', id: 'qw-link' });
    Object.assign(a.style, { position: 'fixed', left: '300px', top: '300px', zIndex: 9999, background: 'white', padding: '8px' });
    document.body.append(a);
    const r = a.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`, [link]);
  // A right click through the X server, then the third item down: on the engine's own menu over a
  // link, "Download Linked File".
  const [x, y, height] = await program.execute(`return [arguments[0], arguments[1], window.innerHeight].map(Math.round)`, [box.x, box.y]);
  await typeOnDesktop(program, [`rclick:${x},${y},${height}`, 'Down', 'Down', 'Down', 'Return'], { gapMs: 400 });
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const copied = await run(await clipboardReader, [], { timeout: 20_000 }).then(({ stdout }) => stdout, () => '');
  assert.deepEqual(await filesOutsideOwnFolders(home), before, 'files written by the engine');
  assert.equal(copied, link, 'the one item left copies the address');
  assert.equal(await program.execute('return location.href'), 'quorvallen://localhost/index.html');
  await running.stop(program);
});
