// What each key costs the page's main thread in a large script, with spelling off and on, in turn:
//   node tests/e2e/bench/key-costs.mjs [--keys 40] [--rounds 2] [--build-dir build/release] [--script largest]
//        [--settle [--settle-ms 60000]] [--threads] [--collections] [--each] [--probe-text] [--perf] [--style CSS]
//        [--engine-env NAME=VALUE]
// Run speed.mjs once first (with --skip-build) so its tools are built. Opens a script in the release
// program (--script: `largest`, the generated script of just under 16 MiB; `long`, the generated
// 120-page script; a number of bytes, the generated script cut to that size; or a file's path), then
// types `keys` real keys with spelling off, then on, `rounds` times. For each key it prints, besides
// the time from sent to painted (X damage), what the page's clock saw: the editor's update, its
// plugins' share (one line each, the costliest), the state's own update (fields and computed facets),
// the measure in the frame, and the time from the key until the frame after it has been drawn.
// Outside the page's clock: --collections the engine's collections while typing (JSC_logGC), --perf
// where each thread's time went (perf, compiled code named through JSC_useJITDump; the samples are
// kept in the system's temporary folder), --probe-text the editor text's reads per key by caller (a
// page built unminified names the callers).
import { spawn, execFile } from 'node:child_process';
import { once } from 'node:events';
import { mkdir, readdir, readFile, rename, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs, promisify } from 'node:util';
import { runUnderXvfb } from './underXvfb.mjs';

const here = import.meta.dirname;
const root = path.resolve(here, '../../..');
const { values: options } = parseArgs({
  options: {
    keys: { type: 'string', default: '40' },
    rounds: { type: 'string', default: '2' },
    'build-dir': { type: 'string', default: path.join(root, 'build/release') },
    // Style rules added for a third round with spelling on, to tell what drawing costs.
    style: { type: 'string', default: '' },
    // Prints, every 250 ms of typing, the page's threads other than its main one that were busy.
    threads: { type: 'boolean', default: false },
    // Waits before each round until the page's process has been idle (under 5% of a core) for 0.5 s.
    settle: { type: 'boolean', default: false },
    // How long --settle waits at most for the page to go idle.
    'settle-ms': { type: 'string', default: '60000' },
    // Lists each key in turn, sent → painted, with the autosave, workers and collections near it.
    each: { type: 'boolean', default: false },
    script: { type: 'string', default: 'largest' },
    // Prints the engine's collections during each round's typing (from its log).
    collections: { type: 'boolean', default: false },
    // Samples the page's process with perf while it types and prints where each thread's time went.
    perf: { type: 'boolean', default: false },
    // Counts the calls that read the editor's text (lines, slices, whole strings, walks) per key, by caller.
    'probe-text': { type: 'boolean', default: false },
    // Engine settings for the page's process, NAME=VALUE, each passed as a user's own (repeatable).
    'engine-env': { type: 'string', multiple: true, default: [] },
  },
});

runUnderXvfb();

const { Program, freshHome, descendants, isAlive, setLastScript } = await import('../driver.mjs');
const { engineCollections } = await import('./engineLog.mjs');
const { CURSOR_MID_SCRIPT, clickByText, scriptOfBytes: scriptOfBytesFrom } = await import('./pageActions.mjs');
const run = promisify(execFile);
const buildDir = path.resolve(options['build-dir']);
const binary = path.join(buildDir, 'src/app/quorvallen-writer');
const tools = path.join(buildDir, 'bench');
const tasks = await import(path.join(tools, 'node/speedTasks.mjs'));
const TYPED = 'and then she said that it would rain tomorrow ';
const keys = TYPED.repeat(Math.ceil(Number(options.keys) / TYPED.length)).slice(0, Number(options.keys));
const LARGEST_BYTES = 16 * 1024 * 1024 - 4096;

const scriptOfBytes = (bytes) => scriptOfBytesFrom(tasks.longScript, bytes);

