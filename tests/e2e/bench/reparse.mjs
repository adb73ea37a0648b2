// The derivation worker's parse after a small edit, under Node: the largest script the file commands
// accept (just under 16 MiB), derived once, then after each of a few small edits, by the worker's own
// request handler with and without the parse of the script before reused; and the parse alone.
//   node tests/e2e/bench/reparse.mjs [--rounds 3] [--script generated|real] [--skip-build]
// Prints each timing in milliseconds and the median of each; quote the load average beside them.
// `real` makes the script of copies of the real scripts beside the checkout (../shared/real-scripts).
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { loadavg } from 'node:os';
import { parseArgs } from 'node:util';

const here = import.meta.dirname;
const root = path.resolve(here, '../../..');
const { values: options } = parseArgs({
  options: {
    rounds: { type: 'string', default: '3' },
    script: { type: 'string', default: 'generated' },
    'skip-build': { type: 'boolean', default: false },
    out: { type: 'string', default: path.join(root, 'build/bench-node') },
  },
});

const LARGEST_BYTES = 16 * 1024 * 1024 - 4096;
if (!options['skip-build']) {
  execFileSync('npx', ['vite', 'build', '--config', 'bench/reparseTasks.config.ts', '--outDir', options.out], { cwd: path.join(root, 'web'), stdio: 'inherit' });
}
const tasks = await import(pathToFileURL(path.join(options.out, 'reparseTasks.mjs')).href);
const { scriptOfBytes } = await import('./pageActions.mjs');

function realScript() {
  const folder = [path.resolve(root, '../shared/real-scripts'), path.resolve(root, '../../shared/real-scripts')].find(existsSync);
  if (!folder) throw new Error('no real scripts beside the checkout');
  const once = readdirSync(folder).filter((name) => name.endsWith('.fountain')).sort()
    .map((name) => readFileSync(path.join(folder, name), 'utf8').replace(/\r\n?/g, '\n').trimEnd()).join('\n\n');
  let text = once;
  while (Buffer.byteLength(text) + Buffer.byteLength(once) + 2 <= LARGEST_BYTES) text += `\n\n${once}`;
  return text;
}

const script = options.script === 'real' ? realScript() : scriptOfBytes(tasks.longScript, LARGEST_BYTES);
const ROUNDS = Number(options.rounds);
/** Small edits, each made on the script as it is after the one before. */
const EDITS = [
  ['a word typed in the middle', (text) => { const at = text.indexOf('\n', text.length >> 1) ; return text.slice(0, at) + ' again' + text.slice(at); }],
  ['a scene heading typed at 60%', (text) => { const at = text.indexOf('\n\n', Math.floor(text.length * 0.6)) + 2; return `${text.slice(0, at)}INT. NEW ROOM - DAY\n\n${text.slice(at)}`; }],
  ['a word typed near the top', (text) => { const at = text.indexOf('\n', 2000); return text.slice(0, at) + ' yes' + text.slice(at); }],
];
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const f = (ms) => `${Math.round(ms)} ms`;

console.log(`script: ${options.script}, ${script.length} characters, ${script.split('\n').length} lines; load average ${loadavg().map((v) => v.toFixed(2)).join(' ')}`);
const rows = {};
const add = (name, ms) => (rows[name] ??= []).push(ms);
for (let round = 0; round < ROUNDS; round++) {
  for (const reuse of [false, true]) {
    const what = reuse ? 'reused' : 'whole';
    const derive = tasks.derivation(reuse);
    let text = script;
    add(`worker derivation, first (${what})`, derive(text));
    for (const [name, edit] of EDITS) {
      text = edit(text);
      add(`worker derivation after ${name} (${what})`, derive(text));
    }
    const parser = tasks.parser(reuse);
    text = script;
    add(`parse alone, first (${what})`, parser.parse(text));
    for (const [name, edit] of EDITS) {
      text = edit(text);
      add(`parse alone after ${name} (${what})`, parser.parse(text));
      if (reuse) console.log(`  ${name}: ${parser.reused()} pieces reused`);
    }
  }
  console.log(`round ${round + 1} done; load average ${loadavg().map((v) => v.toFixed(2)).join(' ')}`);
}
for (const [name, values] of Object.entries(rows)) console.log(`${name.padEnd(70)} median ${f(median(values)).padStart(9)}   (${values.map(f).join(', ')})`);
