// Speed of the program a writer runs, with the long script open, side by side with yardsticks:
//   node tests/e2e/bench/speed.mjs [--runs 7] [--use-minutes 30] [--skip-build] [--only a,b,c,d,e,f]
// Builds the release program (with the automation option on, so WebKitWebDriver can place the
// cursor and read the page's own clock; start-up and memory run without it), then, under Xvfb at
// 1280×860, alternates the program and its yardsticks `runs` times each and prints every figure's
// median, 95th percentile and its ratio against the goal:
//   a  keystroke → next painted frame, 200 real key presses mid-script, against a plain editor of
//      the same library holding the same text in a bare window; again with spelling on
//   b  start → first paint of the script's text (it being the last script) against a bare window
//      showing a tiny page; how soon after it the program is idle (under 5% of one core)
//   c  memory (PSS of the program with its web and network processes) with the script open against
//      the bare window; its growth over `use-minutes` of scripted use (typing, modes, exports)
//   d  read view: a jump from the scene list until that scene's heading is at the top, drawn
//   e  parsing under Node against the tokeniser library's own parse, at 1× and 4× the length
//   f  PDF export under Node (a whole run) against a peer command-line tool's whole run, the peer
//      installed on demand into ./peer only
//   g  PDF export in the window: the click on File ▸ Export ▸ PDF until the file's bytes are handed
//      to the native save, for the long script (120 pages) and one of about 500 pages
import { execFile, execFileSync, spawnSync } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs, promisify } from 'node:util';

const here = import.meta.dirname;
const root = path.resolve(here, '../../..');
const { values: options } = parseArgs({
  options: {
    runs: { type: 'string', default: '7' },
    'use-minutes': { type: 'string', default: '30' },
    'skip-build': { type: 'boolean', default: false },
    only: { type: 'string', default: 'a,b,c,d,e,f,g' },
    'build-dir': { type: 'string', default: path.join(root, 'build/release') },
  },
});

// Everything in the window runs under its own X server of the asked size.
if (!process.env.QW_SPEED_UNDER_XVFB) {
  const again = spawnSync(
    'xvfb-run',
    ['-a', '-s', '-screen 0 1280x860x24', process.execPath, ...process.argv.slice(1)],
    { stdio: 'inherit', env: { ...process.env, QW_SPEED_UNDER_XVFB: '1' } },
  );
  process.exit(again.status ?? 1);
}

const { Program, descendants, freshHome, waitFor } = await import('../driver.mjs');
const { buildPages, servePages, removeFolder } = await import('../../../web/e2e/shared/pages.mjs');
const run = promisify(execFile);

const RUNS = Number(options.runs);
const USE_MINUTES = Number(options['use-minutes']);
const ONLY = new Set(options.only.split(','));
const buildDir = path.resolve(options['build-dir']);
const binary = path.join(buildDir, 'src/app/quorvallen-writer');
const tools = path.join(buildDir, 'bench');
const TYPED = 'and then she said that it would rain tomorrow ';
const TYPED_200 = TYPED.repeat(5).slice(0, 200);
const KEY_GAP_MS = 120;
/** How long the program is left alone before a memory figure: both figures of a session are settled ones. */
const SETTLE_MS = 20000;

// ---------------------------------------------------------------- building

function step(text) {
  console.error(`· ${text}`);
}

