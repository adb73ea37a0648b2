// The native shell as the writer meets it: the real program in a real window under Xvfb.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { connect } from 'node:net';
import { describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { HANG_MS, PAGE_TOKEN_HEADER, Program, defaultBinary, descendants, freePort, freshHome, isAlive, programsStoppedAtEnd, readLog, startedPids, waitFor } from './driver.mjs';
import { answerMessageDialog } from './writing.mjs';

const running = programsStoppedAtEnd();
async function start(options) {
  const program = await Program.start(options);
  running.add(program);
  return program;
}
async function stop(program, options) {
  running.delete(program);
  await program.stop(options);
}

/** Whether something accepts a connection on the loopback `port`. */
function answers(port) {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => (socket.destroy(), resolve(true)));
    socket.once('error', () => resolve(false));
  });
}

/** Runs the program without the driver; resolves to {status, stderr}. */
function launch(env, { untilMs = HANG_MS, whileRunning } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(defaultBinary(), [], { env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`the program did not end within ${untilMs} ms\n${stderr}`));
    }, untilMs);
    child.on('exit', (status) => {
      clearTimeout(timer);
      resolve({ status, stderr });
    });
    whileRunning?.(child).catch((error) => {
      child.kill('SIGKILL');
      reject(error);
    });
  });
}

describe('start-up and the page', () => {
  test('the page loads from the embedded table under the content policy', async () => {
    const program = await start();
    try {
      const page = await program.execute(`return {
        href: location.href, desktop: window.__QUORVALLEN_DESKTOP__ === true,
        rendered: document.getElementById('root')?.childElementCount ?? 0,
        secure: window.isSecureContext,
      }`);
      assert.equal(page.href, 'quorvallen://localhost/index.html');
      assert.equal(page.desktop, true);
      assert.ok(page.rendered > 0, 'the page rendered into #root');
      assert.equal(page.secure, true);
      const shell = await program.executeAsync(`const done = arguments[0];
        fetch('/index.html').then(async (r) => done({
          csp: r.headers.get('content-security-policy'), type: r.headers.get('content-type'),
          script: new DOMParser().parseFromString(await r.text(), 'text/html').querySelector('script[src]')?.getAttribute('src'),
        }));`);
      assert.match(shell.csp, /script-src 'self' 'wasm-unsafe-eval'( 'sha256-[A-Za-z0-9+/]{43}=')+(;|$)/);
      assert.match(shell.csp, /connect-src 'self' ipc: ipc:\/\/localhost blob:/);
      assert.equal(shell.type, 'text/html');
      const script = await program.executeAsync(`const [src, done] = arguments;
        fetch(src).then((r) => done({ type: r.headers.get('content-type'), csp: r.headers.get('content-security-policy') }));`,
      [shell.script]);
      assert.deepEqual(script, { type: 'text/javascript', csp: null });
    } finally {
      await stop(program);
    }
  });

  test('navigating away and opening windows are refused and logged', async () => {
    const program = await start();
    try {
      await program.execute('location.href = "https://example.com/secret?token=1"');
      await waitFor(async () => (await program.log()).includes('refused to navigate the window'), {
        what: 'the navigation refused',
      });
      assert.equal(await program.execute('return location.href'), 'quorvallen://localhost/index.html');
      assert.equal(await program.execute('return window.open("https://example.org/page") === null'), true);
      const log = await waitFor(async () => {
        const text = await program.log();
        return text.includes('refused to open a new window') && text;
      });
      assert.match(log, /\[quorvallen_writer_lib\]\[WARN\] refused to navigate the window to https:\/\/example\.com\n/);
      assert.match(log, /\[quorvallen_writer_lib\]\[WARN\] refused to open a new window for https:\/\/example\.org\n/);
      assert.doesNotMatch(log, /secret|token/);
    } finally {
      await stop(program);
    }
  });

  // The engine opens a remote inspector wherever these point, in any build; only a session the test
  // driver starts may have one. Run with the automation flag, the same program opens it (the check
  // can see one); without it, neither address answers and the page's process does not inherit them.
  test('the remote inspector is off unless the program runs for automation', async () => {
    for (const [args, opened] of [[['--automation'], true], [[], false]]) {
      const [server, http] = [await freePort(), await freePort()];
      const { env } = await freshHome();
      const inspector = { WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${server}`, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${http}` };
      const child = spawn(defaultBinary(), args, { env: { ...process.env, ...env, ...inspector }, stdio: 'ignore' });
      try {
        const [web] = await waitFor(() => descendants(child.pid, 'WebKitWebProcess').then((p) => p.length && p), {
          what: 'the page process',
        });
        if (opened) {
          // With both set, the engine serves the HTTP one.
          await waitFor(async () => (await answers(server)) || (await answers(http)), { what: 'the inspector of an automation run' });
        } else {
          // Long enough for the automation run's inspector to have answered many times over.
          for (const until = Date.now() + 3000; Date.now() < until; await sleep(200)) {
            assert.deepEqual([await answers(server), await answers(http)], [false, false]);
          }
          const environment = (await readFile(`/proc/${web}/environ`, 'utf8')).split('\0');
          assert.deepEqual(environment.filter((v) => v.startsWith('WEBKIT_INSPECTOR')), []);
        }
      } finally {
        child.kill('SIGKILL');
      }
    }
  });

  test('local storage outlives the program', async () => {
    const folders = await freshHome();
    const first = await start({ folders });
    await first.execute("localStorage.setItem('quorvallen:writer:e2e', 'kept')");
    await first.sendWithoutAnswer('quit');
    await first.waitForExit();
    await stop(first, { keepHome: true });
    const second = await start({ folders });
    try {
      assert.equal(await second.execute("return localStorage.getItem('quorvallen:writer:e2e')"), 'kept');
    } finally {
      await stop(second);
    }
  });
});

