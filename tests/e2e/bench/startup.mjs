// Start-up and memory of the program next to a bare WebKitGTK window showing an almost empty page,
// measured side by side, alternating, each run in a fresh home, without any automation:
//   xvfb-run -a node tests/e2e/bench/startup.mjs BUILD_DIR [runs]
// Start to first paint: from the fork to the first frame in which the window's page area (below
// the menu bar) shows anything but its background (first_paint.c polls the window every 2 ms).
// Memory: resident and proportional set size of the program and its web process, two seconds
// after that first paint.
import { execFile, execFileSync } from 'node:child_process';
import { readFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { descendants, freshHome } from '../driver.mjs';

const buildDir = path.resolve(process.argv[2] ?? 'build/test');
const runs = Number(process.argv[3] ?? 7);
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
