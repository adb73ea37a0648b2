// Which kind of memory a running program's processes grow by: every `--every` seconds, each
// process of the program's tree (the program and its web processes) read from /proc/PID/smaps,
// its private pages summed by kind of mapping: the C heap, anonymous mappings by size (the script
// engine's heaps and the allocator's large regions are anonymous, of their own sizes), files
// (libraries, fonts, caches), and the rest by name.
//   node tests/e2e/bench/smaps-watch.mjs --binary PATH [--every 30] [--for 600] [--threads]
// The program is the newest process running `--binary` (a build's own executable, so another
// build's program on the same machine is not read).
// With --threads, each process's threads that ran since the last reading, with their share of a
// core and their wake-ups a second: what keeps a program at rest from being idle.

import { readdir, readFile, readlink } from 'node:fs/promises';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';

const { values: options } = parseArgs({
  options: {
    binary: { type: 'string' },
    every: { type: 'string', default: '30' },
    for: { type: 'string', default: '600' },
    threads: { type: 'boolean', default: false },
  },
});
if (!options.binary) throw new Error('--binary: the program whose memory to watch');

async function processes() {
  const list = [];
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = await readFile(`/proc/${name}/stat`, 'utf8').catch(() => null);
    if (!stat) continue;
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const command = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
    const exe = await readlink(`/proc/${name}/exe`).catch(() => '');
    list.push({ pid: Number(name), parent: Number(fields[1]), start: Number(fields[19]), command, exe });
  }
  return list;
}

async function programTree() {
  const all = await processes();
  const programs = all.filter((p) => p.exe === options.binary).sort((a, b) => b.start - a.start);
  if (programs.length === 0) return [];
  const tree = [programs[0]];
  for (let i = 0; i < tree.length; i++) for (const p of all) if (p.parent === tree[i].pid) tree.push(p);
  return tree.filter((p) => p === programs[0] || /WebKit/.test(p.command));
}

function kindOf(header, sizeKb) {
  const name = header.split(/\s+/).slice(5).join(' ');
  if (name === '[heap]') return 'C heap';
  if (name === '') {
    if (sizeKb >= 1024 * 1024) return 'anon ≥1 GiB (reserved regions)';
    if (sizeKb >= 64 * 1024) return 'anon 64 MiB–1 GiB';
    if (sizeKb >= 4 * 1024) return 'anon 4–64 MiB';
    if (sizeKb >= 1024) return 'anon 1–4 MiB';
    if (sizeKb > 132) return 'anon 132 KiB–1 MiB';
    return 'anon ≤132 KiB';
  }
  if (name.startsWith('/memfd:')) return `memfd ${name.slice(7).split(' ')[0]}`;
  if (name.startsWith('/')) return /\.so/.test(name) ? 'libraries' : 'other files';
  return name;
}

async function privateByKind(pid) {
  const text = await readFile(`/proc/${pid}/smaps`, 'utf8').catch(() => '');
  const kinds = new Map();
  let kind = null;
  let size = 0;
  for (const line of text.split('\n')) {
    if (/^[0-9a-f]+-[0-9a-f]+ /.test(line)) {
      const [from, to] = line.split(' ')[0].split('-').map((n) => parseInt(n, 16));
      size = (to - from) / 1024;
      kind = kindOf(line, size);
      const entry = kinds.get(kind) ?? { kb: 0, maps: 0 };
      entry.maps += 1;
      kinds.set(kind, entry);
    } else if (kind && /^Private_(Clean|Dirty):/.test(line)) {
      kinds.get(kind).kb += Number(line.split(/\s+/)[1]);
    }
  }
  return kinds;
}

/** Each thread's CPU time (clock ticks) and context switches, by thread id. */
async function threadCounters(pid) {
  const counters = new Map();
  for (const tid of await readdir(`/proc/${pid}/task`).catch(() => [])) {
    const stat = await readFile(`/proc/${pid}/task/${tid}/stat`, 'utf8').catch(() => null);
    const status = await readFile(`/proc/${pid}/task/${tid}/status`, 'utf8').catch(() => null);
    if (!stat || !status) continue;
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const switches = ['voluntary', 'nonvoluntary'].reduce(
      (sum, kind) => sum + Number(status.match(new RegExp(`^${kind}_ctxt_switches:\\s+(\\d+)`, 'm'))?.[1] ?? 0),
      0,
    );
    counters.set(tid, { name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')), ticks: Number(fields[11]) + Number(fields[12]), switches });
  }
  return counters;
}

/** The threads that ran between two readings `seconds` apart: share of a core (clock ticks are 1/100 s) and wake-ups a second. */
function busyThreads(before, after, seconds) {
  const rows = [];
  for (const [tid, now] of after) {
    const then = before.get(tid) ?? { ticks: 0, switches: 0 };
    const cpu = (now.ticks - then.ticks) / seconds;
    const wakes = (now.switches - then.switches) / seconds;
    if (cpu > 0 || wakes >= 1) rows.push({ name: now.name, cpu, wakes });
  }
  return rows.sort((a, b) => b.cpu - a.cpu || b.wakes - a.wakes).map((r) => `${r.name} ${r.cpu.toFixed(1)}% ${r.wakes.toFixed(0)}/s`);
}

const start = Date.now();
const firstSeen = new Map();
const lastThreads = new Map();
while (Date.now() - start < Number(options.for) * 1000) {
  const tree = await programTree();
  const minutes = ((Date.now() - start) / 60000).toFixed(1);
  for (const process of tree) {
    const kinds = await privateByKind(process.pid);
    const key = `${process.pid}`;
    if (!firstSeen.has(key)) firstSeen.set(key, kinds);
    const first = firstSeen.get(key);
    const total = [...kinds.values()].reduce((sum, entry) => sum + entry.kb, 0);
    // Pages of files (libraries, fonts) count as private only while no other process maps them.
    const own = [...kinds.entries()].filter(([kind]) => kind !== 'libraries' && kind !== 'other files').reduce((sum, [, entry]) => sum + entry.kb, 0);
    const rows = [...kinds.entries()]
      .filter(([, entry]) => entry.kb >= 1024)
      .sort((a, b) => b[1].kb - a[1].kb)
      .map(([kind, entry]) => `${kind} ${(entry.kb / 1024).toFixed(1)} (${((entry.kb - (first.get(kind)?.kb ?? 0)) / 1024).toFixed(1)}, ${entry.maps} maps)`);
    console.log(`${minutes} min ${process.command} ${process.pid}: private ${(total / 1024).toFixed(1)} MB, of it its own (no file pages) ${(own / 1024).toFixed(1)} MB: ${rows.join('; ')}`);
    if (options.threads) {
      const now = { at: Date.now(), counters: await threadCounters(process.pid) };
      const before = lastThreads.get(key);
      lastThreads.set(key, now);
      if (before) console.log(`  threads that ran: ${busyThreads(before.counters, now.counters, (now.at - before.at) / 1000).join('; ') || 'none'}`);
    }
  }
  await sleep(Number(options.every) * 1000);
}
