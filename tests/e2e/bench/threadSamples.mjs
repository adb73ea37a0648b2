// What the page's thread did inside a stretch that none of the page's own code accounts for: the
// engine's memory poll, its allocator, its collector, layout and paint. Sampled from outside with
// `perf record` (kernel and native stacks), for the benchmark tools that trace.
import { spawn, execFile } from 'node:child_process';
import { once } from 'node:events';
import { rm } from 'node:fs/promises';
import { promisify } from 'node:util';

const SAMPLES_PER_SECOND = 499;

/**
 * What a sample's stack (innermost frame first) was doing, judged from the first frame that tells.
 * The engine's periodic memory measure reads /proc/self/smaps (the kernel's walk of the page tables
 * and the C library's sscanf of each line); what it then gives back goes through madvise.
 */
export function sampleKind(frames) {
  const stack = frames.join('\n');
  // Its reads of the file come through the C library's line reader (no frames above it: the
  // library keeps no frame pointers); nothing else on the page's thread reads lines.
  if (/show_smap|smaps_|__isoc99_sscanf|__vfscanf|__getdelim|_IO_file_underflow|^read \(\S*libc/.test(stack)) {
    return 'memory poll (reads its own mappings)';
  }
  if (/madvise|munmap|flush_tlb/.test(stack)) return 'memory given back (madvise, munmap)';
  if (/pas_lock_lock_slow|sched_yield/.test(stack)) return 'allocator lock, waited for';
  const top = frames.find((frame) => !frame.includes('[unknown] ([unknown])')) ?? '';
  if (top.includes('/perf-')) return 'script, compiled';
  if (top.includes('javascriptcoregtk')) return 'script engine (interpreter, compiler, collector)';
  if (/webkit2gtk|freetype|harfbuzz|cairo|pango|pixman/.test(top)) return 'page engine (style, layout, paint, DOM)';
  if (top.includes('kernel')) return 'kernel, other (page faults, scheduling)';
  return 'other native';
}

/** Samples from `perf script -F tid,time,ip,sym,dso`: [tid, monotonic ms, frames]. */
export function parsePerfScript(text) {
  const samples = [];
  let current = null;
  for (const line of text.split('\n')) {
    if (!line.trim()) {
      if (current) samples.push(current);
      current = null;
    } else if (!line.startsWith('\t')) {
      // A sample's first line, its thread id padded with spaces; its frames follow, each after a tab.
      const [tid, time] = line.trim().split(/\s+/);
      current = { tid: Number(tid), at: Number.parseFloat(time) * 1000, frames: [] };
    } else if (current) {
      current.frames.push(line.trim().replace(/^[0-9a-f]+ /, ''));
    }
  }
  if (current) samples.push(current);
  return samples;
}

/**
 * Samples `pids` (the page's processes) from now until `stop()`, which answers the samples of their
 * main threads. Times are on the wall clock (ms since the epoch), like the page's timeOrigin.
 */
export function sampleThreads(pids, file) {
  const wallMinusMonotonic = Date.now() - Number(process.hrtime.bigint()) / 1e6;
  const recorder = spawn(
    'perf',
    ['record', '-q', '-k', 'CLOCK_MONOTONIC', '-F', String(SAMPLES_PER_SECOND), '-g', '-o', file, '-p', pids.join(',')],
    { stdio: ['ignore', 'ignore', 'inherit'] },
  );
  const ended = once(recorder, 'exit');
  return {
    async stop() {
      recorder.kill('SIGINT');
      await ended;
      const { stdout } = await promisify(execFile)('perf', ['script', '-i', file, '-F', 'tid,time,ip,sym,dso'], {
        maxBuffer: 1 << 30,
      });
      await rm(file, { force: true });
      return parsePerfScript(stdout)
        .filter((sample) => pids.includes(sample.tid))
        .map((sample) => ({ ...sample, at: sample.at + wallMinusMonotonic }));
    },
  };
}

/** The main threads' time from `from` to `to` (wall clock ms), by kind, largest first; the rest was off the CPU. */
export function threadTimeBetween(samples, from, to) {
  const byKind = new Map();
  for (const sample of samples) {
    if (sample.at < from || sample.at > to) continue;
    const kind = sampleKind(sample.frames);
    byKind.set(kind, (byKind.get(kind) ?? 0) + 1000 / SAMPLES_PER_SECOND);
  }
  const kinds = [...byKind].sort((a, b) => b[1] - a[1]);
  const onCpu = kinds.reduce((sum, [, ms]) => sum + ms, 0);
  return { kinds, offCpu: Math.max(0, to - from - onCpu) };
}
