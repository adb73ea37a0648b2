// Whether the program has gone quiet: its process and its web processes, by the CPU time the
// kernel counts for them, so that a figure is not read while work from the step before still runs.

import { readFile } from 'node:fs/promises';
import { setTimeout as sleep } from 'node:timers/promises';

import { descendants } from '../driver.mjs';

/** The fields of a /proc/<pid>/stat text after the command's name. */
export function procStat(text) {
  return text.slice(text.lastIndexOf(')') + 2).split(' ');
}

/** CPU time used so far by `pids` together, in the kernel's ticks (10 ms). */
export async function cpuTicks(pids) {
  let ticks = 0;
  for (const pid of pids) {
    const fields = procStat(await readFile(`/proc/${pid}/stat`, 'utf8').catch(() => ''));
    ticks += Number(fields[11] ?? 0) + Number(fields[12] ?? 0);
  }
  return ticks;
}

/** `pid` and its web processes. */
export async function processTree(pid) {
  return [pid, ...(await descendants(pid, 'WebKit'))];
}

/**
 * Waits until `pid` and its web processes use under 5% of one core for half a second, at most
 * `ceilingMs`; answers when that half second began, or undefined if it never came.
 */
export async function idleFrom(pid, ceilingMs) {
  const until = Date.now() + ceilingMs;
  let before = await cpuTicks(await processTree(pid));
  let at = Date.now();
  while (Date.now() < until) {
    await sleep(500);
    const now = await cpuTicks(await processTree(pid));
    if (((now - before) * 10) / (Date.now() - at) < 0.05) return at;
    before = now;
    at = Date.now();
  }
  return undefined;
}