// Times the editor's work per key from the keydown on. Plugins are named by what their instances hold.
const INSTRUMENT = `
  const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;
  const costs = (window.__keyCosts ??= { keys: [], current: null });
  const now = () => performance.now();
  const add = (name, ms) => { const c = costs.current; if (c) c.parts[name] = (c.parts[name] ?? 0) + ms; };
  if (!window.__keyCostsInstalled) {
    window.__keyCostsInstalled = true;
    // Workers made and what the page asks of them.
    const workerEvents = (window.__workerEvents = []);
    const PageWorker = window.Worker;
    let made = 0;
    window.Worker = class extends PageWorker {
      constructor(...args) {
        super(...args);
        const id = ++made;
        workerEvents.push(Math.round(now()) + ' made worker ' + id + ' ' + (args[1]?.name ?? ''));
        const post = this.postMessage.bind(this);
        this.postMessage = (message, transfer) => {
          window.__nearKeys?.push([now(), 'worker ' + id + ' ←']);
          workerEvents.push(Math.round(now()) + ' worker ' + id + ' ← ' + (message?.op ?? typeof message) + (typeof message?.text === 'string' ? ' ' + message.text.length + ' chars' : ''));
          return post(message, transfer);
        };
        this.addEventListener('message', () => workerEvents.push(Math.round(now()) + ' worker ' + id + ' answered'));
      }
    };
    if (${Boolean(options.each)}) {
      // For --each: the header's autosave label as it changes ("saving", "saved"…) and the messages to workers.
      const near = (window.__nearKeys = []);
      let shown = '';
      new MutationObserver(() => {
        const label = document.querySelector('.writer-autosave');
        const status = label ? label.className.replace(/.*writer-autosave--/, '') : '';
        if (status !== shown) near.push([now(), 'autosave ' + status]);
        shown = status;
      }).observe(document.querySelector('.writer-autosave')?.parentElement ?? document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
    }
    window.addEventListener('keydown', () => {
      const entry = { at: now(), parts: {} };
      costs.current = entry;
      costs.keys.push(entry);
      requestAnimationFrame(() => {
        entry.raf = now() - entry.at;
        const channel = new MessageChannel();
        channel.port1.onmessage = () => { entry.framed = now() - entry.at; };
        channel.port2.postMessage(0);
      });
    }, true);
    const timed = (object, key, name) => {
      const original = object[key];
      object[key] = function (...args) {
        const start = now();
        try { return original.apply(this, args); } finally { add(typeof name === 'function' ? name(this) : name, now() - start); }
      };
    };
    timed(view, 'update', 'view.update');
    timed(view, 'measure', 'view.measure');
    timed(view.docView, 'update', 'view.update: the lines drawn');
    timed(view.docView, 'updateSelection', 'view.update: the selection drawn');
    timed(view.viewState, 'update', 'view.update: the heights and viewport');
    timed(view, 'updateAttrs', 'view.update: attributes');
    timed(Object.getPrototypeOf(view.state), 'applyTransaction', 'state update');
    const label = (instance) => {
      const value = instance.value;
      if (!value) return 'plugin (new)';
      const own = Object.keys(value).filter((k) => k !== 'view').slice(0, 3).join(',');
      return 'plugin ' + (view.plugins.indexOf(instance)) + ' {' + own + '}';
    };
    timed(Object.getPrototypeOf(view.plugins[0]), 'update', label);
    if (window.__probeText) {
      // Counts the editor text's reads per key, outermost calls only, with where they came from.
      const reads = (window.__textReads = new Map());
      let depth = 0;
      let leaf = view.state.doc;
      while (leaf.children) leaf = leaf.children[0];
      for (const proto of new Set([Object.getPrototypeOf(view.state.doc), Object.getPrototypeOf(leaf)])) {
        for (const key of ['line', 'lineAt', 'sliceString', 'toString', 'iter', 'iterRange', 'iterLines', 'eq', 'slice']) {
          const original = proto[key];
          if (typeof original !== 'function') continue;
          proto[key] = function (...args) {
            if (depth > 0 || !costs.current) return original.apply(this, args);
            depth++;
            try {
              const result = original.apply(this, args);
              const chars = key === 'toString' ? this.length : key === 'sliceString' || key === 'slice' ? (args[1] ?? this.length) - (args[0] ?? 0) : key === 'iter' ? this.length : 0;
              const where = (new Error().stack ?? '').split('\\n').slice(1, 5).map((f) => f.replace(/@.*$/, '')).join(' < ');
              const name = key + ' ← ' + where;
              const seen = reads.get(name) ?? { calls: 0, chars: 0 };
              seen.calls++;
              seen.chars += chars;
              reads.set(name, seen);
              return result;
            } finally {
              depth--;
            }
          };
        }
      }
    }
  }
  window.__textReads?.clear();
  costs.keys = [];
  return view.plugins.length;`;

const WORKER_EVENTS = `return (window.__workerEvents ?? []).splice(0);`;
const COLLECT = `return window.__keyCosts.keys.map((k) => ({ at: Math.round(k.at), raf: k.raf, framed: k.framed, parts: k.parts }));`;
const NEAR_KEYS = `return { origin: performance.timeOrigin, events: (window.__nearKeys ?? []).splice(0) };`;


