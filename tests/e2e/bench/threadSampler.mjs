// Samples the threads of the program's page process every few ms, to set the page's long stretches
// (actions16.mjs --trace prints them on the wall clock) against what each thread was doing:
//   node tests/e2e/bench/threadSampler.mjs --out samples.jsonl [--binary build/release/src/app/quorvallen-writer] [--interval-ms 4]
// Waits for a page process of that program, then writes one line per sample until it ends:
// the wall clock, the resident memory, now and then the count of mappings, and per thread its run time (ns, from schedstat), user and system ticks, state,
// wchan, and for the main thread its kernel stack's top frames; the same for the program's threads.
// Read the result with threadReport.mjs.
import { appendFileSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';

const { values: options } = parseArgs({
  options: {
    out: { type: 'string', default: 'thread-samples.jsonl' },
    'interval-ms': { type: 'string', default: '4' },
    name: { type: 'string', default: 'WebKitWebProcess' },
    // The program's binary: its page process is the one sampled (other programs may run beside it).
    binary: { type: 'string' },
  },
});

const binary = path.resolve(options.binary ?? 'build/release/src/app/quorvallen-writer');
const read = (file) => {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return null;
  }
};

/** The newest page process whose parent is the program: [page, program]. */
function pageProcess() {
  let found = null;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const cmd = read(`/proc/${entry}/cmdline`);
    if (!cmd || !cmd.includes(options.name)) continue;
    const stat = read(`/proc/${entry}/stat`);
    const parent = stat && Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    let parentBinary = null;
    try {
      parentBinary = readlinkSync(`/proc/${parent}/exe`);
    } catch {
      continue;
    }
    if (parentBinary === binary && Number(entry) > (found?.[0] ?? 0)) found = [Number(entry), parent];
  }
  return found;
}

function threadSample(pid, tid) {
  const base = `/proc/${pid}/task/${tid}`;
  const stat = read(`${base}/stat`);
  if (!stat) return null;
  const close = stat.lastIndexOf(')');
  const comm = stat.slice(stat.indexOf('(') + 1, close);
  const fields = stat.slice(close + 2).split(' ');
  const sched = read(`${base}/schedstat`);
  const sample = { tid, comm, state: fields[0], utime: Number(fields[11]), stime: Number(fields[12]), runNs: sched ? Number(sched.split(' ')[0]) : null };
  if (tid === pid) {
    sample.wchan = read(`${base}/wchan`);
    const stack = read(`${base}/stack`);
    if (stack) sample.stack = stack.split('\n').slice(0, 6).map((l) => l.replace(/^\[<[0-9a-f]+>\] /, '').replace(/\+0x.*$/, '')).filter(Boolean).join(' < ');
  }
  return sample;
}

writeFileSync(options.out, '');
let found = null;
while (!found) {
  found = pageProcess();
  if (!found) await sleep(100);
}
// The program's own threads too: the page's frames also wait on the window's process.
const [pid, program] = found;
console.error(`sampling page process ${pid} and program ${program} into ${options.out}`);
const interval = Number(options['interval-ms']);
let count = 0;
for (;;) {
  const tids = read(`/proc/${pid}/stat`) ? readdirSync(`/proc/${pid}/task`).map(Number) : null;
  if (!tids) break;
  const threads = tids.map((tid) => threadSample(pid, tid)).filter(Boolean);
  const programTids = read(`/proc/${program}/stat`) ? readdirSync(`/proc/${program}/task`).map(Number) : [];
  const programThreads = programTids.map((tid) => threadSample(program, tid)).filter(Boolean);
  // Resident pages, and now and then the count of mappings: the engine's memory poll reads both.
  const statm = read(`/proc/${pid}/statm`);
  const residentMb = statm ? (Number(statm.split(' ')[1]) * 4096) / 2 ** 20 : null;
  const mappings = ++count % 25 === 0 ? read(`/proc/${pid}/maps`)?.split('\n').length - 1 : undefined;
  appendFileSync(options.out, `${JSON.stringify({ at: Date.now(), pid, program, residentMb, mappings, threads, programThreads })}\n`);
  await sleep(interval);
}
console.error('the page process ended');
