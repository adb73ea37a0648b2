// Memory at rest, per process, for builds side by side: figure c's first reading (the program
// started with the long script as its last script, no automation, left until idle) without the
// rest of speed.mjs, for A/B of builds that differ in what the page builds at rest.
//   node tests/e2e/bench/rest-memory.mjs [--runs 3] [--script FILE] [--bare] [--settle 5000] [--kinds]
//        [--engine-env LABEL:NAME=VALUE]... LABEL=BINARY...
// The builds (and the bare window with --bare) are alternated `runs` times, each from a fresh home,
// under an X server of the figures' size. Each line gives the medians of the tree's proportional
// share (PSS, what figure c judges), and of the page's process its anonymous memory (its own heaps,
// code and stacks: the part that does not move with what other programs map) and its PSS.
// With --kinds, of the first round: each process's PSS; the page's process's anonymous memory by
// kind of mapping (the engine's large regions, the allocator's heaps by mapping size, library pages
// written to), its PSS by mapped file, and its threads by name (a worker alive is a thread); of the
// other processes, their PSS by mapped file; and which items of the ICU data the page's process
// holds resident (its locale, collation, time zone and line-breaking data, by the item each page
// belongs to; a fault maps its neighbours too, so an item can show a few pages without being read).
// A scratch build for a LABEL: change the page, `npx vite build` in web/, then build the program
// (`cmake --build build/release --target quorvallen-writer`) and copy the binary aside. The engine's
// own settings need no build: --engine-env gives one LABEL's program a setting of the page's engine
// (the program keeps a JSC_ setting found in its environment) or of the C allocator (MALLOC_ or
// GLIBC_TUNABLES, for all the program's processes), so one binary under two labels
// compares them in alternation. The proportional share of library pages falls as other programs
// on the machine map the same engine: compare builds within one run, and read the anonymous column
// across runs.

import { execFile } from 'node:child_process';
import { mkdir, open, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs, promisify } from 'node:util';
import { pathToFileURL } from 'node:url';
import { runUnderXvfb } from './underXvfb.mjs';

const here = import.meta.dirname;
const root = path.resolve(here, '../../..');
const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    runs: { type: 'string', default: '3' },
    script: { type: 'string' },
    bare: { type: 'boolean', default: false },
    settle: { type: 'string', default: '5000' },
    kinds: { type: 'boolean', default: false },
    // How many of the page's mapped files to list by PSS with --kinds.
    files: { type: 'string', default: '12' },
    'engine-env': { type: 'string', multiple: true, default: [] },
    tools: { type: 'string', default: path.join(root, 'build/release/bench') },
  },
});
if (positionals.length === 0 && !options.bare) throw new Error('name at least one build as LABEL=BINARY, or --bare');

runUnderXvfb();

const { freshHome, setLastScript } = await import('../driver.mjs');
const { idleFrom, processTree } = await import('./processIdle.mjs');
const run = promisify(execFile);

/** The helpers speed.mjs builds: the bare window and the first-paint watch. */
async function buildTools() {
  await mkdir(options.tools, { recursive: true });
  const webkit = (await run('pkg-config', ['--cflags', '--libs', 'webkit2gtk-4.1'])).stdout.trim().split(/\s+/);
  await run('cc', ['-O2', '-o', path.join(options.tools, 'bare-window'), path.join(here, 'bare_window.c'), ...webkit]);
  await run('cc', ['-O2', '-o', path.join(options.tools, 'first-paint'), path.join(here, 'first_paint.c'), '-lX11']);
}

/** The generated long script (figure c's), from the page's own source through Vite. */
async function longScript() {
  const vite = await import(pathToFileURL(path.join(root, 'web/node_modules/vite/dist/node/index.js')).href);
  const server = await vite.createServer({ root: path.join(root, 'web'), logLevel: 'silent', server: { middlewareMode: true } });
  try {
    return (await server.ssrLoadModule('/screenplay/testing/longScript.ts')).longScript();
  } finally {
    await server.close();
  }
}

async function homeWith(text) {
  const folders = await freshHome();
  await setLastScript(folders, text);
  return folders;
}

async function rollup(pid) {
  const text = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
  const mb = (field) => Number(text.match(new RegExp(`^${field}:\\s+(\\d+)`, 'm'))?.[1] ?? 0) / 1024;
  return { pss: mb('Pss'), rss: mb('Rss'), anonymous: mb('Anonymous') };
}

function sizeClass(kb) {
  if (kb >= 1024 * 1024) return '≥1 GiB';
  if (kb >= 64 * 1024) return '64 MiB–1 GiB';
  if (kb >= 4 * 1024) return '4–64 MiB';
  if (kb >= 1024) return '1–4 MiB';
  if (kb > 132) return '132 KiB–1 MiB';
  return '≤132 KiB';
}