describe("the page's process", () => {
  // Collected by generations, its old objects piled up over a long session (hundreds of MB); the
  // optimising compilers' code grew it by tens of MB more. A value the user set is passed on as set.
  const CHOSEN = {
    JSC_useGenerationalGC: '0',
    JSC_useFTLJIT: '0',
    JSC_thresholdForOptimizeAfterWarmUp: '10000',
    JSC_thresholdForOptimizeAfterLongWarmUp: '10000',
    JSC_largeHeapSize: '8388608',
  };
  for (const [what, userSet] of [
    ['nothing set', {}],
    ['the user chose', { JSC_useGenerationalGC: '1', JSC_useFTLJIT: '1' }],
  ]) {
    test(`gets the engine settings, each unless the user chose (${what})`, async () => {
      const program = await start({ env: userSet });
      try {
        const [web] = await waitFor(() => descendants(program.pid, 'WebKitWebProcess').then((p) => p.length && p));
        const environment = (await readFile(`/proc/${web}/environ`, 'utf8')).split('\0');
        const engine = Object.fromEntries(
          environment.filter((v) => v.startsWith('JSC_')).map((v) => [v.slice(0, v.indexOf('=')), v.slice(v.indexOf('=') + 1)]),
        );
        assert.deepEqual(engine, { ...CHOSEN, ...userSet });
      } finally {
        await stop(program);
      }
    });
  }
});

describe('the command channel', () => {
  test('JSON and raw-byte requests round trip, with the channel texts for bad ones', async () => {
    const folders = await freshHome();
    const answers = `${folders.home}/dialog-answers`;
    const target = `${folders.home}/Script.pdf`;
    await writeFile(answers, `accept ${target}\n`);
    const program = await start({ folders, env: { QW_TEST_DIALOG_ANSWERS: answers } });
    try {
      assert.deepEqual(await program.invoke('recent_files'), { ok: true, status: 200, value: [] });
      assert.deepEqual(await program.invoke('write_recovery', { contents: 'FADE IN:', savedAtMs: 5 }), {
        ok: true,
        status: 200,
        value: null,
      });
      assert.deepEqual((await program.invoke('read_recovery')).value, {
        contents: 'FADE IN:',
        path: null,
        name: null,
        baseModifiedMs: null,
        savedAtMs: 5,
      });
      const bytes = Array.from({ length: 1 << 20 }, (_, i) => (i * 7) & 255);
      const saved = await program.invokeRaw('save_export', bytes, {
        'x-export-kind': 'pdf',
        'x-export-name': encodeURIComponent('Script.pdf'),
      }, 30000);
      assert.deepEqual(saved, { ok: true, status: 200, value: 'Script.pdf' });
      assert.deepEqual([...(await readFile(target))], bytes);

      assert.deepEqual(await program.invoke('file_modified', { path: 5 }), {
        ok: false,
        status: 400,
        value: 'invalid args `path` for command `file_modified`: invalid type: integer `5`, expected a string',
      });
      const raw = await program.invokeRaw('file_modified', [0, 1, 2, 255], { 'x-export-kind': 'pdf' });
      assert.deepEqual(raw, {
        ok: false,
        status: 400,
        value:
          'invalid args `path` for command `file_modified`: command file_modified expected a value for key path but the IPC call used a bytes payload',
      });
      assert.deepEqual(await program.invoke('Quit'), { ok: false, status: 400, value: 'Command Quit not found' });
      assert.deepEqual(await program.invoke('sync_push', {}), {
        ok: false,
        status: 400,
        value: 'invalid args `request` for command `sync_push`: command sync_push missing required key request',
      });
    } finally {
      await stop(program);
    }
  });

  test('a service outside the table is refused with its denial', async () => {
    const program = await start();
    try {
      for (const name of ['plugin:window|close', 'plugin:process|exit', 'plugin:opener|open_path', 'plugin:Window|set_title']) {
        assert.deepEqual(await program.invoke(name), { ok: false, status: 400, value: `Command ${name} not allowed by ACL` });
      }
      const outside = await program.invoke('plugin:opener|open_url', { url: 'https://quorvallen.com/link?code=1' });
      assert.deepEqual(outside.value, 'Not allowed to open url https://quorvallen.com/link?code=1');
      assert.deepEqual(await program.invoke('plugin:window|set_title', { title: 'Draft — Quorvallen Writer' }), {
        ok: true,
        status: 200,
        value: null,
      });
      assert.ok(isAlive(program.pid));
    } finally {
      await stop(program);
    }
  });

  test('the page log service writes under the webview target', async () => {
    const program = await start();
    try {
      await program.invoke('plugin:log|log', { level: 4, message: 'desktop: could not open link e2e' });
      await program.invoke('plugin:log|log', { level: 2, message: 'a debug line e2e' });
      const log = await waitFor(async () => {
        const text = await program.log();
        return text.includes('could not open link e2e') && text;
      });
      assert.match(log, /\]\[webview\]\[WARN\] desktop: could not open link e2e\n/);
      assert.doesNotMatch(log, /a debug line e2e/);
    } finally {
      await stop(program);
    }
  });
});

