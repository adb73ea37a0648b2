// What settings of the page's engine cost the long loops on the largest script, by the CPU time the
// kernel counts for the page's process (its main thread, and all its threads with the workers that
// ended), not by the wall clock, so that it holds on a loaded machine:
//   node tests/e2e/bench/engine-cost.mjs [--rounds 3] [--build-dir build/release] [--exports PDF,Final Draft]
//        LABEL[:JSC_NAME=VALUE,...]...
// Each round starts the release program once per LABEL, in turn, on the generated script of just
// under 16 MiB, with that label's engine settings in its environment (the program keeps a JSC_
// setting it finds there), and measures: the open (start until the page is whole and idle), then
// File ▸ Export ▸ PDF and Final Draft (click until the file is written whole). Prints the medians
// of each label's rounds and each against the first label's. The cost per key in typing is
// key-costs.mjs's (`--script long --engine-env`).
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';
import { execFileSync } from 'node:child_process';
import { runUnderXvfb } from './underXvfb.mjs';

const here = import.meta.dirname;
const root = path.resolve(here, '../../..');
const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    rounds: { type: 'string', default: '3' },
    'build-dir': { type: 'string', default: path.join(root, 'build/release') },
    exports: { type: 'string', default: 'PDF,Final Draft' },
  },
});
if (positionals.length === 0) throw new Error('name at least one LABEL[:JSC_NAME=VALUE,...]');

runUnderXvfb();

const { Program, descendants, freshHome, setLastScript, stopWithPage, waitFor } = await import('../driver.mjs');
const { idleFrom, procStat } = await import('./processIdle.mjs');
const { MENU_ITEM, clickIn, openMenu } = await import('./pageActions.mjs');
// The page shows the whole script: its text, every scene listed, the status bar's figures.
const WHOLE_NOW = `
  const [figures, length] = arguments;
  const content = document.querySelector('.writer-pane .cm-content');
  if (!content || content.cmTile.root.view.state.doc.length !== length) return false;
  const row = document.querySelector('nav[aria-label=Scenes] .writer-scenes__row');
  if (Number(row?.getAttribute('aria-setsize')) !== figures.scenes) return false;
  const status = document.querySelector('.writer-status__figures')?.textContent ?? '';
  return status.includes('/' + figures.scenes) && status.includes('/' + figures.pages);`;
const actions = await import('./pageActions.mjs');

const buildDir = path.resolve(options['build-dir']);
const binary = path.join(buildDir, 'src/app/quorvallen-writer');
const LARGEST_BYTES = 16 * 1024 * 1024 - 4096;
const CEILING_MS = 600000;
const tools = path.join(buildDir, 'bench/node');
if (!existsSync(path.join(tools, 'speedTasks.mjs'))) {
  execFileSync('npx', ['vite', 'build', '--config', 'bench/speedTasks.config.ts', '--outDir', tools], { cwd: path.join(root, 'web'), stdio: 'inherit' });
}
const tasks = await import(path.join(tools, 'speedTasks.mjs'));
const text = actions.scriptOfBytes(tasks.longScript, LARGEST_BYTES);
const bytes = Buffer.byteLength(text);
const figures = { length: text.length, scenes: tasks.sceneLines(text).length, pages: tasks.pageCount(text) };

const labels = positionals.map((given) => {
  const [label, settings = ''] = given.split(/:(.*)/s);
  const env = {};
  for (const pair of settings.split(',').filter(Boolean)) {
    const match = pair.match(/^(JSC_\w+)=(.*)$/);
    if (!match) throw new Error(`${pair}: expected JSC_NAME=VALUE`);
    env[match[1]] = match[2];
  }
  return { label, env, readings: [] };
});

