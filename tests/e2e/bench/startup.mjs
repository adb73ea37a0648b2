// Start-up and memory of the program next to a bare WebKitGTK window showing an almost empty page,
// measured side by side, alternating, each run in a fresh home, without any automation, under an X
// server of its own large enough for the whole window (the build directory is build/release unless
// given):
//   node tests/e2e/bench/startup.mjs [BUILD_DIR] [runs]
// With --trace SCRIPT instead, the program opens SCRIPT as its last script `runs` times under
// automation and prints the page's own timeline of each start (the engine's navigation, resource
// and paint entries and the page's marks, in ms from the navigation's start):
//   node tests/e2e/bench/startup.mjs [BUILD_DIR] [runs] --trace SCRIPT
// Start to first paint: from the fork to the first frame in which the window's page area (below
// the menu bar) shows anything but its background (first_paint.c polls the window every 2 ms).
// Memory: resident and proportional set size of the program and its web process, two seconds
// after that first paint.
import { execFile, execFileSync } from 'node:child_process';
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { runUnderXvfb } from './underXvfb.mjs';

// The first paint reads the window's whole page area: on a screen smaller than the window (xvfb-run's
// own is 640×480) that read fails and no paint is ever seen.
runUnderXvfb('1600x1200');

const { Program, descendants, freshHome } = await import('../driver.mjs');

const traceAt = process.argv.indexOf('--trace');
const traced = traceAt === -1 ? null : path.resolve(process.argv[traceAt + 1]);
const [buildArg, runsArg] = process.argv.slice(2).filter((_, i, all) => i + 2 !== traceAt && i + 2 !== traceAt + 1);
const buildDir = path.resolve(buildArg ?? path.join(import.meta.dirname, '../../../build/release'));
const runs = Number(runsArg ?? 7);
const here = import.meta.dirname;
const bare = path.join(buildDir, 'qw-bare-window');
const firstPaint = path.join(buildDir, 'qw-first-paint');
execFileSync('sh', ['-c', `cc -O2 -o ${bare} ${here}/bare_window.c $(pkg-config --cflags --libs webkit2gtk-4.1)`]);
execFileSync('cc', ['-O2', '-o', firstPaint, `${here}/first_paint.c`, '-lX11']);

async function memoryKb(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8');
  return { rss: Number(status.match(/^VmRSS:\s+(\d+)/m)[1]), pss: Number(rollup.match(/^Pss:\s+(\d+)/m)[1]) };
}

async function measure(binary, menuHeight) {
  const folders = await freshHome();
  const line = await new Promise((resolve, reject) =>
    execFile(firstPaint, [String(menuHeight), binary], { env: { ...process.env, ...folders.env }, timeout: 40000 },
      (error, stdout) => (error ? reject(error) : resolve(stdout.trim()))),
  );
  const [ms, pidText] = line.split(' ');
  const pid = Number(pidText);
  try {
    await sleep(2000);
    let { rss, pss } = await memoryKb(pid);
    for (const web of await descendants(pid, 'WebKitWebProcess')) {
      const m = await memoryKb(web);
      rss += m.rss;
      pss += m.pss;
    }
    return { paintMs: Number(ms), rssMb: rss / 1024, pssMb: pss / 1024 };
  } finally {
    process.kill(pid, 'SIGKILL');
    await sleep(500);
    await rm(folders.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The page's timeline: every entry the engine keeps, by start, with its end where it lasts.
const TIMELINE = `
  const entries = performance.getEntries().map((e) => ({
    type: e.entryType,
    name: e.entryType === 'resource' ? e.name.replace(/^[a-z]+:\\/\\/localhost/, '') : e.name,
    start: e.startTime,
    end: e.entryType === 'navigation' ? undefined : e.startTime + e.duration,
    size: e.encodedBodySize,
  }));
  const nav = performance.getEntriesByType('navigation')[0];
  if (nav) for (const key of ['fetchStart', 'responseEnd', 'domInteractive', 'domContentLoadedEventStart', 'domContentLoadedEventEnd', 'domComplete', 'loadEventStart'])
    entries.push({ type: 'navigation', name: key, start: nav[key] });
  return entries.sort((a, b) => a.start - b.start);`;

async function traceOnce(script) {
  const folders = await freshHome();
  const copy = path.join(folders.home, path.basename(script));
  await mkdir(folders.dataPath, { recursive: true });
  await writeFile(copy, await readFile(script));
  await writeFile(path.join(folders.dataPath, 'recent-files.json'), JSON.stringify({ paths: [copy] }));
  await writeFile(path.join(folders.dataPath, 'last-script.json'), JSON.stringify({ path: copy }));
  const program = await Program.start({
    binary: path.join(buildDir, 'src/app/quorvallen-writer'),
    folders,
    ready: `document.querySelector('.writer-pane .cm-content') !== null`,
  });
  try {
    await sleep(1500);
    for (const e of await program.execute(TIMELINE)) {
      const span = e.end !== undefined && e.end - e.start >= 0.5 ? `–${e.end.toFixed(0).padStart(5)}` : '      ';
      const size = e.size ? ` ${(e.size / 1024).toFixed(0)} KB` : '';
      console.log(`${e.start.toFixed(0).padStart(6)}${span}  ${e.type.padEnd(10)} ${e.name}${size}`);
    }
  } finally {
    await program.stop();
    await rm(folders.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

if (traced) {
  for (let i = 0; i < runs; ++i) {
    console.log(`--- start ${i + 1}/${runs}`);
    await traceOnce(traced);
  }
  process.exit(0);
}

const results = { program: [], bare: [] };
for (let i = 0; i < runs; ++i) {
  results.bare.push(await measure(bare, 0));
  results.program.push(await measure(path.join(buildDir, 'src/app/quorvallen-writer'), 30));
}
for (const [name, list] of Object.entries(results)) {
  console.log(
    `${name.padEnd(8)} start to first paint ${median(list.map((r) => r.paintMs)).toFixed(0)} ms (median of ${list.length}; ` +
      `runs ${list.map((r) => r.paintMs.toFixed(0)).join(', ')}), memory ${median(list.map((r) => r.rssMb)).toFixed(0)} MB ` +
      `resident / ${median(list.map((r) => r.pssMb)).toFixed(0)} MB proportional (program + web process)`,
  );
}
