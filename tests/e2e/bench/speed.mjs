// Speed of the program a writer runs, side by side with yardsticks, every figure with its goal:
//   node tests/e2e/bench/speed.mjs [--runs 7] [--use-minutes 30] [--keys 200] [--autosaves 3] [--skip-build] [--trace [--import-perf]] [--only a,b,c,d,e,f,g,h]
// Builds the release program (with the automation option on, so WebKitWebDriver can place the
// cursor and read the page; the first paint runs without it), then, under Xvfb at 1280×860,
// alternates the program and its yardsticks `runs` times each and prints every figure's median,
// 95th percentile, its ratio (to the yardstick, or to the goal where the goal is a value) and
// whether the goal is met, and at the end all of them together in one table:
//   a  typing: each real key press, from the moment it is sent to the X server until the window's
//      pixels change in the editor (X DAMAGE), against a plain editor of the same library holding
//      the same text in a bare window painted the same way; with spelling off and on, on the
//      generated long script and on the real scripts beside the project put end to end, each at 1×
//      and 4× the length
//   b  start → first paint of the script's text (it being the last script) against a bare window
//      showing a tiny page, without automation; start → the page whole (the text, the scene list
//      and the status bar's figures) and then idle (under 5% of one core); the longest time between
//      two of the page's frames while it opens
//   c  memory (PSS of the program with its web and network processes): without automation, spelling
//      off, against the bare window; with the script typed into, spelling off and on, against the
//      bare window driven the same way; growth over `use-minutes` of scripted use with spelling on
//      (typing, modes, exports; the goal is for 30 minutes and is not judged on a shorter session)
//   s  the session of use alone: figure c's growth over `use-minutes`, without c's other figures
//   d  read view: a jump from the scene list until that scene's heading is at the top, drawn
//   e  parsing under Node against the tokeniser library's own parse, at 1× and 4× the length
//   f  PDF export under Node (a whole run) against a peer command-line tool's whole run, the peer
//      installed on demand into ./peer only
//   g  PDF export in the window: the click on File ▸ Export ▸ PDF until the file's bytes are handed
//      to the native save, for the long script (120 pages) and one of about 500 pages
//   h  the largest script the file commands accept (just under 16 MiB): start until its text is in
//      the editor and the page paints again, the longest time between frames meanwhile, typing as
//      in a (each round from an idle page, after the parse the keys before it started has ended),
//      the longest time between frames from a key until its autosave is written and shown,
//      and the memory of the page's process
//   i  the longest time between two of the page's frames (while it lasts the window cannot paint)
//      from a writer's action on the long script until the window has settled: the first switch to
//      Read with the cursor at the top and at 60%, Read → Write and back, the other views and lists,
//      scene jumps while reading, exports, spelling on and off, find and replace all, imports of
//      PDF, Word and Final Draft files of the long script (from the chosen file until the imported
//      script is whole), of the real scripts' PDF and Final Draft files (shown, not judged), and of
//      a 16 MiB Final Draft file, a large Word file and 16 MiB Fountain and text files (longest gap
//      ≤ 100 ms, text editable within 10 s); the same window left idle as long is the yardstick of
//      what the busy machine alone costs. --i-parts actions,conflict,imports picks among them
//      (largest: of the imports only the largest files)
import { execFile, execFileSync } from 'node:child_process';
import { mkdir, mkdtemp, open, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs, promisify } from 'node:util';
import { runUnderXvfb } from './underXvfb.mjs';

const here = import.meta.dirname;
const root = path.resolve(here, '../../..');
const { values: options } = parseArgs({
  options: {
    runs: { type: 'string', default: '7' },
    'use-minutes': { type: 'string', default: '30' },
    // The session of use with spelling off too, to tell the checker's share of any growth from the rest.
    'session-spelling': { type: 'string', default: 'on' },
    keys: { type: 'string', default: '200' },
    // Autosaves of the largest script timed in each of figure h's rounds.
    autosaves: { type: 'string', default: '3' },
    'skip-build': { type: 'boolean', default: false },
    // Prints each main-thread stretch over 50 ms of the 16 MiB script's figures, with the page's marks;
    // the script is then neither typed into nor measured for memory.
    trace: { type: 'boolean', default: false },
    // With --trace, samples the page's process with perf through each of figure i's largest imports and
    // prints where its main thread's time went (compiled code named through JSC_useJITDump).
    'import-perf': { type: 'boolean', default: false },
    only: { type: 'string', default: 'a,b,c,d,e,f,g,h,i' },
    // Which parts of figure i to run: the writer's actions, the sync conflict, the imports ('largest':
    // only the largest files).
    'i-parts': { type: 'string', default: 'actions,conflict,imports' },
    'build-dir': { type: 'string', default: path.join(root, 'build/release') },
    // The real scripts kept beside the checkout (beside a worktree's folder of worktrees too).
    'real-scripts': {
      type: 'string',
      default: ['../shared/real-scripts', '../../shared/real-scripts'].map((p) => path.resolve(root, p)).find(existsSync),
    },
  },
});

// Everything in the window runs under its own X server of the asked size.
runUnderXvfb();

const { KEY, Program, descendants, freshHome, setLastScript, stopWithPage, waitFor } = await import('../driver.mjs');
const { idleFrom, procStat, processTree } = await import('./processIdle.mjs');
const {
  CURSOR_MID_SCRIPT,
  clickByText,
  dialogShown,
  headerSays,
  inPage,
  openSearchPanel,
  putScriptOnService,
  setSearchQuery,
  scriptOfBytes: scriptOfBytesFrom,
  FRAMES_FROM_NOW,
  LONGEST_FRAME_GAP,
  SETTLE_AFTER_MS,
  CLICK_SCENE_ROW,
  MENU_ITEM,
  READ_SHOWN,
  clickIn: click,
  cursorAt,
  openMenu,
  showSceneRow,
  timeAction,
  WHOLE,
} = await import('./pageActions.mjs');
const { engineCollections } = await import('./engineLog.mjs');
const { buildPages, servePages, removeFolder } = await import('../../../web/e2e/shared/pages.mjs');
const run = promisify(execFile);

