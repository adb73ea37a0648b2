// Start-up and memory of the program next to a bare WebKitGTK window, measured side by side.
//   xvfb-run -a node tests/e2e/bench/startup.mjs BUILD_DIR [runs]
// Start to first paint: this WebKitGTK reports no paint timing entries, so the page's load event
// end (navigation timing, on the wall clock; the first frame is drawn right after it) stands in for
// it, minus the process's start time from /proc; DOMContentLoaded is shown beside it. Memory:
// resident and proportional set size of the program and its web process, two seconds after load.
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { Program, descendants } from '../driver.mjs';

const buildDir = path.resolve(process.argv[2] ?? 'build/test');
const runs = Number(process.argv[3] ?? 7);
const bare = path.join(buildDir, 'qw-bare-window');
execFileSync('sh', ['-c', `cc -O2 -o ${bare} ${path.join(import.meta.dirname, 'bare_window.c')} $(pkg-config --cflags --libs webkit2gtk-4.1)`]);

async function processStartMs(pid) {
  const stat = await readFile(`/proc/${pid}/stat`, 'utf8');
  const ticks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  const boot = Number((await readFile('/proc/stat', 'utf8')).match(/^btime (\d+)$/m)[1]);
  const hz = Number(execFileSync('getconf', ['CLK_TCK']).toString());
  return boot * 1000 + (ticks * 1000) / hz;
}

async function memoryKb(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8');
  return { rss: Number(status.match(/^VmRSS:\s+(\d+)/m)[1]), pss: Number(rollup.match(/^Pss:\s+(\d+)/m)[1]) };
}

async function measure(binary, ready) {
  const program = await Program.start({ binary, ready, pidFrom: binary });
  try {
    await program.execute('return 1');
    const timing = await program.executeAsync(`const done = arguments[0];
      const read = () => {
        const t = performance.timing;
        if (!t.loadEventEnd) return setTimeout(read, 20);
        done({ loaded: t.loadEventEnd, dom: t.domContentLoadedEventEnd });
      };
      read();`);
    const startMs = await processStartMs(program.pid);
    await sleep(2000);
    const web = await descendants(program.pid, 'WebKitWebProcess');
    const ui = await memoryKb(program.pid);
    let rss = ui.rss;
    let pss = ui.pss;
    for (const pid of web) {
      const m = await memoryKb(pid);
      rss += m.rss;
      pss += m.pss;
    }
    return { paintMs: timing.loaded - startMs, domMs: timing.dom - startMs, rssMb: rss / 1024, pssMb: pss / 1024 };
  } finally {
    await program.stop();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const results = { program: [], bare: [] };
for (let i = 0; i < runs; ++i) {
  results.bare.push(await measure(bare, 'document.readyState === "complete"'));
  results.program.push(await measure(path.join(buildDir, 'src/app/quorvallen-writer')));
}
for (const [name, list] of Object.entries(results)) {
  console.log(
    `${name.padEnd(8)} start to load (first paint) ${median(list.map((r) => r.paintMs)).toFixed(0)} ms,` +
      ` to DOMContentLoaded ${median(list.map((r) => r.domMs)).toFixed(0)} ms (medians of ${list.length}),` +
      ` memory ${median(list.map((r) => r.rssMb)).toFixed(0)} MB resident / ${median(list.map((r) => r.pssMb)).toFixed(0)} MB proportional` +
      ` (program + web process)`,
  );
}