async function toggleSpelling(program, on) {
  await clickByText(program, '[role=menubar] [role=menuitem]', 'View');
  await clickByText(program, '[role=menu] [role=menuitemradio], [role=menu] [role=menuitem]', 'Check spelling');
  const want = on ? /misspelling/ : /^(?![\s\S]*misspelling)/;
  for (let tries = 0; tries < 1200; tries++) {
    const status = await program.execute(`return document.querySelector('.writer-status__spelling')?.textContent ?? ''`);
    if (want.test(status)) return;
    await sleep(100);
  }
  throw new Error(`spelling never turned ${on ? 'on' : 'off'}`);
}

const median = (values) => {
  const sorted = values.filter((v) => v !== undefined).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor((sorted.length - 1) / 2)] : NaN;
};
const mean = (values) => values.reduce((a, b) => a + b, 0) / Math.max(1, values.length);
const f = (v) => (Number.isFinite(v) ? v.toFixed(2) : '–');

/** CPU time (ms) of each thread of the page's process, by thread id, with its name. */
async function threadTimes(pid) {
  const times = new Map();
  for (const tid of await readdir(`/proc/${pid}/task`).catch(() => [])) {
    const stat = await readFile(`/proc/${pid}/task/${tid}/stat`, 'utf8').catch(() => '');
    if (!stat) continue;
    const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    times.set(tid, { name: tid === String(pid) ? 'main' : name, ms: ((Number(fields[11]) + Number(fields[12])) * 1000) / 100 });
  }
  return times;
}

async function idle(pid, ceilingMs = 60000) {
  const total = async () => [...(await threadTimes(pid)).values()].reduce((sum, t) => sum + t.ms, 0);
  const until = Date.now() + ceilingMs;
  let before = await total();
  let at = Date.now();
  while (Date.now() < until) {
    await sleep(500);
    const now = await total();
    if ((now - before) / (Date.now() - at) < 0.05) return Date.now() - (until - ceilingMs);
    before = now;
    at = Date.now();
  }
  return undefined;
}

