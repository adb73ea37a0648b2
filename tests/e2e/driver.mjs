// Drives the real program under WebKitWebDriver: start it in a fresh home folder, run script in its
// page, press keys, ask its window to close, read its log, and stop it. Every call has a time limit,
// so a program that does not answer fails the test instead of hanging it.
//
//   const program = await Program.start({ binary });
//   const title = await program.execute('return document.title');
//   await program.stop();

import { spawn, execFile } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

export const KEY = { control: '\uE009', shift: '\uE008', alt: '\uE00A', escape: '\uE00C', enter: '\uE007' };
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
// The page's fetch does not mark its requests as the page's own: a test's request carries the
// secret the test gave the program at start.
export const PAGE_TOKEN_HEADER = 'X-Quorvallen-Page';

/**
 * How long a wait or a request may take before the test calls it a hang. Waits end as soon as their
 * state holds, so this only bounds a program that does not answer; it is long because a busy
 * machine may take many seconds over what takes a moment on an idle one.
 */
export const HANG_MS = 120_000;

export function defaultBinary() {
  return process.env.QW_BINARY ?? path.resolve('build/test/src/app/quorvallen-writer');
}

/** The desktop helper built by the test script: the close button and real key presses (x11_window.c). */
export function windowHelper() {
  return process.env.QW_WINDOW_HELPER ?? 'qw-x11-window';
}

function runHelper(args) {
  return new Promise((resolve, reject) => {
    execFile(windowHelper(), args, { timeout: HANG_MS }, (error) =>
      error ? reject(new Error(`${windowHelper()} ${args.join(' ')}: ${error.message}`)) : resolve(),
    );
  });
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/**
 * Polls `check` until it returns a truthy value, which is returned; fails after `timeoutMs`, a ceiling
 * that only bounds a hang.
 */
export async function waitFor(check, { timeoutMs = HANG_MS, intervalMs = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    await sleep(intervalMs);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message ?? last}` : ''}`);
}

/** The folders of one run: a fresh home with its own XDG folders. */
export async function freshHome() {
  const home = await mkdtemp(path.join(tmpdir(), 'qw-e2e-'));
  return {
    home,
    env: {
      HOME: home,
      XDG_DATA_HOME: path.join(home, 'data'),
      XDG_STATE_HOME: path.join(home, 'state'),
      XDG_CACHE_HOME: path.join(home, 'cache'),
      XDG_CONFIG_HOME: path.join(home, 'config'),
      NO_AT_BRIDGE: '1',
    },
    logPath: path.join(home, 'state', 'com.quorvallen.writer', 'logs', 'quorvallen-writer.log'),
    dataPath: path.join(home, 'data', 'com.quorvallen.writer'),
  };
}

/**
 * Puts `text` in the home of `folders` as `name`, the script the program reopens at start and the
 * only one in its recent files. Answers the script's path.
 */
export async function setLastScript(folders, text, name = 'script.fountain') {
  const script = path.join(folders.home, name);
  await mkdir(folders.dataPath, { recursive: true });
  await writeFile(script, text);
  await writeFile(path.join(folders.dataPath, 'recent-files.json'), JSON.stringify({ paths: [script] }));
  await writeFile(path.join(folders.dataPath, 'last-script.json'), JSON.stringify({ path: script }));
  return script;
}

export async function readLog(logPath) {
  try {
    return await readFile(logPath, 'utf8');
  } catch {
    return '';
  }
}

/** The ids of the processes descended from `pid` whose command line mentions `name`. */
export async function descendants(pid, name) {
  const { readdir } = await import('node:fs/promises');
  const parents = new Map();
  const commands = new Map();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = await readFile(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      commands.set(Number(entry), (await readFile(`/proc/${entry}/cmdline`, 'utf8')).replaceAll('\0', ' '));
    } catch {
      // The process ended meanwhile.
    }
  }
  const isDescendant = (p) => {
    for (let q = parents.get(p); q && q > 1; q = parents.get(q)) if (q === pid) return true;
    return false;
  };
  return [...commands].filter(([p, cmd]) => isDescendant(p) && cmd.includes(name)).map(([p]) => p);
}

/** The process ids the program logged at each start. */
export function startedPids(logText) {
  return [...logText.matchAll(/starting \(process (\d+)\)/g)].map((m) => Number(m[1]));
}

/**
 * The programs a test file starts, as a set the file adds each one to, or starts them through (and
 * takes out of once it stops one itself, or stops them through). Every program still in it when the file ends is stopped then, whether its tests
 * passed or failed, and the page's processes with it: a page that stopped answering may outlive its
 * program. One that fails to stop does not keep the others running; its error comes after.
 */
export function programsStoppedAtEnd() {
  const running = new RunningPrograms();
  after(() => stopWithPages(running));
  return running;
}