const ticksMs = (fields) => (Number(fields[11] ?? 0) + Number(fields[12] ?? 0)) * 10;
/** CPU ms of the page's process: `all` its threads, ended ones too; `main` its main thread. */
async function pageCpu(pid) {
  const all = ticksMs(procStat(await readFile(`/proc/${pid}/stat`, 'utf8')));
  const main = ticksMs(procStat(await readFile(`/proc/${pid}/task/${pid}/stat`, 'utf8')));
  const threads = (await readdir(`/proc/${pid}/task`)).length;
  return { all, main, threads };
}
const load = () => readFile('/proc/loadavg', 'utf8').then((l) => l.split(' ').slice(0, 3).join(' '));

async function reading({ label, env }) {
  const folders = await freshHome();
  await setLastScript(folders, text, 'largest.fountain');
  const out = await mkdtemp(path.join(tmpdir(), 'qw-engine-cost-'));
  const answers = path.join(folders.home, 'dialog-answers');
  await writeFile(answers, '');
  const program = await Program.start({ binary, folders, env: { ...env, QW_TEST_DIALOG_ANSWERS: answers }, startTimeoutMs: CEILING_MS });
  const result = {};
  try {
    // Polled: on a loaded machine the open outlasts the driver's limit on one script.
    await waitFor(() => program.execute(WHOLE_NOW, [figures, text.length]).catch(() => false), { timeoutMs: CEILING_MS, intervalMs: 500, what: 'the page whole' });
    await idleFrom(program.pid, 60000);
    const [page] = await descendants(program.pid, 'WebKitWebProcess');
    let before = await pageCpu(page);
    result.open = before;
    const wholeFiles = [
      ['PDF', 'PDF', 'export.pdf', (b) => b.subarray(-8).toString('latin1').includes('%%EOF')],
      ['Final Draft', 'Final Draft (.fdx)', 'export.fdx', (b) => /<\/FinalDraft>\s*$/.test(b.subarray(-64).toString('utf8'))],
    ];
    for (const [name, item, file, whole] of wholeFiles.filter(([name]) => options.exports.split(',').includes(name))) {
      const target = path.join(out, file);
      await writeFile(answers, `accept ${target}\n`, { flag: 'a' });
      await sleep(700);
      before = await pageCpu(page);
      await openMenu(program, 'File', 'Export');
      const [script, args] = clickIn(MENU_ITEM, item);
      await program.execute(script, args);
      await waitFor(async () => existsSync(target) && whole(await readFile(target)), { timeoutMs: CEILING_MS, intervalMs: 50, what: `${file} written whole` });
      const after = await pageCpu(page);
      result[name] = { all: after.all - before.all, main: after.main - before.main, threads: after.threads };
      await idleFrom(program.pid, 60000);
    }
  } finally {
    await stopWithPage(program);
    await rm(out, { recursive: true, force: true });
  }
  return result;
}

console.log(`The 16 MiB script: ${bytes} bytes, ${figures.scenes} scenes, ${figures.pages} pages; ${binary}; load average ${await load()}`);
const loops = ['open', ...options.exports.split(',')];
for (let round = 1; round <= Number(options.rounds); round++) {
  for (const each of labels) {
    const got = await reading(each);
    each.readings.push(got);
    console.error(`· ${each.label}, round ${round} (load ${await load()}): ${loops.map((loop) => `${loop} main ${got[loop]?.main} / all ${got[loop]?.all} ms`).join('; ')}`);
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const width = Math.max(...labels.map((l) => l.label.length));
console.log(`\nCPU ms of the page's process, median of ${options.rounds} rounds: main thread / all threads (against ${labels[0].label})`);
for (const each of labels) {
  const cells = loops.map((loop) => {
    const main = median(each.readings.map((r) => r[loop].main));
    const all = median(each.readings.map((r) => r[loop].all));
    const base = labels[0].readings;
    const ratio = (value, pick) => (value / median(base.map((r) => r[loop][pick]))).toFixed(2);
    return `${loop} ${main} / ${all} (${ratio(main, 'main')}×, ${ratio(all, 'all')}×)`;
  });
  console.log(`${each.label.padEnd(width)}  ${cells.join('   ')}`);
}
console.log(`load average at the end ${await load()}`);
