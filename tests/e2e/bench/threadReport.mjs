// Sets the stretches that actions16.mjs --trace printed against threadSampler.mjs's samples:
//   node tests/e2e/bench/threadReport.mjs samples.jsonl bench-stderr.txt [--over 80]
// For each stretch over --over ms: each busy thread's run time within it, the main thread's user and
// system share, its states and its most seen kernel stacks.
import { readFileSync } from 'node:fs';
import { parseArgs } from 'node:util';

const { values: options, positionals } = parseArgs({ allowPositionals: true, options: { over: { type: 'string', default: '80' } } });
const [samplesFile, benchLog] = positionals;
const samples = readFileSync(samplesFile, 'utf8').trim().split('\n').map((l) => JSON.parse(l));

// Stretches: "started at S s since the epoch" then "stretches over 50 ms: a–b (n), …" relative to it.
const stretches = [];
let startedAt = null;
for (const line of readFileSync(benchLog, 'utf8').split('\n')) {
  const started = line.match(/started at ([\d.]+) s since the epoch/);
  if (started) startedAt = Number(started[1]) * 1000;
  const listed = line.match(/stretches over 50 ms: (.*)$/);
  if (listed && startedAt !== null) {
    for (const m of listed[1].matchAll(/(\d+)–(\d+) \((\d+)\)/g)) {
      if (Number(m[3]) >= Number(options.over)) stretches.push({ from: startedAt + Number(m[1]), to: startedAt + Number(m[2]), ms: Number(m[3]), rel: Number(m[1]) });
    }
  }
}

const byTid = (sample, which = 'threads') => new Map((sample[which] ?? []).map((t) => [t.tid, t]));
/** Each thread of `which` that ran 5 ms or more between the two samples. */
function busyThreads(before, after, which, main) {
  const a = byTid(before, which);
  const busy = [];
  for (const [tid, t] of byTid(after, which)) {
    const runMs = (t.runNs - (a.get(tid)?.runNs ?? 0)) / 1e6;
    if (runMs >= 5) busy.push(`${t.comm}${tid === main ? ' (main)' : ''} ${tid} ${runMs.toFixed(0)}`);
  }
  return busy.join(', ');
}
function describe(from, to) {
  const inside = samples.filter((s) => s.at >= from && s.at <= to);
  const before = samples.filter((s) => s.at < from).at(-1);
  const after = samples.find((s) => s.at > to);
  if (!before || !after) return 'no samples around it';
  const main = (s) => s.threads.find((t) => t.tid === s.pid);
  const mb = main(before);
  const ma = main(after);
  const states = {};
  const stacks = {};
  for (const s of inside) {
    const m = main(s);
    states[m.state] = (states[m.state] ?? 0) + 1;
    if (m.state !== 'R' && m.stack) stacks[m.stack] = (stacks[m.stack] ?? 0) + 1;
    else if (m.stack && m.stack.length) stacks[`R: ${m.stack}`] = (stacks[`R: ${m.stack}`] ?? 0) + 1;
  }
  const topStacks = Object.entries(stacks).sort((x, y) => y[1] - x[1]).slice(0, 4);
  const mappings = samples.filter((s) => s.mappings !== undefined && s.at <= to).at(-1)?.mappings;
  return [
    `resident ${before.residentMb?.toFixed(0)} MB, ${mappings ?? '?'} mappings`,
    `window ${before.at - from}..+${after.at - to} ms around it; page's threads run (ms): ${busyThreads(before, after, 'threads', after.pid)}`,
    `the program's threads run (ms): ${busyThreads(before, after, 'programThreads', after.program) || 'none over 5 ms'}`,
    `main user ${(ma.utime - mb.utime) * 10} ms, system ${(ma.stime - mb.stime) * 10} ms; states ${JSON.stringify(states)} over ${inside.length} samples`,
    ...topStacks.map(([st, n]) => `  ${n}× ${st}`),
  ].join('\n    ');
}

for (const s of stretches) console.log(`stretch @${s.rel} ms, ${s.ms} ms:\n    ${describe(s.from, s.to)}`);