class RunningPrograms extends Set {
  /** Starts a program (`options` as `Program.start` takes them) and keeps it until stopped. */
  async start(options) {
    const program = await Program.start(options);
    this.add(program);
    return program;
  }

  /** Stops `program` now, with its page (`options` as `program.stop` takes them). */
  async stop(program, options) {
    this.delete(program);
    await stopWithPage(program, options);
  }
}

async function stopWithPages(programs) {
  const failures = [];
  for (const program of programs) await stopWithPage(program).catch((error) => failures.push(error));
  programs.clear();
  if (failures.length > 0) throw new AggregateError(failures, 'a program did not stop');
}

/** Stops `program` (`options` as `program.stop` takes them), and then its page's processes if they outlived it. */
export async function stopWithPage(program, options) {
  // Read before the stop: once the program is gone its page's processes are no longer its children.
  const pages = program.pid ? await descendants(program.pid, 'WebKit') : [];
  try {
    await program.stop(options);
  } finally {
    for (const pid of pages) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // Already ended with its program.
      }
    }
  }
}

export class Program {
  #driver;
  #base;
  #session;
  #driverLog = '';

  constructor(driver, base, session, folders) {
    this.#driver = driver;
    this.#base = base;
    this.#session = session;
    this.folders = folders;
    this.pid = undefined;
  }

  /**
   * Starts WebKitWebDriver and, through it, the program with `--automation`, in `folders` (a fresh
   * home by default) with `env` added to its environment; `onOutput(text, atMs)` sees what it and the
   * driver write.
   */
  static async start(options = {}) {
    const folders = options.folders ?? (await freshHome());
    for (let attempt = 1; ; attempt++) {
      try {
        return await Program.#startOnce({ ...options, folders });
      } catch (error) {
        // A driver that lost its port to another process between choosing and binding it drops the
        // connection; that says nothing about the program, so it is started again on another port.
        const lostDriver = error instanceof TypeError && /fetch failed/.test(error.message);
        if (!lostDriver || attempt === 3) throw error;
      }
    }
  }