async function typeRound(program, what) {
  if (options.settle) {
    // The parse starts only after a pause in typing (2 s); the page is quiet until then.
    await sleep(2500);
    const [page] = await descendants(program.pid, 'WebKitWebProcess');
    console.log(`\n(the page went idle after ${await idle(page, Number(options['settle-ms']))} ms)`);
  }
  if (options['probe-text']) await program.execute('window.__probeText = true; return true;');
  const plugins = await program.execute(INSTRUMENT);
  const box = await program.execute(CURSOR_MID_SCRIPT, ['.writer-pane .cm-content']);
  await sleep(500);
  await program.execute('window.__keyCosts.keys = []; if (window.__nearKeys) window.__nearKeys.length = 0; return true;');
  const [page] = await descendants(program.pid, 'WebKitWebProcess');
  const before = await threadTimes(page);
  const logFrom = engineLog.length;
  const perfFile = path.join(tmpdir(), `key-costs-${path.basename(options.script)}-${what.replace(/\W+/g, "-")}.perf`);
  const recorder = options.perf
    ? spawn('perf', ['record', '-q', '-k', 'mono', '-F', '999', '-g', '-o', perfFile, '-p', String(page)], { stdio: ['ignore', 'ignore', 'inherit'] })
    : null;
  if (recorder) await sleep(500);
  const timeline = [];
  let watching = true;
  const watch = (async () => {
    let last = before;
    const start = Date.now();
    while (watching) {
      await sleep(250);
      const now = await threadTimes(page);
      const busy = [...now].filter(([, t]) => t.name !== 'main').map(([tid, t]) => [`${t.name}:${tid}`, t.ms - (last.get(tid)?.ms ?? 0)]).filter(([, ms]) => ms >= 50);
      if (busy.length) timeline.push(`${((Date.now() - start) / 1000).toFixed(2)} s ${busy.map(([n, ms]) => `${n} ${ms}`).join(', ')}`);
      last = now;
    }
  })();
  const { stdout } = await run(path.join(tools, 'type-keys'), [String(program.pid), '120', keys, box], { timeout: keys.length * 12000 });
  await sleep(300);
  const painted = stdout.trim().split('\n').filter(Boolean).map((line) => (line === 'timeout' ? 10000 : Number(line)));
  const after = await threadTimes(page);
  if (recorder) {
    const ended = once(recorder, 'exit');
    recorder.kill('SIGINT');
    await ended;
  }
  watching = false;
  await watch;
  const seen = await program.execute(COLLECT);
  const collections = engineCollections(engineLog.slice(logFrom));
  const nearby = options.each ? await program.execute(NEAR_KEYS) : null;
  const textReads = options['probe-text'] ? await program.execute(`return [...(window.__textReads ?? new Map())].map(([name, v]) => [name, v.calls, v.chars]);`) : [];
  console.log(`\n${what} (${plugins} plugins): sent → painted median ${f(median(painted))} ms; key → frame drawn median ${f(median(seen.map((k) => k.framed)))} ms, key → frame start ${f(median(seen.map((k) => k.raf)))} ms, frame start → drawn mean ${f(mean(seen.map((k) => k.framed - k.raf)))} ms`);
  const names = new Set(seen.flatMap((k) => Object.keys(k.parts)));
  const rows = [...names].map((name) => {
    const values = seen.map((k) => k.parts[name] ?? 0);
    return { name, median: median(values), mean: mean(values), max: Math.max(...values) };
  });
  rows.sort((a, b) => b.mean - a.mean);
  const threads = [...after].map(([tid, { name, ms }]) => ({ name, ms: ms - (before.get(tid)?.ms ?? 0) })).filter((t) => t.ms > 0);
  const byName = new Map();
  for (const t of threads) byName.set(t.name, (byName.get(t.name) ?? 0) + t.ms);
  console.log(`  CPU per key, by thread: ${[...byName].sort((a, b) => b[1] - a[1]).map(([name, ms]) => `${name} ${f(ms / painted.length)}`).join(', ')} ms`);
  if (textReads.length) {
    console.log(`  reads of the editor's text per key (calls, characters), by caller:`);
    textReads.sort((a, b) => b[2] - a[2] || b[1] - a[1]);
    for (const [name, calls, chars] of textReads.slice(0, 12)) console.log(`    ${f(calls / painted.length)} calls, ${f(chars / painted.length)} chars: ${name}`);
  }
  if (options.collections) {
    const cycles = collections.map(([what]) => Number(/cycle ([\d.]+) ms/.exec(what)?.[1] ?? 0));
    const pauses = collections.map(([what]) => Number(/pauses ([\d.]+) ms/.exec(what)?.[1] ?? 0));
    console.log(`  collections while typing: ${collections.length}, pauses ${f(pauses.reduce((a, b) => a + b, 0))} ms, cycles ${f(cycles.reduce((a, b) => a + b, 0))} ms in all`);
    for (const [what] of collections.slice(0, 8)) console.log(`    ${what}`);
  }
  if (nearby) printEach(painted, seen, nearby, collections);
  if (options.threads) for (const line of timeline) console.log(`    ${line}`);
  if (options.threads) {
    console.log(`    page: keys from ${seen[0]?.at} to ${seen[seen.length - 1]?.at}`);
    const events = await program.execute(WORKER_EVENTS);
    for (const line of events.slice(0, 6)) console.log(`    page: ${line}`);
    if (events.length > 6) console.log(`    page: … ${events.length - 7} more … ${events[events.length - 1]}`);
  }
  if (recorder) {
    // The engine's compiled code is named from the records it wrote (JSC_useJITDump).
    await run('perf', ['inject', '--jit', '-i', perfFile, '-o', `${perfFile}.named`], { maxBuffer: 1 << 28 });
    await rename(`${perfFile}.named`, perfFile);
    console.log(`  sampled into ${perfFile}`);
    // Every thread by library, then the page's main thread alone by function.
    for (const [sort, only] of [['pid,dso', []], ['dso,sym', ['--tid', String(page)]]]) {
      const { stdout: report } = await run('perf', ['report', '-i', perfFile, '--stdio', '--no-children', '-g', 'none', '--percent-limit', '0.7', '--sort', sort, ...only], { maxBuffer: 1 << 28 });
      console.log(report.split('\n').filter((line) => line.trim() && !line.startsWith('#')).map((line) => `    ${line}`).join('\n'));
    }
  }
  for (const row of rows.slice(0, 14)) console.log(`  ${row.name.padEnd(60)} median ${f(row.median)}  mean ${f(row.mean)}  max ${f(row.max)} ms`);
}

/**
 * Each key in turn: when the page saw it (ms from the first), sent → painted and key → frame drawn,
 * then what happened between it and the next: autosave label changes, worker messages (counted) and
 * collections (wall clock of the log's arrival, put on the page's clock).
 */