describe('quitting and closing', () => {
  test('Ctrl+Q reaches the page as quit-requested and nothing else ends the program', async () => {
    const program = await start();
    try {
      assert.equal(await program.captureEvents(['quit-requested']), true);
      await program.pressDesktopKeys(['Control_L', 'q']);
      await waitFor(async () => (await program.capturedEvents()).includes('quit-requested'), { what: 'quit-requested' });
      await sleep(300);
      assert.ok(isAlive(program.pid), 'choosing Quit does not quit by itself');
    } finally {
      await stop(program);
    }
  });

  test('the close button asks the page, which may keep the window', async () => {
    const program = await start();
    try {
      await program.captureEvents(['window-close-requested']);
      await program.pressCloseButton();
      await waitFor(async () => (await program.capturedEvents()).includes('window-close-requested'));
      await sleep(300);
      assert.ok(isAlive(program.pid));
      assert.equal(await program.execute('return 1 + 1'), 2, 'the window is still there');
    } finally {
      await stop(program);
    }
  });

  test('the close button with a page that allows it closes the window and ends the program', async () => {
    const program = await start();
    try {
      await program.captureEvents(['window-close-requested']);
      await program.execute(`const [tokenHeader, token] = arguments;
        window.__QUORVALLEN_IPC__.emit = (event) => {
        if (event === 'window-close-requested') fetch('ipc://localhost/' + encodeURIComponent('plugin:window|destroy'), {
          method: 'POST', headers: {'Content-Type': 'application/json', [tokenHeader]: token}, body: '{}' });
      }`, [PAGE_TOKEN_HEADER, program.pageToken]);
      await program.pressCloseButton();
      await program.waitForExit();
      assert.match(await program.log(), /\[INFO\] exiting with status 0\n$/);
    } finally {
      await stop(program);
    }
  });

  test('a window whose page has died still closes', async () => {
    const program = await start();
    try {
      await program.captureEvents(['window-close-requested']);
      const [web] = await waitFor(() => descendants(program.pid, 'WebKitWebProcess').then((p) => p.length && p));
      process.kill(web, 'SIGKILL');
      await waitFor(async () => /web view's process (crashed|ended)/.test(await program.log()), { what: 'the crash' });
      await program.pressCloseButton();
      await program.waitForExit();
      assert.match(await program.log(), /exiting with status 0\n$/);
    } finally {
      await stop(program);
    }
  });

  test('quit ends the program with status 0 and the log holds its lines', async () => {
    const { env, logPath } = await freshHome();
    const result = await launch(env, {
      whileRunning: async () => {
        await waitFor(async () => startedPids(await readLog(logPath)).length === 1, { what: 'start' });
        await sleep(1500);
        // The page is clean, so the close button lets the window go and the program ends. A loaded
        // machine may map the window, or load the page that answers the close, well after the first
        // log line: press close again until the program has gone.
        const pid = startedPids(await readLog(logPath))[0];
        const { execFile } = await import('node:child_process');
        const pressClose = () =>
          new Promise((resolve) =>
            execFile(process.env.QW_WINDOW_HELPER ?? 'qw-x11-window', ['close', String(pid)], () => resolve()),
          );
        await waitFor(
          async () => {
            if (!isAlive(pid)) return true;
            await pressClose();
            await sleep(1000);
            return !isAlive(pid);
          },
          { what: 'the program to end after its window closed', intervalMs: 100 },
        );
      },
    });
    assert.equal(result.status, 0, result.stderr);
    const log = await readLog(logPath);
    assert.match(log, /^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[quorvallen_writer_lib\]\[INFO\] Quorvallen Writer 0\.2\.6 starting/);
    assert.match(log, /\[quorvallen_writer_lib\]\[INFO\] exiting with status 0\n$/);
  });

  test('the quit command ends the program', async () => {
    const program = await start();
    try {
      // The program may be gone before its answer travels back; the answer itself is a unit test's.
      await program.sendWithoutAnswer('quit');
      await program.waitForExit();
      assert.match(await program.log(), /exiting with status 0\n$/);
    } finally {
      await stop(program);
    }
  });

  test('restart brings the program back', async () => {
    const program = await start();
    try {
      await program.sendWithoutAnswer('plugin:process|restart');
      const pids = await waitFor(async () => {
        const started = startedPids(await program.log());
        return started.length === 2 && started;
      }, { what: 'the second start' });
      assert.ok(isAlive(pids[1]));
      assert.match(await program.log(), /\[INFO\] restarting\n/);
      program.pid = pids[1];
    } finally {
      await stop(program);
    }
  });
});

describe('services the page uses', () => {
  test('message dialogs answer true only for the confirming button', async () => {
    const program = await start();
    try {
      const ask = () =>
        program.invoke('plugin:dialog|message', {
          message: 'Discard them?', title: 'Unsaved changes', kind: 'warning', okLabel: 'Discard changes', cancelLabel: 'Keep editing',
        });
      // Each key goes to the dialog once it is shown.
      let answer = ask();
      await answerMessageDialog(program, 'Unsaved changes', 'Return');
      assert.deepEqual(await answer, { ok: true, status: 200, value: true });
      answer = ask();
      await answerMessageDialog(program, 'Unsaved changes', 'Escape');
      assert.deepEqual(await answer, { ok: true, status: 200, value: false });
      // The confirm dialog has no title to look for: Escape is pressed until it has answered.
      const confirmed = program.executeAsync('const done = arguments[0]; window.confirm("Sure?").then(done);', []);
      const settled = confirmed.then(() => true, () => true);
      await waitFor(async () => {
        await program.pressDesktopKeys(['Escape']);
        return Promise.race([settled, sleep(1000).then(() => false)]);
      }, { what: 'the confirm dialog to answer' });
      assert.equal(await confirmed, false);
    } finally {
      await stop(program);
    }
  });

  test('show_log makes the log folder when it is gone and answers', async () => {
    const program = await start();
    try {
      const { rm, stat } = await import('node:fs/promises');
      const folder = program.folders.logPath.replace(/\/[^/]+$/, '');
      await rm(folder, { recursive: true, force: true });
      const answer = await program.invoke('show_log', {});
      // Under Xvfb no file manager may answer: then the writer is told where the log folder is, and
      // the page gets the system's own words, which it only logs.
      if (answer.ok) {
        assert.equal(answer.value, null);
      } else {
        assert.equal(typeof answer.value, 'string');
        assert.ok(answer.value.length > 0);
        assert.doesNotMatch(answer.value, /^The log could not be/);
      }
      assert.ok((await stat(folder)).isDirectory());
    } finally {
      await stop(program);
    }
  });
});

describe('start-up failures', () => {
  test('a file in place of the app data folder stops the program with 101 before any window', async () => {
    const { env, home } = await freshHome();
    await mkdir(`${home}/data`, { recursive: true });
    await writeFile(`${home}/data/com.quorvallen.writer`, 'not a folder');
    const result = await launch(env);
    assert.equal(result.status, 101);
    assert.match(result.stderr, /^Failed to setup app: error encountered during setup hook: /m);
  });

  test('a log folder that cannot be made stops the program with 101', async () => {
    const { env, home } = await freshHome();
    await mkdir(`${home}/state`, { recursive: true });
    await writeFile(`${home}/state/com.quorvallen.writer`, 'not a folder');
    const result = await launch(env);
    assert.equal(result.status, 101);
    assert.match(result.stderr, /^error while building Quorvallen Writer: /m);
  });
});