  static async #startOnce({
    binary = defaultBinary(),
    args = [],
    folders,
    env = {},
    startTimeoutMs = HANG_MS,
    ready,
    pidFrom,
    onOutput,
  }) {
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: { ...process.env, ...folders.env, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const base = `http://127.0.0.1:${port}`;
    const program = new Program(driver, base, undefined, folders);
    program.pageToken = randomBytes(16).toString('hex');
    driver.stdout.on('data', (d) => (program.#driverLog += d));
    driver.stderr.on('data', (d) => (program.#driverLog += d));
    // The program's processes write to the driver's output too (a benchmark may watch the engine's log).
    if (onOutput) for (const stream of [driver.stdout, driver.stderr]) stream.on('data', (d) => onOutput(String(d), Date.now()));
    try {
      await waitFor(() => fetch(`${base}/status`, { signal: AbortSignal.timeout(5000) }).then((r) => r.ok), {
        what: 'WebKitWebDriver',
      });
      const created = await program.#request('POST', '/session', {
        capabilities: {
          alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', `--page-token=${program.pageToken}`, ...args] } },
        },
      }, startTimeoutMs);
      program.#session = created.sessionId;
      // The driver's own script limit (30 s) is not the hang ceiling every other wait uses.
      await program.#request('POST', program.#sessionRoute('/timeouts'), { script: HANG_MS });
      // The program logs its process id; another binary (pidFrom) is found among the driver's children.
      program.pid = await waitFor(
        async () =>
          pidFrom
            ? (await descendants(driver.pid, path.basename(pidFrom)))[0]
            : startedPids(await readLog(folders.logPath)).at(-1),
        { what: 'the program to start' },
      );
      await program.waitForPage(HANG_MS, ready);
    } catch (error) {
      await program.stop();
      // A timed-out request fails with an error whose message cannot be changed: wrap it instead.
      throw new Error(`${error?.message ?? error}\n--- driver output ---\n${program.#driverLog.slice(-4000)}`, { cause: error });
    }
    return program;
  }

  async #request(method, route, body, timeoutMs = HANG_MS) {
    const response = await fetch(this.#base + route, {
      method,
      headers: body ? { 'Content-Type': 'application/json' } : undefined,
      body: body ? JSON.stringify(body) : undefined,
      signal: AbortSignal.timeout(timeoutMs),
    });
    const json = await response.json().catch(() => ({}));
    if (!response.ok) {
      const value = json.value ?? {};
      throw new Error(`WebDriver ${method} ${route}: ${value.error ?? response.status} ${value.message ?? ''}`);
    }
    // A null value is an answer too; only a reply without one is returned whole.
    return 'value' in json ? json.value : json;
  }

  #sessionRoute(route) {
    return `/session/${this.#session}${route}`;
  }

  /** Runs `script` (a function body; `arguments` holds `args`) in the page and returns its value. */
  execute(script, args = [], timeoutMs = HANG_MS) {
    return this.#request('POST', this.#sessionRoute('/execute/sync'), { script, args }, timeoutMs);
  }

  /** Runs `script` whose last argument is a callback taking the result. */
  executeAsync(script, args = [], timeoutMs = HANG_MS) {
    return this.#request('POST', this.#sessionRoute('/execute/async'), { script, args }, timeoutMs);
  }

  /** Runs later scripts in the page's frame number `index`, or in the top document again with null. */
  toFrame(index) {
    return this.#request('POST', this.#sessionRoute('/frame'), { id: index });
  }

  /** Calls a command or service over the page's own channel: {ok, status, value}. */
  invoke(name, args = {}, timeoutMs = HANG_MS) {
    return this.executeAsync(
      `const [name, args, tokenHeader, token, done] = arguments;
       fetch('ipc://localhost/' + encodeURIComponent(name), {
         method: 'POST', headers: {'Content-Type': 'application/json', [tokenHeader]: token}, body: JSON.stringify(args),
       }).then(async (r) => done({ ok: r.ok, status: r.status, value: JSON.parse((await r.text()) || 'null') }),
               (e) => done({ ok: false, status: 0, value: String(e) }));`,
      [name, args, PAGE_TOKEN_HEADER, this.pageToken],
      timeoutMs,
    );
  }

  /** Sends a command or service request and does not wait for its answer (for those that end the program). */
  sendWithoutAnswer(name, args = {}) {
    return this.execute(
      `const [name, args, tokenHeader, token] = arguments;
       setTimeout(() => fetch('ipc://localhost/' + encodeURIComponent(name), {
         method: 'POST', headers: {'Content-Type': 'application/json', [tokenHeader]: token}, body: JSON.stringify(args),
       }).catch(() => undefined), 100);
       return true;`,
      [name, args, PAGE_TOKEN_HEADER, this.pageToken],
    );
  }

  /** As invoke, with raw bytes (an array of numbers) and request headers. */
  invokeRaw(name, bytes, headers = {}, timeoutMs = HANG_MS) {
    return this.executeAsync(
      `const [name, bytes, headers, tokenHeader, token, done] = arguments;
       fetch('ipc://localhost/' + encodeURIComponent(name), {
         method: 'POST', headers: {'Content-Type': 'application/octet-stream', ...headers, [tokenHeader]: token},
         body: new Uint8Array(bytes),
       }).then(async (r) => done({ ok: r.ok, status: r.status, value: JSON.parse((await r.text()) || 'null') }),
               (e) => done({ ok: false, status: 0, value: String(e) }));`,
      [name, bytes, headers, PAGE_TOKEN_HEADER, this.pageToken],
      timeoutMs,
    );
  }

  /**
   * Waits until `ready` (a script expression) holds: by default, the page has loaded from the
   * program's own scheme and rendered into #root.
   */
  waitForPage(
    timeoutMs = HANG_MS,
    ready = `document.readyState === 'complete' && location.href.startsWith('quorvallen://') &&
             (document.getElementById('root')?.childElementCount ?? 0) > 0`,
  ) {
    return waitFor(() => this.execute(`return ${ready}`), { timeoutMs, what: 'the page to load and render' });
  }

  /**
   * Records the named native events the page receives in `window.__qwEvents`, and keeps them from the
   * page's own listeners when `swallow` is true (so a test decides what happens next).
   */
  captureEvents(events, { swallow = true } = {}) {
    return this.executeAsync(
      `const [events, swallow, tokenHeader, token, done] = arguments;
       const ipc = window.__QUORVALLEN_IPC__ ?? (window.__QUORVALLEN_IPC__ = { emit() {} });
       if (!window.__qwEvents) {
         window.__qwEvents = [];
         const forward = ipc.emit.bind(ipc);
         ipc.emit = (event, payload) => {
           window.__qwEvents.push({ event, payload });
           if (!(window.__qwSwallow ?? []).includes(event)) forward(event, payload);
         };
       }
       window.__qwSwallow = swallow ? events : [];
       Promise.all(events.map((event) => fetch('ipc://localhost/' + encodeURIComponent('plugin:event|listen'), {
         method: 'POST', headers: {'Content-Type': 'application/json', [tokenHeader]: token}, body: JSON.stringify({ event }),
       }))).then(() => done(true), (e) => done(String(e)));`,
      [events, swallow, PAGE_TOKEN_HEADER, this.pageToken],
    );
  }

  capturedEvents() {
    return this.execute('return (window.__qwEvents ?? []).map((e) => e.event)');
  }

  /** Presses keys together (modifiers first) through the automation session, as the writer would. */
  async pressKeys(keys) {
    const down = keys.map((value) => ({ type: 'keyDown', value }));
    const up = [...keys].reverse().map((value) => ({ type: 'keyUp', value }));
    await this.#request('POST', this.#sessionRoute('/actions'), {
      actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }],
    });
  }

  /** Types `keys` one after another in a single request, as fast as the session sends them. */
  async typeKeys(keys) {
    const actions = keys.flatMap((value) => [
      { type: 'keyDown', value },
      { type: 'keyUp', value },
    ]);
    await this.#request('POST', this.#sessionRoute('/actions'), { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  async find(css) {
    const found = await this.#request('POST', this.#sessionRoute('/element'), { using: 'css selector', value: css });
    return found[ELEMENT];
  }

  click(element) {
    return this.#request('POST', this.#sessionRoute(`/element/${element}/click`), {});
  }

  /** A real pointer click at `x`, `y` in the web view's viewport (CSS pixels). */
  clickAt(x, y) {
    return this.#request('POST', this.#sessionRoute('/actions'), {
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y) },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerUp', button: 0 },
          ],
        },
      ],
    });
  }

  /**
   * Runs the pointer's (`'mouse'`) or the keyboard's (`'keyboard'`) input actions as one request. A
   * button or key left down stays down until a later request lets it go.
   */
  perform(source, actions) {
    const pointer = source === 'mouse';
    return this.#request('POST', this.#sessionRoute('/actions'), {
      actions: [{ type: pointer ? 'pointer' : 'key', id: source, ...(pointer ? { parameters: { pointerType: 'mouse' } } : {}), actions }],
    });
  }

  /** Types `text` into an element; for a file input, `text` is the path of the file to choose. */
  sendKeys(element, text) {
    return this.#request('POST', this.#sessionRoute(`/element/${element}/value`), { text });
  }

  text(element) {
    return this.#request('GET', this.#sessionRoute(`/element/${element}/text`));
  }

  /**
   * A PNG of the web view, base64. The engine takes it after the page's next paint, and a page
   * painted in place (no compositing) that has nothing to change may not paint again: a pixel
   * nobody can see changes for a moment so that one comes.
   */
  async screenshot() {
    await this.execute(`
      const pixel = document.createElement('div');
      pixel.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;background:#000;opacity:0.001';
      document.documentElement.append(pixel);
      let ticks = 0;
      const tick = () => {
        pixel.style.opacity = ticks++ % 2 ? '0.001' : '0.002';
        if (ticks < 60) setTimeout(tick, 50);
        else pixel.remove();
      };
      tick();
      return true;`);
    return this.#request('GET', this.#sessionRoute('/screenshot'), undefined, HANG_MS);
  }

  /** Presses the window's close button (the window manager's close request). */
  pressCloseButton() {
    return runHelper(['close', String(this.pid)]);
  }

  /** Real key presses on the window, through the X server, so the native menu sees them: ['Control_L', 'q']. */
  pressDesktopKeys(keysyms) {
    return runHelper(['keys', String(this.pid), ...keysyms]);
  }

  /** Whether the program's window is the topmost one on the screen. */
  isTopWindow() {
    return runHelper(['top', String(this.pid)]).then(
      () => true,
      () => false,
    );
  }

  log() {
    return readLog(this.folders.logPath);
  }

  /** What the driver, the program and the engine's processes have written to their output so far. */
  output() {
    return this.#driverLog;
  }

  /** Waits for the program's process to end. */
  waitForExit(timeoutMs = HANG_MS) {
    return waitFor(() => (this.pid && !isAlive(this.pid)) || !this.pid, { timeoutMs, what: 'the program to end' });
  }

  /** Ends the session, the driver and the program (by its id), whatever state they are in. */
  async stop({ keepHome = false } = {}) {
    if (this.#session) {
      await this.#request('DELETE', this.#sessionRoute(''), undefined, 30000).catch(() => undefined);
      this.#session = undefined;
    }
    if (this.pid && isAlive(this.pid)) {
      await waitFor(() => !isAlive(this.pid), { timeoutMs: 10000 }).catch(() => process.kill(this.pid, 'SIGKILL'));
    }
    if (this.#driver.exitCode === null) {
      this.#driver.kill('SIGTERM');
      await Promise.race([new Promise((r) => this.#driver.once('exit', r)), sleep(3000)]);
      if (this.#driver.exitCode === null) this.#driver.kill('SIGKILL');
    }
    // The web view's helpers may still be writing their caches as they end.
    if (!keepHome) await rm(this.folders.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}