const RUNS = Number(options.runs);
const USE_MINUTES = Number(options['use-minutes']);
const SESSION_SPELLING = options['session-spelling'] !== 'off';
/** The session length the growth goal is set for. */
const GOAL_MINUTES = 30;
const ONLY = new Set(options.only.split(','));
const I_PARTS = new Set(options['i-parts'].split(','));
const buildDir = path.resolve(options['build-dir']);
const binary = path.join(buildDir, 'src/app/quorvallen-writer');
const tools = path.join(buildDir, 'bench');
const TYPED = 'and then she said that it would rain tomorrow ';
const TYPED_KEYS = TYPED.repeat(Math.ceil(Number(options.keys) / TYPED.length)).slice(0, Number(options.keys));
const KEY_GAP_MS = 120;
/** How long the program is left alone before a memory figure: both figures of a session are settled ones. */
const SETTLE_MS = 20000;
/** The largest script the file commands accept is 16 MiB; the benchmark's stays just under it. */
const LARGEST_BYTES = 16 * 1024 * 1024 - 4096;
/** Longer than the pause in typing after which the page parses the script again. */
const PARSE_PAUSE_MS = 2500;
/** How long the largest script may take to open before the benchmark stops waiting and says so. */
const LARGEST_CEILING_MS = 180000;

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
    execFileSync('cmake', ['--build', buildDir, '-j2', '--target', 'quorvallen-writer'], { stdio: 'inherit' });
  }
  const webkit = execFileSync('pkg-config', ['--cflags', '--libs', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim().split(/\s+/);
  execFileSync('cc', ['-O2', '-o', path.join(tools, 'bare-window'), path.join(here, 'bare_window.c'), ...webkit]);
  execFileSync('cc', ['-O2', '-o', path.join(tools, 'first-paint'), path.join(here, 'first_paint.c'), '-lX11']);
  execFileSync('cc', ['-O2', '-o', path.join(tools, 'type-keys'), path.join(here, 'type_keys.c'), '-lX11', '-lXtst', '-lXdamage']);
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
const f = (v) => (v === undefined || Number.isNaN(v) ? '–' : Math.abs(v) >= 100 ? v.toFixed(0) : v.toFixed(1));

function say(line) {
  results.push(line);
  const yard = line.yard ? `; yardstick median ${f(line.yard.median)}, p95 ${f(line.yard.p95)} (n=${line.yard.n})` : '';
  const ours = line.ours ? `median ${f(line.ours.median)} ${line.unit}, p95 ${f(line.ours.p95)} ${line.unit} (n=${line.ours.n})` : line.missing;
  const ratio = line.ratio === undefined ? '' : `; ratio ${line.ratio.toFixed(2)}${line.ratioP95 ? ` (p95 ${line.ratioP95.toFixed(2)})` : ''}`;
  console.log(`${line.name}: ${ours}${yard}${ratio} goal ${line.goalText} → ${line.verdict}`);
}

/**
 * One figure from samples. With `theirs` (the yardstick's samples) the goal is a ratio of the
 * medians to stay under; without, a value in `unit`, and the ratio shown is the figure's to its goal.
 */
function report(name, unit, ours, theirs, goal) {
  const line = { name, unit, ours: { median: median(ours), p95: p95(ours), n: ours.length } };
  if (ours.length === 0) return missing(name, 'no samples', theirs ? `≤ ${goal}× the yardstick` : `≤ ${goal} ${unit}`);
  if (theirs) {
    line.yard = { median: median(theirs), p95: p95(theirs), n: theirs.length };
    line.ratio = line.ours.median / line.yard.median;
    line.ratioP95 = line.ours.p95 / line.yard.p95;
    line.goalText = `≤ ${goal}× the yardstick`;
    line.verdict = line.ratio <= goal ? 'MET' : 'NOT MET';
  } else {
    line.ratio = line.ours.median / goal;
    line.goalText = `≤ ${f(goal)} ${unit}`;
    line.verdict = line.ours.median <= goal ? 'MET' : 'NOT MET';
  }
  say(line);
}

/** A figure shown beside the judged ones, to read them by. */
function shown(name, unit, ours, theirs) {
  if (ours.length === 0 || theirs.length === 0) return;
  const line = { name, unit, ours: { median: median(ours), p95: p95(ours), n: ours.length } };
  line.yard = { median: median(theirs), p95: p95(theirs), n: theirs.length };
  line.ratio = line.ours.median / line.yard.median;
  line.ratioP95 = line.ours.p95 / line.yard.p95;
  line.goalText = '';
  line.verdict = 'shown, not judged';
  say(line);
}

/** A figure without a goal or a yardstick, shown to read the others by. */
function shownAlone(name, unit, ours) {
  if (ours.length === 0) return;
  say({ name, unit, ours: { median: median(ours), p95: p95(ours), n: ours.length }, goalText: '', verdict: 'shown, not judged' });
}

/** A figure that could not be taken, and why: it counts as not met. */
function missing(name, why, goalText) {
  say({ name, missing: `not measured (${why})`, goalText, verdict: 'NOT MET' });
}

/** Prints every figure of the run together, one line each, in the order they were taken. */
function printTable() {
  const rows = results.map((line) => [
    line.name,
    line.ours ? `${f(line.ours.median)} ${line.unit}` : line.missing,
    line.ours ? `${f(line.ours.p95)} ${line.unit}` : '',
    line.yard ? `${f(line.yard.median)} / ${f(line.yard.p95)}` : '',
    line.ratio === undefined ? '' : line.ratio.toFixed(2),
    line.goalText,
    line.verdict,
  ]);
  const head = ['figure', 'median', 'p95', 'yardstick median / p95', 'ratio', 'goal', ''];
  const widths = head.map((_, i) => Math.max(...[head, ...rows].map((row) => row[i].length)));
  console.log('\nAll figures of this run (ratio: to the yardstick, or to the goal where the goal is a value):');
  for (const row of [head, ...rows]) console.log(row.map((cell, i) => cell.padEnd(widths[i])).join('  ').trimEnd());
}

// ---------------------------------------------------------------- the scripts and the homes

let scriptPath;
let scriptText;
let tasks;

/** The real scripts beside the project, put end to end, with their line ends made plain. */
async function realScripts() {
  const folder = options['real-scripts'];
  const names = (await readdir(folder)).filter((name) => name.endsWith('.fountain')).sort();
  const texts = await Promise.all(names.map((name) => readFile(path.join(folder, name), 'utf8')));
  return { count: names.length, text: texts.map((text) => text.replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n').trimEnd()).join('\n\n') + '\n' };
}

const times = (text, count) => Array(count).fill(text.trimEnd()).join('\n\n') + '\n';

const scriptOfBytes = (bytes) => scriptOfBytesFrom(tasks.longScript, bytes);

/** What the page shows once it has the whole script: so many scenes and pages. */
function wholeFigures(text) {
  return { length: text.length, scenes: tasks.sceneLines(text).length, pages: tasks.pageCount(text) };
}

/**
 * A fresh home holding its own copy of the script as the last script, so the program opens it
 * at start (a copy each: the program saves what was typed into it).
 */
async function homeWithScript(text = scriptText) {
  const folders = await freshHome();
  await setLastScript(folders, text, path.basename(scriptPath));
  return folders;
}


/** The sum of the given fields of the processes' memory rollups, in MB. */
async function rollupMb(pids, fields) {
  let kb = 0;
  for (const pid of pids) {
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
    for (const field of fields) kb += Number(rollup.match(new RegExp(`^${field}:\\s+(\\d+)`, 'm'))?.[1] ?? 0);
  }
  return kb / 1024;
}

const pssMb = (pids) => rollupMb(pids, ['Pss']);

/**
 * Pages no other process maps. Unlike the proportional share, this does not move when other
 * programs using the same libraries start or stop beside the one measured.
 */
const privateMb = (pids) => rollupMb(pids, ['Private_Clean', 'Private_Dirty']);

/**
 * Memory the processes made for themselves (heaps, compiled code, stacks), without any page read
 * from a library file: whether a window maps the software renderer's large libraries differs from
 * one start to the next, in the program and the bare window alike, and moves the other figures by
 * tens of MB.
 */
const anonymousMb = (pids) => rollupMb(pids, ['Anonymous']);

/**
 * The processes' memory as if nothing else ran on the machine: each page they map counts once,
 * however many of them map it. The proportional share divides a library's pages among every
 * process on the machine that maps them, so the same window reads tens of MB less while other
 * programs built on the same libraries run beside it. Pages are told apart by their frame numbers,
 * which only a privileged reader sees: without them, nothing.
 */
async function aloneMb(pids) {
  const frames = new Set();
  const CHUNK_PAGES = 1 << 20;
  for (const pid of pids) {
    const smaps = await readFile(`/proc/${pid}/smaps`, 'utf8').catch(() => '');
    const ranges = [];
    let range = null;
    for (const line of smaps.split('\n')) {
      const head = line.match(/^([0-9a-f]+)-([0-9a-f]+) /);
      if (head) {
        range = { from: parseInt(head[1], 16) / 4096, to: parseInt(head[2], 16) / 4096 };
        ranges.push(range);
      } else if (range && /^Rss:\s+0 kB/.test(line)) {
        range.empty = true;
      }
    }
    const map = await open(`/proc/${pid}/pagemap`, 'r').catch(() => null);
    if (!map) continue;
    try {
      for (const { from, to, empty } of ranges) {
        if (empty) continue;
        for (let at = from; at < to; at += CHUNK_PAGES) {
          const count = Math.min(CHUNK_PAGES, to - at);
          const buffer = Buffer.alloc(count * 8);
          const { bytesRead } = await map.read(buffer, 0, buffer.length, at * 8);
          for (let i = 0; i + 8 <= bytesRead; i += 8) {
            const entry = buffer.readBigUInt64LE(i);
            const frame = entry & ((1n << 55n) - 1n);
            if (entry >> 63n && frame !== 0n) frames.add(frame);
          }
        }
      }
    } finally {
      await map.close();
    }
  }
  return frames.size === 0 ? undefined : (frames.size * 4) / 1024;
}

/** When the process started, on the clock of Date.now() (to 10 ms). */
async function startedAt(pid) {
  const startTicks = Number(procStat(await readFile(`/proc/${pid}/stat`, 'utf8'))[19]);
  const uptime = Number((await readFile('/proc/uptime', 'utf8')).split(' ')[0]);
  return Date.now() - (uptime - startTicks / 100) * 1000;
}

async function stopPid(pid) {
  try {
    process.kill(pid, 'SIGKILL');
  } catch {
    // Already gone.
  }
  await sleep(300);
}

/** Runs one pass of measuring; a failure is said and the run goes on without its samples. */
async function attempt(what, work) {
  try {
    await work();
  } catch (error) {
    step(`  ${what} failed, its samples left out: ${error.message.split('\n')[0]}`);
  }
}

// ---------------------------------------------------------------- b, c: start-up and memory without automation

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
  // Memory once the program has settled after opening, as in the session figures.
  await idleFrom(pid, 8000);
  await sleep(SETTLE_MS / 4);
  const tree = await processTree(pid);
  const pss = await pssMb(tree);
  const alone = await aloneMb(tree);
  await stopPid(pid);
  await rm(folders.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  return { paintMs: Number(ms), pssMb: pss, aloneMb: alone };
}

const bareFirstPaint = [];

async function startupRounds() {
  const program = [];
  for (let i = 0; i < RUNS; i++) {
    step(`first paint and memory without automation, round ${i + 1}/${RUNS}`);
    bareFirstPaint.push(await startOnce([path.join(tools, 'bare-window')], BARE_TEXT_BOX, await freshHome()));
    program.push(await startOnce([binary], PROGRAM_TEXT_BOX, await homeWithScript()));
  }
  if (ONLY.has('b')) {
    report('b start → first paint of the text', 'ms', program.map((r) => r.paintMs), bareFirstPaint.map((r) => r.paintMs), 1.3);
  }
  if (ONLY.has('c')) {
    report('c memory, script open, spelling off, no automation', 'MB', program.map((r) => r.pssMb), bareFirstPaint.map((r) => r.pssMb), 1.3);
    const alone = (rounds) => rounds.map((r) => r.aloneMb).filter((mb) => mb !== undefined);
    shown('c the same, as if alone on the machine (each page once, however many processes map it)', 'MB', alone(program), alone(bareFirstPaint));
  }
}

// ---------------------------------------------------------------- the page, driven


const PROGRAM_EDITOR = '.writer-pane .cm-content';
const PLAIN_EDITOR = '.cm-content';

/** Types the keys into the window; answers each key's milliseconds from sent to painted (a key never painted counts as 10 s). */
async function typeAndTime(program, editor, keys = TYPED_KEYS) {
  const box = await program.execute(CURSOR_MID_SCRIPT, [editor]);
  await sleep(500);
  const { stdout } = await run(path.join(tools, 'type-keys'), [String(program.pid), String(KEY_GAP_MS), keys, box], {
    timeout: keys.length * 12000,
  });
  const lines = stdout.trim().split('\n').filter(Boolean);
  const unpainted = lines.filter((line) => line === 'timeout').length;
  if (unpainted > 0) step(`  ${unpainted} of ${lines.length} keys not painted within 10 s${lines.length < keys.length ? '; the window looked frozen and typing stopped' : ''}`);
  return lines.map((line) => (line === 'timeout' ? 10000 : Number(line)));
}


/**
 * Starts the program with `text` as its last script through the driver and waits until the page
 * is whole (or, with `textOnly`, until the editor holds the text); answers the program and when
 * it started, became whole and went idle.
 */
async function startProgram(text = scriptText, { textOnly = false, ceilingMs = 120000 } = {}) {
  const folders = await homeWithScript(text);
  const answers = path.join(folders.home, 'dialog-answers');
  await writeFile(answers, '');
  // Traced, the engine logs its collections, read back against the page's stretches.
  const engineLog = [];
  const jitDumps = path.join(tmpdir(), 'qw-speed-jit');
  if (options['import-perf']) await mkdir(jitDumps, { recursive: true });
  const sampled = options['import-perf'] ? { JSC_useJITDump: '1', JSC_jitDumpDirectory: jitDumps } : {};
  const traced = options.trace ? { env: { JSC_logGC: '1', ...sampled }, onOutput: (text, at) => engineLog.push({ text, at }) } : {};
  const program = await Program.start({ binary, folders, ...traced, env: { QW_TEST_DIALOG_ANSWERS: answers, ...traced.env }, startTimeoutMs: ceilingMs });
  program.engineLog = engineLog;
  program.answerDialogs = (...lines) => writeFile(answers, lines.map((line) => `${line}\n`).join(''), { flag: 'a' });
  try {
    const started = await startedAt(program.pid);
    const figures = textOnly ? null : wholeFigures(text);
    const whole = await program.executeAsync(WHOLE, [figures, text.length], ceilingMs);
    const idle = textOnly ? undefined : await idleFrom(program.pid, 30000);
    program.opened = {
      wholeMs: whole.at - started,
      longestFrameMs: whole.longestFrameMs,
      idleMs: idle === undefined ? undefined : Math.max(idle, whole.at) - started,
    };
  } catch (error) {
    await stopWithPage(program);
    throw error;
  }
  return program;
}

async function spellingOn(program, timeoutMs = 120000) {
  await clickByText(program, '[role=menubar] [role=menuitem]', 'View', timeoutMs);
  await clickByText(program, '[role=menu] [role=menuitemradio], [role=menu] [role=menuitem]', 'Check spelling', timeoutMs);
  await waitFor(() => program.execute(`return /misspelling/.test(document.querySelector('.writer-status__spelling')?.textContent ?? '')`), {
    timeoutMs,
    what: 'the spelling check to be ready',
  });
}

/** The settled memory of a process tree, and of its page's process alone. */
async function settledMemory(pid) {
  await sleep(SETTLE_MS);
  const pages = await descendants(pid, 'WebKitWebProcess');
  const tree = await processTree(pid);
  return { totalMb: await pssMb(tree), privateMb: await privateMb(tree), anonymousMb: await anonymousMb(tree), pageMb: await pssMb(pages) };
}

// ---------------------------------------------------------------- a, b, c, d: typing, opening, memory, the read view

// Jumps to a scene from the scene list while reading, and answers the milliseconds until its heading
// is at the top of the read view with its page in the DOM, measured just after the next frame.
const JUMP = `
  const [index, line, done] = arguments;
  const row = document.querySelector('nav[aria-label=Scenes] li[data-index="' + index + '"] .writer-scenes__scene');
  const body = document.querySelector('.writer-read__body');
  const start = performance.now();
  row.click();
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
  const jumps = [];
  for (const share of [0.9, 0.1, 0.6, 0.3, 0.75, 0.05, 0.5]) {
    await sleep(300);
    const index = Math.floor(share * (lines.length - 1));
    await showSceneRow(program, index);
    jumps.push(await program.executeAsync(JUMP, [index, lines[index]], 10000));
  }
  await clickByText(program, '.writer-pane__tab', 'Write');
  return jumps;
}

/** The plain editor page in the bare window, holding `text` (served beside the page as `file`). */
async function startPlainEditor(server, pages, text, file) {
  await writeFile(path.join(pages, file), text);
  const bare = await Program.start({
    binary: path.join(tools, 'bare-window'),
    args: [`${server.origin}/e2e/editor/plain.html`],
    pidFrom: path.join(tools, 'bare-window'),
    ready: `document.readyState === 'complete' && !!document.querySelector('.cm-content')`,
  });
  try {
    const length = await bare.executeAsync(
      `const [file, done] = arguments;
       const view = document.querySelector('.cm-content').cmTile.root.view;
       fetch('/' + file).then((r) => r.text()).then((text) => {
         view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
         requestAnimationFrame(() => done(view.state.doc.length));
       }, (e) => done(String(e)));`,
      [file],
      LARGEST_CEILING_MS,
    );
    if (length !== text.length) throw new Error(`the plain editor holds ${length} characters, not ${text.length}`);
    return bare;
  } catch (error) {
    await stopWithPage(bare);
    throw error;
  }
}

/** The fixtures typed into: the generated script and the real ones, at 1× and 4×. */
function typingFixtures(real) {
  return [
    { label: 'generated 1×', text: scriptText },
    { label: 'generated 4×', text: times(scriptText, 4) },
    { label: `real scripts (${real.count}) 1×`, text: real.text },
    { label: `real scripts (${real.count}) 4×`, text: times(real.text, 4) },
  ];
}

async function typingRounds(real) {
  step('building the plain editor page');
  const pages = await buildPages(path.join(root, 'web/e2e/editor/vite.config.ts'), 'qw-speed-pages');
  const server = await servePages(pages);
  const fixtures = ONLY.has('a') ? typingFixtures(real) : typingFixtures(real).slice(0, 1);
  for (const fixture of fixtures) Object.assign(fixture, { plain: [], off: [], on: [] });
  const opened = [];
  const memory = { bare: [], off: [], on: [] };
  const anonymous = { bare: [], off: [], on: [] };
  const jumps = [];
  try {
    for (let i = 0; i < RUNS; i++) {
      if (ONLY.has('c')) {
        step(`memory of the bare window driven, round ${i + 1}/${RUNS}`);
        const bare = await Program.start({ binary: path.join(tools, 'bare-window'), pidFrom: path.join(tools, 'bare-window'), ready: `document.readyState === 'complete'` });
        try {
          const settled = await settledMemory(bare.pid);
          memory.bare.push(settled.totalMb);
          anonymous.bare.push(settled.anonymousMb);
        } finally {
          await stopWithPage(bare);
        }
      }
      for (const [index, fixture] of fixtures.entries()) {
        step(`typing, ${fixture.label}, round ${i + 1}/${RUNS}`);
        // A pass that fails is said and left out; the run goes on to the next.
        await attempt(`the plain editor, ${fixture.label}`, async () => {
          if (!ONLY.has('a')) return;
          const bare = await startPlainEditor(server, pages, fixture.text, `fixture-${index}.txt`);
          try {
            fixture.plain.push(...(await typeAndTime(bare, PLAIN_EDITOR)));
          } finally {
            await stopWithPage(bare);
          }
        });
        await attempt(`the program, ${fixture.label}`, async () => {
          const program = await startProgram(fixture.text);
          try {
            const first = index === 0;
            if (first) opened.push(program.opened);
            if (ONLY.has('a') || (first && ONLY.has('c'))) fixture.off.push(...(await typeAndTime(program, PROGRAM_EDITOR)));
            if (first && ONLY.has('c')) {
              const settled = await settledMemory(program.pid);
              memory.off.push(settled.totalMb);
              anonymous.off.push(settled.anonymousMb);
            }
            if (first && ONLY.has('d')) jumps.push(...(await readViewJumps(program)));
            if (ONLY.has('a') || (first && ONLY.has('c'))) {
              await spellingOn(program);
              fixture.on.push(...(await typeAndTime(program, PROGRAM_EDITOR)));
            }
            if (first && ONLY.has('c')) {
              const settled = await settledMemory(program.pid);
              memory.on.push(settled.totalMb);
              anonymous.on.push(settled.anonymousMb);
            }
          } finally {
            await stopWithPage(program);
          }
        });
      }
    }
  } finally {
    await server.close();
    await removeFolder(pages);
  }
  if (ONLY.has('a')) {
    for (const fixture of fixtures) {
      const size = `${fixture.label}, ${Math.round(fixture.text.length / 1024)} KiB`;
      report(`a key sent → window painted, ${size}`, 'ms', fixture.off, fixture.plain, 1.5);
      report(`a key sent → window painted, ${size}, spelling on`, 'ms', fixture.on, fixture.plain, 1.7);
    }
  }
  if (ONLY.has('b')) {
    const bareMedian = median(bareFirstPaint.map((r) => r.paintMs));
    report('b start → page whole (text, scene list, status bar)', 'ms', opened.map((o) => o.wholeMs), undefined, 1.3 * bareMedian + 2000);
    const idle = opened.filter((o) => o.idleMs !== undefined);
    if (idle.length < opened.length) step(`  ${opened.length - idle.length} of ${opened.length} starts never went idle within 30 s`);
    report('b start → page whole and idle (<5% of a core)', 'ms', [...idle.map((o) => o.idleMs), ...Array(opened.length - idle.length).fill(Infinity)], undefined, 1.3 * bareMedian + 2000);
    report('b longest time between two frames while opening', 'ms', opened.map((o) => o.longestFrameMs), undefined, 200);
  }
  if (ONLY.has('c')) {
    report('c memory, script open and typed into, spelling off', 'MB', memory.off, memory.bare, 1.3);
    report('c memory, script open and typed into, spelling on', 'MB', memory.on, memory.bare, 1.5);
    shown('c the same, spelling off, anonymous memory only (no library pages)', 'MB', anonymous.off, anonymous.bare);
    shown('c the same, spelling on, anonymous memory only (no library pages)', 'MB', anonymous.on, anonymous.bare);
  }
  if (ONLY.has('d')) report('d read view jump → heading at top, drawn', 'ms', jumps, undefined, 100);
}

// ---------------------------------------------------------------- c: memory over a session of use

async function useSession() {
  step(`memory over ${USE_MINUTES} min of use, spelling ${SESSION_SPELLING ? 'on' : 'off'}`);
  const program = await startProgram();
  const exportFolder = await mkdtemp(path.join(tmpdir(), 'qw-speed-export-'));
  try {
    if (SESSION_SPELLING) await spellingOn(program);
    // Both figures are of the program settled: its web process still gives back memory for about
    // 20 s after the script opens or the last step of use (the engine collects and returns freed
    // pages on timers), so a reading taken sooner is several MB too high.
    const first = await settledMemory(program.pid);
    const end = Date.now() + USE_MINUTES * 60000;
    let loop = 0;
    while (Date.now() < end) {
      loop += 1;
      // The course of the session, unsettled: a climb that flattens is the working set, one that keeps on is a leak.
      if (loop % 10 === 0) {
        const tree = await processTree(program.pid);
        step(
          `  round ${loop}, ${((Date.now() - end) / 60000 + USE_MINUTES).toFixed(1)} min: private ${f(await privateMb(tree))} MB, ` +
            `proportional ${f(await pssMb(tree))} MB, anonymous ${f(await anonymousMb(tree))} MB`,
        );
      }
      await typeAndTime(program, PROGRAM_EDITOR, TYPED);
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
    const last = await settledMemory(program.pid);
    // Judged on the program's private pages: its proportional share of the libraries it maps moves
    // with whatever else on the machine maps them, which is not growth. Both are shown.
    const growth = ((last.privateMb - first.privateMb) / first.privateMb) * 100;
    const shareGrowth = ((last.totalMb - first.totalMb) / first.totalMb) * 100;
    const judged = USE_MINUTES >= GOAL_MINUTES && SESSION_SPELLING;
    say({
      name: `c memory growth over ${USE_MINUTES} min of use, spelling ${SESSION_SPELLING ? 'on' : 'off'} (${loop} rounds: typing, four modes, an export every third; private ${f(first.privateMb)} → ${f(last.privateMb)} MB; proportional ${f(first.totalMb)} → ${f(last.totalMb)} MB, ${f(shareGrowth)} %)`,
      unit: '%',
      ours: { median: growth, p95: growth, n: 1 },
      ratio: growth / 20,
      goalText: `< 20% over ${GOAL_MINUTES} min`,
      verdict: judged ? (growth < 20 ? 'MET' : 'NOT MET') : `not judged (a ${USE_MINUTES}-minute session${SESSION_SPELLING ? '' : ', spelling off'})`,
    });
    // The program's own memory alone. A library's pages count as private whenever no other process
    // on the machine maps them at that moment, so the private figure moves by tens of MB as other
    // programs built on the same engine start and stop beside the session; its own memory does not.
    const ownGrowth = ((last.anonymousMb - first.anonymousMb) / first.anonymousMb) * 100;
    say({
      name: `c memory growth over ${USE_MINUTES} min of use, spelling ${SESSION_SPELLING ? 'on' : 'off'}, anonymous memory only (no library pages; ${f(first.anonymousMb)} → ${f(last.anonymousMb)} MB)`,
      unit: '%',
      ours: { median: ownGrowth, p95: ownGrowth, n: 1 },
      ratio: ownGrowth / 20,
      goalText: `< 20% over ${GOAL_MINUTES} min`,
      verdict: judged ? (ownGrowth < 20 ? 'MET' : 'NOT MET') : `not judged (a ${USE_MINUTES}-minute session${SESSION_SPELLING ? '' : ', spelling off'})`,
    });
  } finally {
    await stopWithPage(program);
    await rm(exportFolder, { recursive: true, force: true });
  }
}

// ---------------------------------------------------------------- h: the largest script

/** Autosaves timed after the typing of figure h, each after a key of its own. */
const AUTOSAVES = Number(options.autosaves);
const AUTOSAVE_SHOWN = (state) => `document.querySelector('.writer-autosave--${state}')`;
// Every frame's time, and the first frames that show the header saying "saving" and then "saved":
// the gaps from the one before the first to the second hold every task of the save itself.
const SAVE_FRAMES = `
  const saves = (window.__qwSave = { frames: [], saving: -1, saved: -1 });
  const saveFrame = () => {
    saves.frames.push(performance.now());
    const at = saves.frames.length - 1;
    if (saves.saving < 0) {
      if (${AUTOSAVE_SHOWN('saving')}) saves.saving = at;
    } else if (${AUTOSAVE_SHOWN('saved')}) saves.saved = at;
    if (saves.saved < 0) requestAnimationFrame(saveFrame);
  };
  requestAnimationFrame(saveFrame);`;
const LONGEST_SAVE_GAP = `
  const probe = window.__qwSave;
  let longest = 0;
  for (let at = Math.max(1, probe.saving); at <= probe.saved; at++) longest = Math.max(longest, probe.frames[at] - probe.frames[at - 1]);
  return probe.saving < 0 || probe.saved < 0 ? null : longest;`;

/**
 * One key typed into a script whose text is saved, then the longest time between two of the
 * page's frames until autosave has written it to the file, the header says so, and the window
 * has settled (the re-parse after the pause falls in it too), and the longest of those while the
 * save itself ran: every step of the save on the page's side (the text read and sent in pieces,
 * the answers, the saved mark) falls in that one.
 */
async function autosaveGap(program) {
  const file = path.join(program.folders.home, path.basename(scriptPath));
  await inPage(program, AUTOSAVE_SHOWN('saved'), 'the typed text saved', LARGEST_CEILING_MS);
  const before = await readFile(file).then((bytes) => bytes.length);
  const started = Date.now();
  await program.execute(
    `${FRAMES_FROM_NOW}
     ${SAVE_FRAMES}
     const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;
     view.dispatch({ changes: { from: view.state.selection.main.head, insert: 'x' }, userEvent: 'input.type' });`,
  );
  await waitFor(async () => (await readFile(file)).length !== before, { timeoutMs: LARGEST_CEILING_MS, what: 'the autosave on disk' });
  await inPage(program, AUTOSAVE_SHOWN('saved'), 'the header saying saved', LARGEST_CEILING_MS);
  await sleep(SETTLE_AFTER_MS);
  const saving = await program.execute(LONGEST_FRAME_GAP);
  const save = await program.execute(LONGEST_SAVE_GAP);
  if (save === null) throw new Error('the header never said "saving" and then "saved" in a frame');
  // The yardstick: the same window left alone as long, for what the busy machine alone costs.
  const took = Date.now() - started;
  await program.execute(FRAMES_FROM_NOW);
  await sleep(took);
  return { saving, save, idle: await program.execute(LONGEST_FRAME_GAP) };
}

// Watches the page's frames until its scene list holds more than `fewer` scenes and the status bar
// counts them, then for `settleMs` more: answers the longest time between two frames, and each
// stretch over 50 ms with the page's own timing marks that fall inside it (for --trace).
const FIGURES_ARRIVE = `
  const [fewer, settleMs, ceilingMs, done] = arguments;
  const start = performance.now();
  let last = start;
  let longest = 0;
  let arrived = null;
  let opsBefore = window.__qwDomOps ?? 0;
  const gaps = [];
  const arrivedNow = () => {
    const row = document.querySelector('nav[aria-label=Scenes] .writer-scenes__row');
    const count = Number(row?.getAttribute('aria-setsize') ?? 0);
    const status = document.querySelector('.writer-status__figures')?.textContent ?? '';
    return count > fewer && new RegExp('Scene \\\\d+/' + count + '\\\\b').test(status) ? count : null;
  };
  const frame = () => {
    const now = performance.now();
    // With --trace, the page's element insertions and removals since the frame before, counted.
    const ops = window.__qwDomOps ?? 0;
    if (now - last > 50) gaps.push([last - start, now - start, ops - opsBefore]);
    opsBefore = ops;
    longest = Math.max(longest, now - last);
    last = now;
    if (arrived === null && (arrived = arrivedNow()) !== null) arrived = { count: arrived, at: now };
    if ((arrived !== null && now - arrived.at >= settleMs) || now - start > ceilingMs) {
      const marks = performance.getEntriesByType('measure').filter((m) => m.startTime >= start && (m.duration >= 2 || m.name.startsWith('worker ') || m.name === 'task slice asked'))
        .map((m) => [m.name, Math.round(m.startTime - start), Math.round(m.duration)]);
      performance.clearMeasures();
      return done({ longest, scenes: arrived?.count ?? 0, arrivedMs: arrived ? arrived.at - start : null, gaps, marks, origin: performance.timeOrigin + start });
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

/** How long the frames are watched after the figures show: their tokens follow, and the worker ends once idle. */
const FIGURES_SETTLE_MS = 5000;

// Puts a new scene in the middle of the script as one typed insert, then leaves the keys alone.
const TYPE_SCENE = `
  const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;
  const line = view.state.doc.line(Math.floor(view.state.doc.lines / 2));
  view.dispatch({ changes: { from: line.to, insert: '\\n\\nINT. BENCH ROOM - NIGHT\\n\\n' }, userEvent: 'input.type' });`;

// With --trace: marks each message the page sends its workers and each handler of their replies
// (its kind and size), as timing marks the watch reads. Time a reply spends being read in before
// its handler runs shows as the stretch just before the handler's mark.
const MARK_WORKER_MESSAGES = `
  if (window.__qwMarkedWorkers) return true;
  window.__qwMarkedWorkers = true;
  const size = (data) => {
    let chars = 0;
    const walk = (value, depth) => {
      if (typeof value === 'string') chars += value.length;
      else if (ArrayBuffer.isView(value)) chars += value.byteLength;
      else if (value && typeof value === 'object' && depth < 4) for (const key in value) walk(value[key], depth + 1);
    };
    walk(data, 0);
    return chars;
  };
  const mark = (name, from) => performance.measure(name, { start: from, end: performance.now() });
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, ...rest) {
    const from = performance.now();
    try { return post.call(this, message, ...rest); } finally { mark('worker post ' + (message?.kind ?? '?') + ' ' + size(message), from); }
  };
  // Timers and frames over a few ms, named by the first characters of their callback, so a stretch
  // with no mark at all is the engine's own work (style, layout, paint, collections).
  const named = (fn) => String(fn).replace(/\\s+/g, ' ').slice(0, 70);
  const timed = (kind, fn) => function (...args) {
    const from = performance.now();
    try { return fn.apply(this, args); } finally { if (performance.now() - from >= 4) mark('task ' + kind + ' ' + named(fn), from); }
  };
  const setTimer = window.setTimeout;
  window.setTimeout = function (fn, ...rest) { return setTimer.call(this, typeof fn === 'function' ? timed('timer', fn) : fn, ...rest); };
  const frame = window.requestAnimationFrame;
  window.requestAnimationFrame = function (fn) { return frame.call(this, timed('frame', fn)); };
  // The UI library's scheduler asks for its next slice through a message port: each ask is marked,
  // so a stretch with no other mark that follows one is the library rendering or committing.
  const portPost = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (...args) {
    if (args[0] === null) performance.measure('task slice asked', { start: performance.now(), end: performance.now() });
    return portPost.apply(this, args);
  };
  window.__qwDomOps = 0;
  for (const method of ['insertBefore', 'appendChild', 'removeChild']) {
    const original = Node.prototype[method];
    Node.prototype[method] = function (...args) { window.__qwDomOps++; return original.apply(this, args); };
  }
  const listen = Worker.prototype.addEventListener;
  Worker.prototype.addEventListener = function (type, take, ...rest) {
    if (type !== 'message' || typeof take !== 'function') return listen.call(this, type, take, ...rest);
    return listen.call(this, type, function (event) {
      const from = performance.now();
      try { return take.call(this, event); } finally { mark('worker reply ' + (event.data?.kind ?? event.data?.type ?? '?') + ' ' + size(event.data), from); }
    }, ...rest);
  };
  const handler = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage');
  Object.defineProperty(Worker.prototype, 'onmessage', {
    configurable: true,
    get() { return handler.get.call(this); },
    set(take) {
      handler.set.call(this, take && function (event) {
        const from = performance.now();
        try { return take.call(this, event); } finally { mark('worker reply ' + (event.data?.kind ?? '?') + ' ' + size(event.data), from); }
      });
    },
  });
  return true;`;

/** Prints the stretches over 50 ms a watch saw, the page's marks and the engine's collections inside them, with --trace. */
function traceWatch(what, watched, program, logFrom) {
  if (!options.trace) return;
  step(`  ${what}: longest ${f(watched.longest)} ms, ${watched.scenes} scenes at ${f(watched.arrivedMs ?? NaN)} ms`);
  const gcs = engineCollections(program.engineLog.slice(logFrom)).map(([name, s, e]) => [name, s - watched.origin, e - watched.origin]);
  for (const [from, to, ops] of watched.gaps) {
    const near = watched.marks.filter(([, at, ms]) => at + ms >= from - 5 && at <= to + 5);
    const inside = near.filter(([name]) => name !== 'task slice asked');
    const slices = near.length - inside.length;
    const listed = inside.map(([name, at, ms]) => `${name} @${at} ${ms} ms`).join('; ') || 'no marks';
    step(`    ${f(from)}–${f(to)} ms (${f(to - from)}): ${listed}${slices > 0 ? `; UI library slices asked ×${slices}` : ''}${ops > 0 ? `; elements inserted or removed ×${ops}` : ''}`);
    for (const [name, s, e] of gcs) if (e >= from - 20 && s <= to + 20) step(`      collection logged ${f(s)}–${f(e)} ms: ${name}`);
  }
  const at = (prefix) => watched.marks.find(([name]) => name.startsWith(prefix))?.[1];
  const [sent, derived, tokens] = [at('worker post derive'), at('worker reply derived'), at('worker reply tokens')];
  const kinds = new Map();
  for (const [name] of watched.marks) kinds.set(name.split(' ').slice(0, 3).join(' '), (kinds.get(name.split(' ').slice(0, 3).join(' ')) ?? 0) + 1);
  step(`    marks: ${[...kinds].map(([name, n]) => `${name} ×${n}`).join(', ') || 'none'}`);
  if (sent !== undefined) step(`    the text's last piece sent at ${f(sent)} ms; figures back ${f(derived - sent)} ms later, tokens ${f(tokens - sent)} ms later`);
  const long = gcs.filter(([name]) => name.startsWith('Full') || Number(/pauses ([\d.]+)/.exec(name)?.[1]) >= 10);
  for (const [name, s] of long) step(`    full collection or pauses ≥ 10 ms, logged at ${f(s)} ms: ${name}`);
}

/**
 * Waits until the program is idle before the largest script is typed into: the keys before (the
 * autosaves') have the script parsed again after a pause, which takes its worker a core for tens of
 * seconds at this size, and typing with spelling on or off is timed the same way, from an idle page.
 */
async function idleBeforeTyping(program) {
  // The parse starts only after a pause in typing (2 s); the page is quiet until then.
  await sleep(PARSE_PAUSE_MS);
  if ((await idleFrom(program.pid, LARGEST_CEILING_MS)) === undefined) step('  the largest script never went idle before typing');
}

async function largestScript() {
  const text = scriptOfBytes(LARGEST_BYTES);
  console.log(`h the largest script: ${Buffer.byteLength(text)} bytes, ${text.split('\n').length} lines`);
  const name = 'h 16 MiB script';
  const goals = { open: 10000, frame: 100, memory: 1536 };
  const open = [];
  const frames = [];
  const arrive = [];
  const again = [];
  const idle = [];
  const plain = [];
  const off = [];
  const on = [];
  const pageMemory = [];
  const autosaves = [];
  const saves = [];
  const autosaveIdle = [];
  step('building the plain editor page');
  const pages = await buildPages(path.join(root, 'web/e2e/editor/vite.config.ts'), 'qw-speed-pages');
  const server = await servePages(pages);
  try {
    for (let i = 0; i < Math.max(1, Math.ceil(RUNS / 3)); i++) {
      step(`the largest script, round ${i + 1}`);
      if (!options.trace) await attempt('the plain editor, the largest script', async () => {
        const bare = await startPlainEditor(server, pages, text, 'largest.txt');
        try {
          plain.push(...(await typeAndTime(bare, PLAIN_EDITOR)));
        } finally {
          await stopWithPage(bare);
        }
      });
      let program;
      try {
        program = await startProgram(text, { textOnly: true, ceilingMs: LARGEST_CEILING_MS });
      } catch (error) {
        step(`  the largest script did not open within ${LARGEST_CEILING_MS / 1000} s: ${error.message.split('\n')[0]}`);
        open.push(Infinity);
        continue;
      }
      try {
        open.push(program.opened.wholeMs);
        frames.push(program.opened.longestFrameMs);
        await attempt('the largest script\'s figures', async () => {
          if (options.trace) await program.execute(MARK_WORKER_MESSAGES);
          let logFrom = program.engineLog.length;
          const first = await program.executeAsync(FIGURES_ARRIVE, [0, FIGURES_SETTLE_MS, LARGEST_CEILING_MS], LARGEST_CEILING_MS + 10000);
          traceWatch('text shown → figures, scene list, status bar', first, program, logFrom);
          if (first.scenes === 0) throw new Error('the scene list never came');
          arrive.push(first.longest);
          await program.execute(`${FRAMES_FROM_NOW}\nreturn true;`);
          await sleep(3000);
          idle.push(await program.execute(LONGEST_FRAME_GAP));
          logFrom = program.engineLog.length;
          await program.execute(TYPE_SCENE);
          const second = await program.executeAsync(FIGURES_ARRIVE, [first.scenes, FIGURES_SETTLE_MS, LARGEST_CEILING_MS], LARGEST_CEILING_MS + 10000);
          traceWatch('a pause after typing → the figures again', second, program, logFrom);
          if (second.scenes !== first.scenes + 1) throw new Error(`the figures after typing show ${second.scenes} scenes`);
          again.push(second.longest);
        });
        // A trace is of the figures' arrival alone.
        if (options.trace) continue;
        await idleBeforeTyping(program);
        off.push(...(await typeAndTime(program, PROGRAM_EDITOR)));
        try {
          for (let n = 0; n < AUTOSAVES; n++) {
            const { saving, save, idle } = await autosaveGap(program);
            autosaves.push(saving);
            saves.push(save);
            autosaveIdle.push(idle);
          }
        } catch (error) {
          step(`  autosave of the largest script: ${error.message.split('\n')[0]}`);
        }
        try {
          await spellingOn(program, LARGEST_CEILING_MS);
          await idleBeforeTyping(program);
          on.push(...(await typeAndTime(program, PROGRAM_EDITOR)));
        } catch (error) {
          step(`  spelling on the largest script: ${error.message.split('\n')[0]}`);
        }
        pageMemory.push((await settledMemory(program.pid)).pageMb);
      } catch (error) {
        step(`  the largest script: ${error.message.split('\n')[0]}`);
      } finally {
        await stopWithPage(program);
      }
    }
  } finally {
    await server.close();
    await removeFolder(pages);
  }
  report(`${name}: start → text in the editor, page painting`, 'ms', open, undefined, goals.open);
  report(`${name}: longest time between two frames while opening`, 'ms', frames, undefined, goals.frame);
  report(`${name}: text shown → figures, scene list and status bar whole: longest time between two frames`, 'ms', arrive, undefined, goals.frame);
  report(`${name}: a pause after typing → the figures again: longest time between two frames`, 'ms', again, undefined, goals.frame);
  report(`${name}: the same window left idle 3 s, longest time between two frames (yardstick)`, 'ms', idle, undefined, goals.frame);
  report(`${name}: key sent → window painted`, 'ms', off, plain, 1.5);
  report(`${name}: a key, then its autosave: longest time between two frames`, 'ms', autosaves, undefined, goals.frame);
  shown(`${name}: the same against the window left idle as long (yardstick)`, 'ms', autosaves, autosaveIdle);
  report(`${name}: of which while the autosave ran (header "saving" to "saved")`, 'ms', saves, undefined, goals.frame);
  report(`${name}: key sent → window painted, spelling on`, 'ms', on, plain, 1.7);
  report(`${name}: memory of the page's process, typed into, spelling on`, 'MB', pageMemory, undefined, goals.memory);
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
    await stopWithPage(program);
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

// ---------------------------------------------------------------- i: the writer's actions

/** Runs one action in the page and answers the longest frame gap from it until `settled` and a while after. */
const timedAction = async (program, action, settled) => (await timeAction(program, action, settled)).longestMs;

/** One start of the program: the actions in a writer's order, each answered with its longest frame gap. */
async function actionPass(share, samples, folder) {
  const program = await startProgram();
  const add = (name, ms) => (samples[name] ??= []).push(ms);
  const run = async (name, action, settled) => {
    await sleep(500);
    add(name, await timedAction(program, action, settled));
  };
  try {
    await idleFrom(program.pid, 20000);
    await program.execute(`${FRAMES_FROM_NOW}\nreturn true;`);
    await sleep(3000);
    add('i the window left idle 3 s (yardstick)', await program.execute(LONGEST_FRAME_GAP));
    await cursorAt(program, share);
    const readNow = () => inPage(program, READ_SHOWN, 'the read view');
    const tab = (name) => click('.writer-pane__tab', name);
    const writeNow = () => inPage(program, `document.querySelector('.writer-pane[data-mode=write]')`, 'the editor');
    await run(`i first switch to Read, cursor at ${share === 0 ? 'the top' : `${share * 100}%`}`, tab('Read'), readNow);
    if (share !== 0) return;
    await run('i Read → Write', tab('Write'), writeNow);
    await run('i Write → Read, again', tab('Read'), readNow);
    const lines = tasks.sceneLines(scriptText);
    for (const at of [0.9, 0.1, 0.6]) {
      const index = Math.floor(at * (lines.length - 1));
      await showSceneRow(program, index);
      await run(
        'i scene jump while reading',
        [CLICK_SCENE_ROW, [index]],
        () => inPage(program, `document.querySelector('.writer-read__run[data-line="${lines[index] - 1}"]')`, 'the scene drawn'),
      );
    }
    await run('i Read → Cast', tab('Cast'), () => inPage(program, `document.querySelector('.writer-pane[data-mode=cast]')`, 'the cast'));
    await run('i Cast → Locations', tab('Locations'), () =>
      inPage(program, `document.querySelector('.writer-pane[data-mode=locations]')`, 'the locations'));
    await run('i Locations → Write', tab('Write'), writeNow);
    for (const [label, name] of [['scene list', 'Toggle scene list'], ['character list', 'Toggle character list'], ['location list', 'Toggle location list']]) {
      await run(`i ${label} shown or hidden`, click('.writer-pane__tool', name), async () => {});
    }
    for (const [label, item, file] of [['PDF', 'PDF', 'export.pdf'], ['Final Draft', 'Final Draft (.fdx)', 'export.fdx'], ['Fountain', 'Fountain', 'export.fountain']]) {
      const target = path.join(folder, `${share}-${file}`);
      await program.answerDialogs(`accept ${target}`);
      await openMenu(program, 'File', 'Export');
      await run(`i File ▸ Export ▸ ${label}`, click(MENU_ITEM, item), () =>
        waitFor(() => existsSync(target), { timeoutMs: 60000, what: `the ${label} export` }));
    }
    const spellingShown = `/misspelling/.test(document.querySelector('.writer-status__spelling')?.textContent ?? '')`;
    for (const [label, shown] of [['on, first time', true], ['off', false], ['on again', true]]) {
      await openMenu(program, 'View');
      await run(`i spelling ${label}`, click(MENU_ITEM, 'Check spelling'), () =>
        inPage(program, shown ? spellingShown : `!(${spellingShown})`, `spelling ${label}`, 120000));
    }
    await openSearchPanel(program);
    const query = (search, replacement) => setSearchQuery(program, search, replacement);
    const searchButton = (name) => [`document.querySelector('.cm-search button[name=${name}]').click(); return true;`];
    const gone = (search) => () =>
      inPage(program, `!document.querySelector('.writer-pane .cm-content').cmTile.root.view.state.doc.toString().includes(${JSON.stringify(` ${search} `)})`, 'the replacement');
    await query('Mara', 'Maya');
    await run('i find next', searchButton('next'), async () => {});
    await run('i replace all, a name (Mara → Maya, 275 places)', searchButton('replaceAll'), gone('Mara'));
    await query('the', 'teh');
    await run('i replace all, a common word ("the", thousands of places)', searchButton('replaceAll'), gone('the'));
  } finally {
    await stopWithPage(program);
  }
}

// A sync conflict on the long script, against the local stand-in of the service: opening its dialog
// from the header and each of the three choices, each answered with its longest frame gap.
async function conflictPass(samples) {
  const { startServiceStandin } = await import('./serviceStandin.mjs');
  const service = await startServiceStandin();
  const { folders, control } = service;
  const script = await setLastScript(folders, scriptText, path.basename(scriptPath));
  const program = await Program.start({ binary, folders, env: service.env });
  const add = (name, ms) => (samples[name] ??= []).push(ms);
  const header = (label) => headerSays(program, label);
  const dialog = (title, shown = true) => dialogShown(program, title, shown);
  try {
    await program.executeAsync(WHOLE, [wholeFigures(scriptText), scriptText.length], 120000);
    const draftId = await putScriptOnService(program, control);
    for (const choice of ["Keep this computer's", "Keep the website's", "Save the website's as a copy"]) {
      const theirs = `${await readFile(script, 'utf8')}\n\nA TRUCKER enters.\n`;
      await program.execute(
        `const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;
         view.dispatch({ changes: { from: view.state.doc.length, insert: '\\n\\nMara smiles.' } }); view.focus(); return true;`,
      );
      await control.editDraft(draftId, { fountain_source: theirs });
      await program.pressKeys([KEY.control, 's']);
      await header('Conflict');
      await sleep(500);
      add('i a sync conflict: its dialog opened from the header', await timedAction(program, click('.writer-header__status', 'Conflict'), () =>
        dialog('This script changed in two places')));
      await sleep(500);
      add(`i a sync conflict: ${choice}`, await timedAction(
        program,
        [
          `const found = [...document.querySelectorAll('.sync-choice')].find((b) => b.querySelector('strong')?.textContent === arguments[0] && !b.disabled);
           found.click(); return true;`,
          [choice],
        ],
        () => header('Synced'),
      ));
    }
  } finally {
    await stopWithPage(program);
    await service.stop();
    await removeFolder(folders.home).catch(() => undefined);
  }
}

// ---------------------------------------------------------------- i: imports

/** The text of the large Word file imported: half what the file commands take, as Word adds its markup around it. */
const IMPORT_WORD_BYTES = 8 * 1024 * 1024;
/** How long an import may take before the benchmark stops waiting for it. */
const IMPORT_CEILING_MS = 180000;

/** A Word document of the script's lines, one paragraph each, without styles: read by its layout alone. */
async function wordFileOf(text) {
  const { strToU8, zipSync } = await import('../../../web/node_modules/fflate/esm/index.mjs');
  const escape = (line) => line.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  const body = text.split('\n').filter((line) => line.trim() !== '')
    .map((line) => `<w:p><w:r><w:t xml:space="preserve">${escape(line)}</w:t></w:r></w:p>`).join('');
  const xml =
    '<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
    `<w:body>${body}</w:body></w:document>`;
  return zipSync({ '[Content_Types].xml': strToU8('<Types/>'), 'word/document.xml': strToU8(xml) });
}

/**
 * The long script as a text file a word processor on Windows writes, just under `bytes`: a byte
 * order mark, "\r\n" line breaks and typographic apostrophes (three bytes each in UTF-8).
 */
function windowsTextOfBytes(bytes) {
  const windows = (text) => `\uFEFF${text.replaceAll("'", '\u2019').replaceAll('\n', '\r\n')}`;
  let size = bytes;
  let text = windows(scriptOfBytes(size));
  while (Buffer.byteLength(text) > bytes) text = windows(scriptOfBytes((size -= Buffer.byteLength(text) - bytes + 4096)));
  return text;
}

/** The Final Draft file `xml` with its body written again until it is about `bytes` long. */
function finalDraftOfBytes(xml, bytes) {
  const start = xml.indexOf('<Content>') + '<Content>'.length;
  const end = xml.indexOf('</Content>');
  const body = xml.slice(start, end);
  const copies = Math.max(1, Math.floor((bytes - (xml.length - body.length)) / body.length));
  return xml.slice(0, start) + body.repeat(copies) + xml.slice(end);
}

// The imported script is whole: no import notice waiting, the header names it, the editor holds
// text, and the scene list and the status bar count the scenes (`scenes` of them when known).
const IMPORT_WHOLE = `
  const [title, scenes] = arguments;
  if ([...document.querySelectorAll('[role=status], [role=alert]')].some((e) => e.textContent.includes('Importing '))) return false;
  if (document.querySelector('.writer-header__title')?.textContent !== title) return false;
  const view = document.querySelector('.writer-pane .cm-content')?.cmTile.root.view;
  if (!view || view.state.doc.length === 0) return false;
  const row = document.querySelector('nav[aria-label=Scenes] .writer-scenes__row');
  const listed = row?.hasAttribute('aria-setsize') ? Number(row.getAttribute('aria-setsize')) : document.querySelectorAll('nav[aria-label=Scenes] .writer-scenes__scene').length;
  const counted = /Scene \\d+\\/(\\d+)/.exec(document.querySelector('.writer-status__figures')?.textContent ?? '');
  if (scenes !== null) return listed === scenes && Number(counted?.[1]) === scenes;
  return counted ? listed === Number(counted[1]) : listed === 0;`;
// The imported text is in the editor and can be typed into.
// The imported text is in the editor and can be typed into ('text'), or the import was refused (its
// error notice); false while neither.
const IMPORT_OUTCOME = `
  const [title] = arguments;
  const refused = document.querySelector('[role=alert]')?.textContent;
  if (refused) return 'refused: ' + refused;
  const content = document.querySelector('.writer-pane .cm-content');
  return document.querySelector('.writer-header__title')?.textContent === title && content?.contentEditable === 'true' &&
    content.cmTile.root.view.state.doc.length > 0 && 'text';`;

/**
 * Chooses `file` in the import's file input, as the writer's pick in the chooser does (under
 * automation the engine hands file inputs to the driver), and answers the longest frame gap from
 * the pick until the imported script is whole and a while after, and when its text was editable.
 */
async function timedImport(program, file, scenes, { sample = false } = {}) {
  const title = path.basename(file).replace(/\.[^.]*$/, '');
  const input = await program.find('input[type=file]');
  if (options.trace) await program.execute(MARK_WORKER_MESSAGES);
  await program.execute(`${FRAMES_FROM_NOW}\nreturn true;`);
  const logFrom = program.engineLog.length;
  const sampler = sample && options.trace && options['import-perf'] ? await startSampling(program, path.basename(file)) : null;
  const picked = Date.now();
  await program.sendKeys(input, file);
  const outcome = await waitFor(() => program.execute(IMPORT_OUTCOME, [title]), {
    timeoutMs: IMPORT_CEILING_MS,
    intervalMs: 25,
    what: `the text of ${path.basename(file)}`,
  });
  const editableMs = outcome === 'text' ? Date.now() - picked : null;
  const wholeBy = outcome === 'text'
    ? await waitFor(() => program.execute(IMPORT_WHOLE, [title, scenes]).then((whole) => whole && Date.now()),
      { timeoutMs: IMPORT_CEILING_MS, what: `${path.basename(file)} imported whole` })
    : Date.now();
  await sleep(SETTLE_AFTER_MS);
  const longest = await program.execute(LONGEST_FRAME_GAP);
  if (sampler) await sampler.stop();
  if (options.trace) {
    const [gaps, marks, origin] = await program.execute(`const probe = window.__qwFrames;
      const marks = performance.getEntriesByType('measure').filter((m) => m.startTime >= probe.start && (m.duration >= 4 || m.name.startsWith('worker ')))
        .map((m) => [m.name, Math.round(m.startTime - probe.start), Math.round(m.duration)]);
      performance.clearMeasures();
      return [probe.gaps, marks, performance.timeOrigin + probe.start];`);
    // The engine's collections on the same clock (the log's arrival, so a little late).
    const gcs = engineCollections(program.engineLog.slice(logFrom)).map(([name, s, e]) => [name, s - origin, e - origin]);
    for (const [from, to] of gaps) {
      const inside = marks.filter(([, at, ms]) => at + ms >= from - 5 && at <= to + 5).map(([name, at, ms]) => `${name} @${at} ${ms} ms`);
      step(`    ${from}–${to} ms (${to - from}): ${inside.join('; ') || 'no marks'}`);
      for (const [name, s, e] of gcs) if (e >= from - 20 && s <= to + 20) step(`      collection logged ${f(s)}–${f(e)} ms: ${name}`);
    }
    const full = gcs.filter(([name]) => name.startsWith('Full') || Number(/pauses ([\d.]+)/.exec(name)?.[1]) >= 10);
    step(`    collections: ${gcs.length}, of which full or pausing ≥ 10 ms: ${full.map(([name, s]) => `@${f(s)} ${name}`).join('; ') || 'none'}`);
  }
  const notice = await program.execute(`return [...document.querySelectorAll('[role=status], [role=alert]')].map((e) => e.textContent).join(' | ')`);
  step(`  ${path.basename(file)}: longest ${f(longest)} ms between frames, text editable at ${editableMs ?? '–'} ms, whole at ${wholeBy - picked} ms; ${notice || 'no notice'}`);
  return { longest, editableMs, refused: outcome !== 'text' };
}

/** Samples the page's process with perf until `stop`, then prints where its main thread's time went. */
async function startSampling(program, what) {
  const [page] = await descendants(program.pid, 'WebKitWebProcess');
  const file = path.join(tmpdir(), `qw-speed-import-${what.replace(/\W+/g, '-')}.perf`);
  const { spawn } = await import('node:child_process');
  const recorder = spawn('perf', ['record', '-q', '-k', 'mono', '-F', '999', '-g', '-o', file, '-p', String(page)], { stdio: ['ignore', 'ignore', 'inherit'] });
  await sleep(300);
  return {
    async stop() {
      const ended = new Promise((resolve) => recorder.once('exit', resolve));
      recorder.kill('SIGINT');
      await ended;
      const run = promisify(execFile);
      await run('perf', ['inject', '--jit', '-i', file, '-o', `${file}.named`], { maxBuffer: 1 << 28 });
      step(`    sampled into ${file}.named; the page's main thread by library and function:`);
      const { stdout } = await run('perf', ['report', '-i', `${file}.named`, '--stdio', '--no-children', '-g', 'none', '--percent-limit', '1', '--sort', 'dso,sym', '--tid', String(page)], { maxBuffer: 1 << 28 });
      for (const line of stdout.split('\n').filter((l) => l.trim() && !l.startsWith('#')).slice(0, 30)) step(`      ${line.trim()}`);
      await busyRuns(run, `${file}.named`, page);
    },
  };
}

/**
 * The main thread's runs of work over 80 ms as its samples show them (no gap over 5 ms between two),
 * each with its costliest innermost functions and compiled script functions: a long stretch between
 * frames with no run behind it was time off the core.
 */
async function busyRuns(run, file, page) {
  const { stdout } = await run('perf', ['script', '-i', file, '--tid', String(page), '-F', 'time,ip,sym,dso'], { maxBuffer: 1 << 30 });
  const samples = [];
  for (const block of stdout.split(/\n\s*\n/)) {
    const lines = block.split('\n').filter((l) => l.trim());
    const at = /([\d.]+):/.exec(lines[0] ?? '');
    if (!at) continue;
    const frames = lines.slice(1).map((l) => /^\s*[0-9a-f]+\s+(.*?)\s+\((.*)\)\s*$/.exec(l)).filter(Boolean).map(([, sym, dso]) => ({ sym, dso: path.basename(dso) }));
    samples.push({ ms: Number(at[1]) * 1000, frames });
  }
  const runs = [];
  let current = null;
  for (const sample of samples) {
    if (current && sample.ms - current.to <= 5) {
      current.to = sample.ms;
      current.samples.push(sample);
    } else {
      if (current) runs.push(current);
      current = { from: sample.ms, to: sample.ms, samples: [sample] };
    }
  }
  if (current) runs.push(current);
  const first = samples[0]?.ms ?? 0;
  const top = (names) => [...names.reduce((m, n) => m.set(n, (m.get(n) ?? 0) + 1), new Map())].sort((a, b) => b[1] - a[1]).slice(0, 6).map(([n, c]) => `${n} ×${c}`).join(', ');
  for (const busy of runs.filter((r) => r.to - r.from >= 80)) {
    const leaf = busy.samples.map((s) => (s.frames[0] ? `${s.frames[0].sym} (${s.frames[0].dso})` : '?'));
    const script = busy.samples.map((s) => s.frames.find((frame) => frame.dso.startsWith('jitted-'))?.sym ?? 'no script frame');
    step(`    main thread busy ${f(busy.from - first)}–${f(busy.to - first)} ms (${f(busy.to - busy.from)}), ${busy.samples.length} samples`);
    step(`      innermost: ${top(leaf)}`);
    step(`      script: ${top(script)}`);
  }
}

const DISMISS_ERROR = `document.querySelector('[role=alert] .writer-notice__dismiss')?.click(); return true;`;

/** Saves the imported script, so the next import need not ask about its unsaved text. */
async function saveImported(program, folder) {
  const file = path.join(folder, `saved ${Date.now()}.fountain`);
  await program.answerDialogs(`accept ${file}`);
  await openMenu(program, 'File', 'Save');
  await waitFor(() => existsSync(file), { timeoutMs: 60000, what: 'the imported script saved' });
  await inPage(program, `document.querySelector('.writer-header__title')?.textContent === ${JSON.stringify(path.basename(file, '.fountain'))}`, 'the saved script named');
  await sleep(1000);
}

/**
 * One start of the program on the long script: it exports itself as PDF and Final Draft (untimed),
 * and those files, a Word file of the same script, the real scripts' PDFs and Final Draft files and
 * the largest Final Draft and Word files the import takes are imported one after another.
 */
async function importPass({ samples, realFiles, largest }, folder) {
  const program = await startProgram();
  const add = (into, name, ms) => (into[name] ??= []).push(ms);
  try {
    await idleFrom(program.pid, 20000);
    const exported = {};
    for (const [kind, item] of [['pdf', 'PDF'], ['fdx', 'Final Draft (.fdx)']]) {
      exported[kind] = path.join(folder, `The Long Night exported.${kind}`);
      await program.answerDialogs(`accept ${exported[kind]}`);
      await openMenu(program, 'File', 'Export');
      await clickByText(program, MENU_ITEM, item);
      await waitFor(() => existsSync(exported[kind]), { timeoutMs: 60000, what: `the ${kind} export` });
    }
    // What the busy machine alone costs, to read the imports' figures by.
    await program.execute(`${FRAMES_FROM_NOW}\nreturn true;`);
    await sleep(3000);
    add(samples, 'i the window left idle 3 s (yardstick)', await program.execute(LONGEST_FRAME_GAP));
    const word = path.join(folder, 'The Long Night.docx');
    await writeFile(word, await wordFileOf(scriptText));
    const scenes = tasks.sceneLines(scriptText).length;
    await sleep(2000);
    for (const [label, file] of [['PDF', exported.pdf], ['Word', word], ['Final Draft', exported.fdx]].filter(() => I_PARTS.has('imports'))) {
      add(samples, `i File ▸ Import ▸ ${label}, 120 pages`, (await timedImport(program, file, scenes)).longest);
      await saveImported(program, folder);
    }
    const realNames = I_PARTS.has('imports') ? await readdir(options['real-scripts']) : [];
    for (const name of realNames.filter((name) => /\.(pdf|fdx)$/.test(name)).sort()) {
      const kind = name.endsWith('.pdf') ? 'PDF' : 'Final Draft';
      const { longest, refused } = await timedImport(program, path.join(options['real-scripts'], name), null);
      add(realFiles, `i File ▸ Import ▸ ${kind}, each of the real scripts' files`, longest);
      if (refused) await program.execute(DISMISS_ERROR);
      else await saveImported(program, folder);
    }
    const largestFdx = path.join(folder, 'The Long Night 16 MiB.fdx');
    await writeFile(largestFdx, finalDraftOfBytes(await readFile(exported.fdx, 'utf8'), LARGEST_BYTES));
    const largestWord = path.join(folder, 'The Long Night large.docx');
    await writeFile(largestWord, await wordFileOf(scriptOfBytes(IMPORT_WORD_BYTES)));
    const largestFountain = path.join(folder, 'The Long Night 16 MiB.fountain');
    await writeFile(largestFountain, scriptOfBytes(LARGEST_BYTES));
    const largestText = path.join(folder, 'The Long Night 16 MiB.txt');
    await writeFile(largestText, windowsTextOfBytes(LARGEST_BYTES));
    for (const [label, file] of [
      ['Final Draft, 16 MiB', largestFdx],
      [`Word, ${(IMPORT_WORD_BYTES / 2 ** 20).toFixed(0)} MiB of text`, largestWord],
      ['Fountain, 16 MiB', largestFountain],
      ['text, 16 MiB, Windows line breaks', largestText],
    ]) {
      const { longest, editableMs, refused } = await timedImport(program, file, null, { sample: true });
      add(largest, `i File ▸ Import ▸ ${label}: longest time between two frames`, longest);
      if (editableMs !== null) add(largest, `i File ▸ Import ▸ ${label}: file chosen → text editable`, editableMs);
      if (refused) await program.execute(DISMISS_ERROR);
      else await saveImported(program, folder);
    }
  } finally {
    await stopWithPage(program);
  }
}

async function actionRounds() {
  const samples = {};
  const imports = { samples, realFiles: {}, largest: {} };
  const folder = await mkdtemp(path.join(tmpdir(), 'qw-speed-actions-'));
  try {
    for (let i = 0; i < Math.max(1, Math.ceil(RUNS / 2)); i++) {
      if (I_PARTS.has('actions')) {
        for (const share of [0, 0.6]) {
          step(`a writer's actions, cursor at ${share * 100}%, round ${i + 1}`);
          await attempt(`the actions, cursor at ${share * 100}%`, () => actionPass(share, samples, folder));
        }
      }
      if (I_PARTS.has('conflict')) {
        step(`a sync conflict on the long script, round ${i + 1}`);
        await attempt('the sync conflict', () => conflictPass(samples));
      }
      if (I_PARTS.has('imports') || I_PARTS.has('largest')) {
        step(`imports, round ${i + 1}`);
        await attempt('the imports', () => importPass(imports, folder));
      }
    }
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
  for (const [name, values] of Object.entries(samples)) report(`${name}: longest time between two frames`, 'ms', values, undefined, 200);
  for (const [name, values] of Object.entries(imports.realFiles)) shownAlone(`${name}: longest time between two frames`, 'ms', values);
  for (const [name, values] of Object.entries(imports.largest)) report(name, 'ms', values, undefined, name.endsWith('editable') ? 10000 : 100);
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
const real = await realScripts();
const load = (await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ');
console.log(
  `The long script: ${tasks.pageCount(scriptText)} pages, ${scriptText.length} characters; the real scripts: ${real.count} files, ` +
    `${tasks.pageCount(real.text)} pages, ${real.text.length} characters; ${RUNS} runs of each, alternating, ${TYPED_KEYS.length} keys ` +
    `a typing pass; release build with the automation option; load average ${load} on ${(await import('node:os')).cpus().length} cores`,
);
try {
  if (ONLY.has('e')) parseRounds();
  if (ONLY.has('f')) await exportRounds();
  if (ONLY.has('g')) await windowExportRounds();
  if (ONLY.has('b') || ONLY.has('c')) await startupRounds();
  if (ONLY.has('a') || ONLY.has('b') || ONLY.has('c') || ONLY.has('d')) await typingRounds(real);
  if (ONLY.has('h')) await largestScript();
  if (ONLY.has('i')) await actionRounds();
  if ((ONLY.has('c') || ONLY.has('s')) && USE_MINUTES > 0) await useSession();
} finally {
  await rm(scriptFolder, { recursive: true, force: true });
  printTable();
}