/** Anonymous memory by kind of mapping, in MB, with the number of mappings of each kind. */
async function anonymousKinds(pid) {
  const kinds = new Map();
  let kind = null;
  for (const line of (await readFile(`/proc/${pid}/smaps`, 'utf8').catch(() => '')).split('\n')) {
    const head = line.match(/^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$/);
    if (head) {
      const [, from, to, perms, name] = head;
      const kb = (parseInt(to, 16) - parseInt(from, 16)) / 1024;
      kind = name === '' ? `anonymous ${perms} ${sizeClass(kb)}` : name.startsWith('/') ? 'written pages of mapped files' : name;
      const entry = kinds.get(kind) ?? { mb: 0, count: 0 };
      entry.count += 1;
      kinds.set(kind, entry);
      continue;
    }
    const anonymous = line.match(/^Anonymous:\s+(\d+)/);
    if (anonymous && kind) kinds.get(kind).mb += Number(anonymous[1]) / 1024;
  }
  return kinds;
}

/** PSS of each mapped file (and named region) of the process, in MB, largest first. */
async function filePss(pid) {
  const files = new Map();
  let name = null;
  for (const line of (await readFile(`/proc/${pid}/smaps`, 'utf8').catch(() => '')).split('\n')) {
    const head = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/);
    if (head) {
      name = head[1] === '' ? null : head[1];
      continue;
    }
    const pss = line.match(/^Pss:\s+(\d+)/);
    if (pss && name) files.set(name, (files.get(name) ?? 0) + Number(pss[1]) / 1024);
  }
  return [...files].sort((a, b) => b[1] - a[1]);
}

/** The process's threads by name, with how many of each. */
async function threadNames(pid) {
  const names = new Map();
  for (const task of await readdir(`/proc/${pid}/task`).catch(() => [])) {
    const name = (await readFile(`/proc/${pid}/task/${task}/comm`, 'utf8').catch(() => '?')).trim();
    names.set(name, (names.get(name) ?? 0) + 1);
  }
  return [...names].map(([name, count]) => (count > 1 ? `${name} ×${count}` : name)).sort();
}

/** The items of an ICU data library (name, start and end offset in the file), from its exported table. */
async function icuItems(library) {
  const symbols = (await run('nm', ['-D', '--defined-only', library])).stdout;
  const symbol = symbols.match(/^([0-9a-f]+) R icudt\d+_dat$/m);
  if (!symbol) return [];
  const sections = (await run('readelf', ['-SW', library])).stdout;
  const rodata = sections.match(/\.rodata\s+PROGBITS\s+([0-9a-f]+) ([0-9a-f]+) ([0-9a-f]+)/);
  if (!rodata) return [];
  const [address, offset, size] = rodata.slice(1).map((hex) => parseInt(hex, 16));
  const file = await readFile(library);
  const start = parseInt(symbol[1], 16) - address + offset;
  // The common data: a header, then a count and (name offset, data offset) pairs from the table.
  const table = start + file.readUInt16LE(start);
  const items = [];
  for (let i = 0, count = file.readUInt32LE(table); i < count; i++) {
    const name = table + file.readUInt32LE(table + 4 + i * 8);
    items.push({ name: file.subarray(name, file.indexOf(0, name)).toString(), from: table + file.readUInt32LE(table + 8 + i * 8) });
  }
  items.sort((a, b) => a.from - b.from);
  items.forEach((item, i) => (item.to = items[i + 1]?.from ?? offset + size));
  return items;
}

/** KB of each ICU data item resident in the process (present pages of its mapping), largest first. */
async function icuResident(pid) {
  const maps = (await readFile(`/proc/${pid}/maps`, 'utf8').catch(() => '')).split('\n');
  const mapped = maps.map((line) => line.split(/\s+/)).filter((fields) => /\/libicudata\.so/.test(fields[5] ?? ''));
  if (mapped.length === 0) return [];
  const items = await icuItems(mapped[0][5]);
  const present = new Set();
  const pagemap = await open(`/proc/${pid}/pagemap`, 'r').catch(() => null);
  if (!pagemap) return [];
  try {
    for (const [range, , fileOffset] of mapped) {
      const [from, to] = range.split('-').map((hex) => parseInt(hex, 16));
      const pages = (to - from) / 4096;
      const entries = Buffer.alloc(pages * 8);
      await pagemap.read(entries, 0, entries.length, (from / 4096) * 8);
      const first = parseInt(fileOffset, 16) / 4096;
      for (let page = 0; page < pages; page++) if (entries.readBigUInt64LE(page * 8) >> 63n) present.add(first + page);
    }
  } finally {
    await pagemap.close();
  }
  const resident = [];
  for (const item of items) {
    let pages = 0;
    for (let page = Math.floor(item.from / 4096); page <= Math.floor((item.to - 1) / 4096); page++) if (present.has(page)) pages++;
    if (pages) resident.push([item.name, pages * 4]);
  }
  return [[`all (${present.size * 4} KB resident)`, 0], ...resident.sort((a, b) => b[1] - a[1])];
}