function printEach(painted, seen, { origin, events }, collections) {
  const first = seen[0]?.at ?? 0;
  const marks = [
    ...events.map(([at, what]) => [at, what]),
    ...collections.map(([what, , end]) => [end - origin, `collection ${what}`]),
  ].sort((a, b) => a[0] - b[0]);
  console.log(`  each key (page ms from the first key: sent → painted / key → frame drawn):`);
  for (let i = 0; i < seen.length; i++) {
    const until = seen[i + 1]?.at ?? Infinity;
    const between = marks.filter(([at]) => at >= seen[i].at && at < until);
    const workers = between.filter(([, what]) => what.startsWith('worker')).length;
    const rest = between.filter(([, what]) => !what.startsWith('worker')).map(([at, what]) => `@${Math.round(at - first)} ${what}`);
    console.log(`    ${String(i + 1).padStart(3)} @${String(seen[i].at - first).padStart(5)}: ${f(painted[i])} / ${f(seen[i].framed)} ms${workers ? `; ${workers} worker messages` : ''}${rest.length ? `; ${rest.join('; ')}` : ''}`);
  }
  // The keys typed while an autosave ran (the label "saving" until it changed) against the others.
  const saving = events.find(([, what]) => what === 'autosave saving')?.[0];
  const saved = saving === undefined ? undefined : (events.find(([at, what]) => at > saving && what !== 'autosave saving' && what.startsWith('autosave'))?.[0] ?? Infinity);
  if (saving !== undefined) {
    const during = painted.filter((_, i) => seen[i] && seen[i].at + painted[i] >= saving && seen[i].at <= saved);
    const others = painted.filter((_, i) => seen[i] && !(seen[i].at + painted[i] >= saving && seen[i].at <= saved));
    console.log(`  sent → painted median while the autosave ran ${f(median(during))} ms (${during.length} keys), the other keys ${f(median(others))} ms (${others.length})`);
  }
}

async function scriptToOpen(which) {
  if (which === 'largest') return scriptOfBytes(LARGEST_BYTES);
  if (which === 'long') return tasks.longScript();
  if (/^\d+$/.test(which)) return scriptOfBytes(Number(which));
  return (await readFile(which, 'utf8')).replace(/\r\n?/g, '\n');
}

const text = await scriptToOpen(options.script);
console.log(`script: ${options.script}, ${text.length} characters, ${text.split('\n').length} lines`);
const folders = await freshHome();
await setLastScript(folders, text, 'largest.fountain');
const engineLog = [];
const jitDumps = path.join(tmpdir(), 'key-costs-jit');
await mkdir(jitDumps, { recursive: true });
const program = await Program.start({
  binary,
  folders,
  startTimeoutMs: 180000,
  env: {
    ...(options.collections ? { JSC_logGC: '1' } : {}),
    ...(options.perf ? { JSC_useJITDump: '1', JSC_jitDumpDirectory: jitDumps } : {}),
    ...Object.fromEntries(options['engine-env'].map((pair) => [pair.slice(0, pair.indexOf('=')), pair.slice(pair.indexOf('=') + 1)])),
  },
  ...(options.collections ? { onOutput: (piece, at) => engineLog.push({ text: piece, at }) } : {}),
});
try {
  for (let tries = 0; ; tries++) {
    const length = await program.execute(`return document.querySelector('.writer-pane .cm-content')?.cmTile.root.view.state.doc.length ?? -1`).catch(() => -1);
    if (length === text.length) break;
    if (tries > 1800) throw new Error('the script never opened');
    await sleep(100);
  }
  // The figures and the scene list follow the text.
  await sleep(15000);
  for (let round = 1; round <= Number(options.rounds); round++) {
    await typeRound(program, `round ${round}, spelling off`);
    await toggleSpelling(program, true);
    await typeRound(program, `round ${round}, spelling on`);
    if (options.style) {
      await program.execute(`const style = document.createElement('style'); style.id = 'key-costs'; style.textContent = arguments[0]; document.head.append(style); return true;`, [options.style]);
      await typeRound(program, `round ${round}, spelling on, with ${options.style}`);
      await program.execute(`document.getElementById('key-costs')?.remove(); return true;`);
    }
    await toggleSpelling(program, false);
  }
} finally {
  const helpers = program.pid ? await descendants(program.pid, 'WebKit') : [];
  await program.stop();
  for (const pid of helpers) if (isAlive(pid)) process.kill(pid, 'SIGKILL');
  await rm(folders.home, { recursive: true, force: true });
}