async function buildAll() {
  await mkdir(tools, { recursive: true });
  if (!options['skip-build']) {
    step('building the page and the release program');
    execFileSync('npm', ['run', '--silent', 'build'], { cwd: path.join(root, 'web'), stdio: 'inherit' });
    execFileSync('cmake', ['-S', root, '-B', buildDir, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release', '-DQW_TEST_AUTOMATION=ON'], {
      stdio: ['ignore', 'ignore', 'inherit'],
    });
    execFileSync('cmake', ['--build', buildDir, '-j4', '--target', 'quorvallen-writer'], { stdio: 'inherit' });
  }
  const webkit = execFileSync('pkg-config', ['--cflags', '--libs', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim().split(/\s+/);
  execFileSync('cc', ['-O2', '-o', path.join(tools, 'bare-window'), path.join(here, 'bare_window.c'), ...webkit]);
  execFileSync('cc', ['-O2', '-o', path.join(tools, 'first-paint'), path.join(here, 'first_paint.c'), '-lX11']);
  execFileSync('cc', ['-O2', '-o', path.join(tools, 'type-keys'), path.join(here, 'type_keys.c'), '-lX11', '-lXtst']);
  // The page's own work, bundled on its own for Node.
  execFileSync('npx', ['vite', 'build', '--config', 'bench/speedTasks.config.ts', '--outDir', path.join(tools, 'node')], {
    cwd: path.join(root, 'web'),
    stdio: 'inherit',
  });
}

// ---------------------------------------------------------------- figures

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor((values.length - 1) / 2)];
const p95 = (values) => sorted(values)[Math.min(values.length - 1, Math.ceil(0.95 * values.length) - 1)];
const results = [];

/** One line of the report: `ours` and `theirs` are lists of samples; `goal` the ratio to stay under. */
function report(name, unit, ours, theirs, goal) {
  const line = { name, unit, ours: { median: median(ours), p95: p95(ours), n: ours.length } };
  if (theirs) {
    line.theirs = { median: median(theirs), p95: p95(theirs), n: theirs.length };
    line.ratio = line.ours.median / line.theirs.median;
    line.ratioP95 = line.ours.p95 / line.theirs.p95;
  }
  line.goal = goal;
  results.push(line);
  const f = (v) => (Math.abs(v) >= 100 ? v.toFixed(0) : v.toFixed(1));
  let text = `${name}: median ${f(line.ours.median)} ${unit}, p95 ${f(line.ours.p95)} ${unit} (n=${ours.length})`;
  if (theirs) {
    text += `; yardstick median ${f(line.theirs.median)}, p95 ${f(line.theirs.p95)} (n=${theirs.length})`;
    text += `; ratio ${line.ratio.toFixed(2)} (p95 ${line.ratioP95.toFixed(2)})`;
    text += ` goal ≤ ${goal} → ${line.ratio <= goal ? 'MET' : 'NOT MET'}`;
  } else if (goal !== undefined) {
    text += ` goal ≤ ${goal} ${unit} → ${line.ours.median <= goal ? 'MET' : 'NOT MET'}`;
  }
  console.log(text);
}

// ---------------------------------------------------------------- the script and the homes

let scriptPath;
let scriptText;
let tasks;

/**
 * A fresh home holding its own copy of the long script as the last script, so the program opens it
 * at start (a copy each: the program saves what was typed into it).
 */
async function homeWithScript(text = scriptText) {
  const folders = await freshHome();
  const data = folders.dataPath;
  const script = path.join(folders.home, path.basename(scriptPath));
  await mkdir(data, { recursive: true });
  await writeFile(script, text);
  await writeFile(path.join(data, 'recent-files.json'), JSON.stringify({ paths: [script] }));
  await writeFile(path.join(data, 'last-script.json'), JSON.stringify({ path: script }));
  return folders;
}

async function processTree(pid) {
  return [pid, ...(await descendants(pid, 'WebKit'))];
}

async function pssMb(pids) {
  let kb = 0;
  for (const pid of pids) {
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
    kb += Number(rollup.match(/^Pss:\s+(\d+)/m)?.[1] ?? 0);
  }
  return kb / 1024;
}

async function cpuTicks(pids) {
  let ticks = 0;
  for (const pid of pids) {
    const stat = await readFile(`/proc/${pid}/stat`, 'utf8').catch(() => '');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    ticks += Number(fields[11] ?? 0) + Number(fields[12] ?? 0);
  }
  return ticks;
}

async function stopPid(pid) {
  try {
    process.kill(pid, 'SIGKILL');
  } catch {
    // Already gone.
  }
  await sleep(300);
}

// ---------------------------------------------------------------- b, c: start-up and memory

/** Where the program's editor shows the script's text in a 1280×860 window (below menus and tabs). */
const PROGRAM_TEXT_BOX = '500,180,550,240';
const BARE_TEXT_BOX = '0,0,400,100';

async function startOnce(command, box, folders) {
  const { stdout } = await run(path.join(tools, 'first-paint'), [box, ...command], {
    env: { ...process.env, ...folders.env },
    timeout: 40000,
  });
  const [ms, pidText] = stdout.trim().split(' ');
  const pid = Number(pidText);
  if (ms === 'timeout') {
    await stopPid(pid);
    throw new Error(`${command[0]}: no text painted within 30 s`);
  }
  const painted = Date.now();
  // Idle: the first half second after the paint in which the whole program uses under 5% of a core.
  let idleAfterMs = null;
  let before = await cpuTicks(await processTree(pid));
  let at = Date.now();
  while (Date.now() - painted < 8000) {
    await sleep(500);
    const pids = await processTree(pid);
    const now = await cpuTicks(pids);
    const share = ((now - before) * 10) / (Date.now() - at);
    if (share < 0.05 && idleAfterMs === null) idleAfterMs = at - painted;
    if (idleAfterMs !== null && Date.now() - painted > 2500) break;
    before = now;
    at = Date.now();
  }
  const pss = await pssMb(await processTree(pid));
  await stopPid(pid);
  await rm(folders.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  return { paintMs: Number(ms), idleAfterMs: idleAfterMs ?? 8000, pssMb: pss };
}

async function startupRounds() {
  const program = [];
  const bare = [];
  for (let i = 0; i < RUNS; i++) {
    step(`start-up and memory, round ${i + 1}/${RUNS}`);
    bare.push(await startOnce([path.join(tools, 'bare-window')], BARE_TEXT_BOX, await freshHome()));
    program.push(await startOnce([binary], PROGRAM_TEXT_BOX, await homeWithScript()));
  }
  if (ONLY.has('b')) {
    report('b start → first paint of the text', 'ms', program.map((r) => r.paintMs), bare.map((r) => r.paintMs), 1.3);
    report('b idle (<5% CPU) after first paint', 'ms', program.map((r) => r.idleAfterMs), undefined, 2000);
  }
  if (ONLY.has('c')) {
    report('c memory (PSS) with the script open', 'MB', program.map((r) => r.pssMb), bare.map((r) => r.pssMb), 1.3);
  }
}

// ---------------------------------------------------------------- a, d: typing and the read view

// Records, for every key pressed, the time from the key's event to just after the next frame.
const RECORD_KEYS = `
  window.__qwKeys = [];
  if (!window.__qwKeysListening) {
    window.__qwKeysListening = true;
    document.addEventListener('keydown', (event) => {
      const now = performance.now();
      const start = event.timeStamp > now - 1000 && event.timeStamp <= now ? event.timeStamp : now;
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => window.__qwKeys.push(performance.now() - start);
        channel.port2.postMessage(null);
      });
    }, true);
  }
  return true;`;

// Puts the cursor at the end of a dialogue line in the middle of the script, in view, focused.
const CURSOR_MID_SCRIPT = `
  const view = document.querySelector('.cm-content').cmTile.root.view;
  const { doc } = view.state;
  let number = Math.floor(doc.lines / 2);
  while (!/^You said/.test(doc.line(number).text)) number++;
  view.dispatch({ selection: { anchor: doc.line(number).to }, scrollIntoView: true });
  view.focus();
  return doc.length;`;

async function typeAndRead(program) {
  await program.execute(RECORD_KEYS);
  await program.execute(CURSOR_MID_SCRIPT);
  await sleep(500);
  await run(path.join(tools, 'type-keys'), [String(program.pid), String(KEY_GAP_MS), TYPED_200], { timeout: 120000 });
  await waitFor(async () => (await program.execute('return window.__qwKeys.length')) >= TYPED_200.length, {
    timeoutMs: 120000,
    intervalMs: 500,
    what: 'every key press to be painted',
  });
  return program.execute('return window.__qwKeys');
}

async function startProgram(text = scriptText) {
  const folders = await homeWithScript(text);
  const answers = path.join(folders.home, 'dialog-answers');
  await writeFile(answers, '');
  const program = await Program.start({ binary, folders, env: { QW_TEST_DIALOG_ANSWERS: answers }, startTimeoutMs: 60000 });
  program.answerDialogs = (...lines) => writeFile(answers, lines.map((line) => `${line}\n`).join(''), { flag: 'a' });
  await waitFor(
    () =>
      program.execute(
        `const content = document.querySelector('.writer-pane .cm-content');
         return !!content && content.cmTile.root.view.state.doc.length === arguments[0] &&
           document.querySelectorAll('nav[aria-label=Scenes] .writer-scenes__scene').length > 100;`,
        [text.length],
      ),
    { timeoutMs: 60000, what: 'the long script in the editor and its scene list' },
  );
  return program;
}

async function clickByText(program, selector, text) {
  await waitFor(
    () =>
      program.execute(
        `const [selector, text] = arguments;
         const found = [...document.querySelectorAll(selector)].find((e) =>
           e.textContent.trim() === text || e.getAttribute('aria-label') === text ||
           e.querySelector('.writer-menu__label')?.textContent === text);
         if (!found) return false;
         found.click();
         return true;`,
        [selector, text],
      ),
    { what: `${text} to click` },
  );
}

// Jumps to a scene from the scene list while reading, and answers the milliseconds until its heading
// is at the top of the read view with its page in the DOM, measured just after the next frame.
const JUMP = `
  const [index, line, done] = arguments;
  const rows = document.querySelectorAll('nav[aria-label=Scenes] .writer-scenes__scene');
  const body = document.querySelector('.writer-read__body');
  const start = performance.now();
  rows[index].click();
  const check = () => {
    const heading = body.querySelector('.writer-read__run[data-line="' + (line - 1) + '"]');
    const box = body.getBoundingClientRect();
    const top = heading ? heading.getBoundingClientRect().top - box.top : Infinity;
    const sheet = heading?.closest('.writer-read__sheet');
    if (heading && top >= 0 && top <= 0.15 * box.height && sheet && sheet.childElementCount > 0) {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done(performance.now() - start);
      channel.port2.postMessage(null);
    } else if (performance.now() - start > 3000) {
      done(3000);
    } else {
      requestAnimationFrame(check);
    }
  };
  requestAnimationFrame(check);`;

async function readViewJumps(program) {
  await clickByText(program, '.writer-pane__tab', 'Read');
  await waitFor(() => program.execute(`return document.querySelectorAll('.writer-read__sheet').length > 100`), {
    timeoutMs: 30000,
    what: 'the read view',
  });
  const lines = tasks.sceneLines(scriptText);
  const times = [];
  for (const share of [0.9, 0.1, 0.6, 0.3, 0.75, 0.05, 0.5]) {
    await sleep(300);
    const index = Math.floor(share * (lines.length - 1));
    times.push(await program.executeAsync(JUMP, [index, lines[index]], 10000));
  }
  await clickByText(program, '.writer-pane__tab', 'Write');
  return times;
}

async function spellingOn(program) {
  await clickByText(program, '[role=menubar] [role=menuitem]', 'View');
  await clickByText(program, '[role=menu] [role=menuitemradio], [role=menu] [role=menuitem]', 'Check spelling');
  await waitFor(() => program.execute(`return /misspelling/.test(document.querySelector('.writer-status__spelling')?.textContent ?? '')`), {
    timeoutMs: 60000,
    what: 'the spelling check to be ready',
  });
}

async function typingRounds() {
  step('building the plain editor page');
  const pages = await buildPages(path.join(root, 'web/e2e/editor/vite.config.ts'), 'qw-speed-pages');
  const server = await servePages(pages);
  const bareTimes = [];
  const programTimes = [];
  const spellingTimes = [];
  const jumps = [];
  try {
    for (let i = 0; i < RUNS; i++) {
      step(`typing and the read view, round ${i + 1}/${RUNS}`);
      const bare = await Program.start({
        binary: path.join(tools, 'bare-window'),
        args: [`${server.origin}/e2e/editor/plain.html`],
        pidFrom: path.join(tools, 'bare-window'),
        ready: `document.readyState === 'complete' && !!document.querySelector('.cm-content')`,
      });
      try {
        bareTimes.push(...(await typeAndRead(bare)));
      } finally {
        await bare.stop();
      }
      const program = await startProgram();
      try {
        programTimes.push(...(await typeAndRead(program)));
        if (ONLY.has('d')) jumps.push(...(await readViewJumps(program)));
        await spellingOn(program);
        spellingTimes.push(...(await typeAndRead(program)));
      } finally {
        await program.stop();
      }
    }
  } finally {
    await server.close();
    await removeFolder(pages);
  }
  report('a keystroke → next frame', 'ms', programTimes, bareTimes, 1.5);
  report('a keystroke → next frame, spelling on', 'ms', spellingTimes, bareTimes, 1.7);
  if (ONLY.has('d')) report('d read view jump → heading at top, drawn', 'ms', jumps, undefined, 100);
}

// ---------------------------------------------------------------- c: memory over a session of use

async function useSession() {
  step(`memory over ${USE_MINUTES} min of use`);
  const program = await startProgram();
  const exportFolder = await mkdtemp(path.join(tmpdir(), 'qw-speed-export-'));
  try {
    // Both figures are of the program settled: its web process still gives back memory for about
    // 20 s after the script opens or the last step of use (the engine collects and returns freed
    // pages on timers), so a reading taken sooner is several MB too high.
    await sleep(SETTLE_MS);
    const first = await pssMb(await processTree(program.pid));
    const end = Date.now() + USE_MINUTES * 60000;
    let loop = 0;
    while (Date.now() < end) {
      loop += 1;
      await program.execute(CURSOR_MID_SCRIPT);
      await run(path.join(tools, 'type-keys'), [String(program.pid), '80', TYPED], { timeout: 60000 });
      for (const mode of ['Read', 'Cast', 'Locations', 'Write']) {
        await clickByText(program, '.writer-pane__tab', mode);
        await sleep(700);
      }
      if (loop % 3 === 1) {
        const target = path.join(exportFolder, `export-${loop}.pdf`);
        await program.answerDialogs(`accept ${target}`);
        await clickByText(program, '[role=menubar] [role=menuitem]', 'File');
        await clickByText(program, '[role=menu] [role=menuitem]', 'Export');
        await clickByText(program, '[role=menu] [role=menuitem]', 'PDF');
        await waitFor(() => existsSync(target), { timeoutMs: 60000, what: 'the exported PDF' });
      }
    }
    await sleep(SETTLE_MS);
    const last = await pssMb(await processTree(program.pid));
    console.log(
      `c memory over ${USE_MINUTES} min of use (${loop} rounds of typing, four modes, an export every third): ` +
        `${first.toFixed(0)} MB → ${last.toFixed(0)} MB, growth ${(((last - first) / first) * 100).toFixed(1)}% ` +
        `goal < 20% → ${(last - first) / first < 0.2 ? 'MET' : 'NOT MET'}`,
    );
  } finally {
    await program.stop();
    await rm(exportFolder, { recursive: true, force: true });
  }
}

// ---------------------------------------------------------------- g: PDF export in the window

// Clicks the PDF item of the open Export menu and answers the milliseconds until the page hands the
// file's bytes to the native save (its request leaves the page).
const EXPORT_CLICK = `
  const done = arguments[arguments.length - 1];
  const item = [...document.querySelectorAll('[role=menu] [role=menuitem]')].find((e) =>
    e.textContent.trim() === 'PDF' || e.querySelector('.writer-menu__label')?.textContent === 'PDF');
  if (!item) return done(-1);
  const send = window.fetch;
  let start = 0;
  window.fetch = function (input, init) {
    if (String(input instanceof Request ? input.url : input).includes('save_export')) {
      window.fetch = send;
      done(performance.now() - start);
    }
    return send.apply(this, arguments);
  };
  start = performance.now();
  item.click();`;

/** A script of about `pages` pages: copies of the long script, the last one cut short. */
function scriptOfPages(pages) {
  const once = scriptText;
  const perCopy = tasks.pageCount(once);
  const whole = Math.floor(pages / perCopy);
  const lines = once.split('\n');
  const rest = lines.slice(0, Math.round((lines.length * (pages - whole * perCopy)) / perCopy)).join('\n');
  return [...Array(whole).fill(once), rest].filter((part) => part !== '').join('\n\n');
}

async function exportInWindow(text, rounds) {
  const program = await startProgram(text);
  const folder = await mkdtemp(path.join(tmpdir(), 'qw-speed-export-'));
  const times = [];
  try {
    // Past the page's start, when the PDF writer is fetched once the page is idle.
    await sleep(8000);
    for (let round = 0; round < rounds; round++) {
      const target = path.join(folder, `export-${round}.pdf`);
      await program.answerDialogs(`accept ${target}`);
      await clickByText(program, '[role=menubar] [role=menuitem]', 'File');
      await clickByText(program, '[role=menu] [role=menuitem]', 'Export');
      const ms = await program.executeAsync(EXPORT_CLICK, [], 120000);
      if (ms < 0) throw new Error('no PDF item in the Export menu');
      times.push(ms);
      await waitFor(() => existsSync(target), { timeoutMs: 60000, what: 'the exported PDF' });
      await sleep(1000);
    }
  } finally {
    await program.stop();
    await rm(folder, { recursive: true, force: true });
  }
  return times;
}

async function windowExportRounds() {
  const long = scriptOfPages(500);
  console.log(`g the longer script: ${tasks.pageCount(long)} pages, ${long.length} characters`);
  for (const [label, text, goal] of [['120-page', scriptText, 1000], ['500-page', long, 3000]]) {
    const first = [];
    const later = [];
    for (let i = 0; i < Math.max(1, Math.ceil(RUNS / 3)); i++) {
      step(`PDF export in the window, ${label} script, start ${i + 1}`);
      const [one, ...rest] = await exportInWindow(text, 4);
      first.push(one);
      later.push(...rest);
    }
    report(`g PDF export in the window, ${label} script, click → bytes to the native save`, 'ms', [...first, ...later], undefined, goal);
    report(`g   of which the first export after start`, 'ms', first, undefined, goal);
  }
}

// ---------------------------------------------------------------- e, f: under Node

function parseRounds() {
  const once = scriptText;
  const fourTimes = [once, once, once, once].join('\n\n');
  for (const [label, text] of [['1×', once], ['4×', fourTimes]]) {
    const ours = [];
    const library = [];
    for (let i = 0; i < 3; i++) tasks.parseOnce(text, i % 2 === 0);
    for (let i = 0; i < (label === '1×' ? Math.max(RUNS, 15) : RUNS); i++) {
      const t = tasks.parseOnce(text, i % 2 === 0);
      ours.push(t.ours);
      library.push(t.library);
    }
    report(`e parse ${label} against the library's own parse`, 'ms', ours, library, 0.5);
    if (label === '1×') parseRounds.once = median(ours);
    else console.log(`e parse 4×/1× time: ${(median(ours) / parseRounds.once).toFixed(2)} (linear: about 4)`);
  }
  // The one-length text fits the processor's caches and the longer ones do not, so the step from
  // four to eight times the length shows how the work grows once both are past them.
  const ourMedian = (text) => {
    for (let i = 0; i < 2; i++) tasks.parseOursOnce(text);
    return median(Array.from({ length: RUNS }, () => tasks.parseOursOnce(text)));
  };
  const four = ourMedian([once, once, once, once].join('\n\n'));
  const eight = ourMedian(Array(8).fill(once).join('\n\n'));
  console.log(`e parse 4× ${four.toFixed(0)} ms, 8× ${eight.toFixed(0)} ms: 8×/4× time ${(eight / four).toFixed(2)} (linear: about 2)`);
}

async function ensurePeer() {
  const peer = path.join(here, 'peer');
  const bin = path.join(peer, 'node_modules/.bin/afterwriting');
  if (!existsSync(bin)) {
    step('installing the peer tool into tests/e2e/bench/peer');
    execFileSync('npm', ['install', '--no-audit', '--no-fund', '--ignore-scripts'], { cwd: peer, stdio: 'inherit' });
  }
  return bin;
}

async function exportRounds() {
  const peer = await ensurePeer();
  const folder = await mkdtemp(path.join(tmpdir(), 'qw-speed-pdf-'));
  const runner = path.join(folder, 'export.mjs');
  await writeFile(
    runner,
    `const tasks = await import(${JSON.stringify(path.join(tools, 'node/speedTasks.mjs'))});
     await tasks.exportPdf(${JSON.stringify(path.join(root, 'web/fonts/courier-prime'))}, process.argv[2], process.argv[3]);`,
  );
  const ours = [];
  const theirs = [];
  const wholeRun = async (command, args) => {
    const start = performance.now();
    await run(command, args, { timeout: 120000 });
    return performance.now() - start;
  };
  try {
    for (let i = 0; i < RUNS; i++) {
      step(`PDF export, round ${i + 1}/${RUNS}`);
      theirs.push(await wholeRun(peer, ['--source', scriptPath, '--pdf', path.join(folder, 'peer.pdf'), '--overwrite']));
      ours.push(await wholeRun(process.execPath, [runner, scriptPath, path.join(folder, 'ours.pdf')]));
    }
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
  report('f PDF export, whole run under Node', 'ms', ours, theirs, 0.5);
}

// ---------------------------------------------------------------- the run

await buildAll();
tasks = await import(path.join(tools, 'node/speedTasks.mjs'));
const scriptFolder = await mkdtemp(path.join(tmpdir(), 'qw-speed-script-'));
scriptPath = path.join(scriptFolder, 'The Long Night.fountain');
scriptText = tasks.longScript();
await writeFile(scriptPath, scriptText);
const load = (await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ');
console.log(
  `The long script: ${tasks.pageCount(scriptText)} pages, ${scriptText.length} characters; ${RUNS} runs of each, ` +
    `alternating; release build with the automation option; load average ${load} on ${(await import('node:os')).cpus().length} cores`,
);
try {
  if (ONLY.has('e')) parseRounds();
  if (ONLY.has('f')) await exportRounds();
  if (ONLY.has('g')) await windowExportRounds();
  if (ONLY.has('b') || ONLY.has('c')) await startupRounds();
  if (ONLY.has('a') || ONLY.has('d')) await typingRounds();
  if (ONLY.has('c') && USE_MINUTES > 0) await useSession();
} finally {
  await rm(scriptFolder, { recursive: true, force: true });
}