async function readingOf(build, text, withKinds) {
  const folders = await homeWith(text);
  const box = build.bare ? '0,0,400,100' : '500,180,550,240';
  const { stdout } = await run(path.join(options.tools, 'first-paint'), [box, build.binary], {
    env: { ...process.env, ...folders.env, ...build.env },
    timeout: 40000,
  });
  const pid = Number(stdout.trim().split(' ')[1]);
  try {
    await idleFrom(pid, 8000);
    await sleep(Number(options.settle));
    const pids = await processTree(pid);
    let pss = 0;
    let page = null;
    let kinds = null;
    const processes = [];
    for (const each of pids) {
      const memory = await rollup(each);
      pss += memory.pss;
      const command = (await readFile(`/proc/${each}/cmdline`, 'utf8').catch(() => '')).split('\0')[0];
      processes.push({ name: path.basename(command), ...memory, files: withKinds ? await filePss(each) : [] });
      if (!command.endsWith('WebKitWebProcess')) continue;
      page = memory;
      if (withKinds) kinds = { anonymous: await anonymousKinds(each), files: await filePss(each), threads: await threadNames(each), icu: await icuResident(each) };
    }
    return { pss, page, kinds, pids, processes };
  } finally {
    for (const each of await processTree(pid)) {
      try {
        process.kill(each, 'SIGKILL');
      } catch {
        // Already gone.
      }
    }
    await sleep(300);
    await rm(folders.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

await buildTools();
const text = options.script ? await readFile(options.script, 'utf8') : await longScript();
const builds = positionals.map((given) => {
  const at = given.indexOf('=');
  if (at < 1) throw new Error(`${given}: expected LABEL=BINARY`);
  return { label: given.slice(0, at), binary: path.resolve(given.slice(at + 1)), env: {}, readings: [] };
});
for (const given of options['engine-env']) {
  const match = given.match(/^([^:]+):(JSC_\w+|MALLOC_\w+|GLIBC_TUNABLES)=(.*)$/);
  if (!match) throw new Error(`${given}: expected LABEL:NAME=VALUE, NAME a JSC_ or MALLOC_ setting or GLIBC_TUNABLES`);
  const build = builds.find((each) => each.label === match[1]);
  if (!build) throw new Error(`${given}: no build is labelled ${match[1]}`);
  build.env[match[2]] = match[3];
}
if (options.bare) builds.unshift({ label: 'bare window', binary: path.join(options.tools, 'bare-window'), bare: true, env: {}, readings: [] });

for (let round = 0; round < Number(options.runs); round++) {
  for (const build of builds) {
    const reading = await readingOf(build, text, options.kinds && round === 0);
    build.readings.push(reading);
    console.error(`· ${build.label}, round ${round + 1}: PSS ${reading.pss.toFixed(1)} MB, page's anonymous ${reading.page?.anonymous.toFixed(1)} MB`);
  }
}

const width = Math.max(...builds.map((b) => b.label.length));
console.log(`${'build'.padEnd(width)}  PSS, all processes  page's process: anonymous  PSS`);
for (const build of builds) {
  const of = (pick) => median(build.readings.map(pick)).toFixed(1).padStart(6);
  console.log(`${build.label.padEnd(width)}  ${of((r) => r.pss)} MB${' '.repeat(12)}${of((r) => r.page?.anonymous ?? 0)} MB${' '.repeat(12)}${of((r) => r.page?.pss ?? 0)} MB`);
  const first = build.readings[0];
  if (!first.kinds) continue;
  console.log(`  processes (PSS / RSS / anonymous): ${first.processes.map((p) => `${p.name} ${p.pss.toFixed(1)} / ${p.rss.toFixed(1)} / ${p.anonymous.toFixed(1)} MB`).join(', ')}`);
  console.log("  the page's process, anonymous memory by kind:");
  for (const [kind, { mb, count }] of [...first.kinds.anonymous].sort((a, b) => b[1].mb - a[1].mb)) {
    if (mb >= 0.1) console.log(`    ${mb.toFixed(1).padStart(6)} MB in ${String(count).padStart(4)} mappings  ${kind}`);
  }
  console.log("  the page's process, PSS by mapped file:");
  for (const [file, mb] of first.kinds.files.slice(0, Number(options.files))) console.log(`    ${mb.toFixed(1).padStart(6)} MB  ${file}`);
  for (const each of first.processes.filter((p) => p.name !== 'WebKitWebProcess')) {
    console.log(`  ${each.name}, PSS by mapped file:`);
    for (const [file, mb] of each.files.slice(0, Number(options.files))) console.log(`    ${mb.toFixed(1).padStart(6)} MB  ${file}`);
  }
  console.log(`  the page's process, threads: ${first.kinds.threads.join(', ')}`);
  const [icuAll, ...icu] = first.kinds.icu;
  if (icuAll) {
    console.log(`  the page's process, ICU data items resident, ${icuAll[0]}:`);
    for (const [item, kb] of icu.slice(0, Number(options.files))) console.log(`    ${String(kb).padStart(6)} KB  ${item}`);
  }
}
