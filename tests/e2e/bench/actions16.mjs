// The writer's actions on the largest script the file commands accept (just under 16 MiB), in the
// release program's real window:
//   node tests/e2e/bench/actions16.mjs [--build-dir build/release] [--only read,views,lists,exports,clicks,save,sync,reopen,size] [--trace]
// Opens the generated script, then for each action prints the longest time between two of the
// page's frames (from the action until it is done and 1.5 s after) and the time until it is done:
// Read with the cursor at the top and at 60%, scene jumps while reading, Read → Write, Cast,
// Locations, the scene and character lists shown and hidden, a scene jump from the scene list,
// File ▸ Export ▸ PDF, Final Draft and Fountain (until the file is written whole), Export ▸ PDF
// clicked three times and then Final Draft while the first is made (with --only clicks), Save As…, Put on
// Quorvallen and a sync of a small edit against the service's stand-in, closing the window and
// opening the script again. With --only size: the page process's size (mappings, resident and own
// memory) and what one read of its whole /proc/<pid>/smaps costs, at rest, while typing, during a
// PDF export and after it, with the stretches over 50 ms in each (the engine's memory check reads
// that same text on the page's thread every 10 s). With --trace each stretch over 50 ms is listed; to see what each
// thread was doing in them, run threadSampler.mjs beside it and threadReport.mjs on both outputs.
// Needs the release build with the automation option (see speed.mjs) and the window helper
// (`cc -O2 -o build/test/qw-x11-window tests/e2e/x11_window.c -lX11 -lXtst`, or QW_WINDOW_HELPER).
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';
import { countExportWorkers, exportWorkersSeen } from '../exportWorkers.mjs';
import { runUnderXvfb } from './underXvfb.mjs';

const here = import.meta.dirname;
const root = path.resolve(here, '../../..');
const { values: options } = parseArgs({
  options: {
    'build-dir': { type: 'string', default: path.join(root, 'build/release') },
    only: { type: 'string', default: 'read,views,lists,exports,save,sync,reopen' },
    trace: { type: 'boolean', default: false },
    // Which exports to run: PDF, Final Draft, Fountain.
    exports: { type: 'string', default: 'PDF,Final Draft,Fountain' },
    // With --only size: a folder to keep the page process's smaps in at the end of each phase.
    'keep-smaps': { type: 'string' },
  },
});

runUnderXvfb();

const { KEY, Program, descendants, setLastScript, stopWithPage, waitFor } = await import('../driver.mjs');
const { idleFrom } = await import('./processIdle.mjs');
const actions = await import('./pageActions.mjs');
const { CLICK_SCENE_ROW, FRAMES_FROM_NOW, LONGEST_FRAME_GAP, MARK_CALLS, SETTLE_AFTER_MS, MENU_ITEM, READ_SHOWN, WHOLE, clickByText, clickIn, cursorAt, headerSays, inPage, linkAccount, openMenu, showSceneRow, timeAction } = actions;
const { startServiceStandin } = await import('./serviceStandin.mjs');

const ONLY = new Set(options.only.split(','));
const buildDir = path.resolve(options['build-dir']);
const binary = path.join(buildDir, 'src/app/quorvallen-writer');
/** The largest script the file commands accept is 16 MiB; this one stays just under it. */
const LARGEST_BYTES = 16 * 1024 * 1024 - 4096;
const CEILING_MS = 180000;
/** The PDF of this script takes a minute on a quiet machine, and several on a busy one. */
const EXPORT_CEILING_MS = 600000;

// The page's own work bundled for Node: the generated script, its scenes and pages.
const tools = path.join(buildDir, 'bench/node');
if (!existsSync(path.join(tools, 'speedTasks.mjs'))) {
  execFileSync('npx', ['vite', 'build', '--config', 'bench/speedTasks.config.ts', '--outDir', tools], { cwd: path.join(root, 'web'), stdio: 'inherit' });
}
const tasks = await import(path.join(tools, 'speedTasks.mjs'));

const rows = [];
const f = (v) => (v === undefined || v === null || Number.isNaN(v) ? '–' : Math.round(v).toString());
function row(name, { longestMs, doneMs }, note = '') {
  rows.push([name, longestMs, doneMs, note]);
  console.error(`· ${name}: longest ${f(longestMs)} ms between frames, done after ${f(doneMs)} ms${note ? ` (${note})` : ''}`);
}

/** Runs one action, traced with --trace, and puts its row in the table. */
async function timed(program, name, action, settled, note) {
  await sleep(700);
  if (options.trace) await program.execute(`${MARK_CALLS}`);
  const result = await timeAction(program, action, settled);
  if (options.trace) await actions.printStretches(program);
  row(name, result, typeof note === 'function' ? await note() : note);
  return result;
}

const text = actions.scriptOfBytes(tasks.longScript, LARGEST_BYTES);
const bytes = Buffer.byteLength(text);
const sceneLines = tasks.sceneLines(text);
const figuresOf = (script) => ({ length: script.length, scenes: tasks.sceneLines(script).length, pages: tasks.pageCount(script) });
const figures = figuresOf(text);
const load = () => readFile('/proc/loadavg', 'utf8').then((l) => l.split(' ').slice(0, 3).join(' '));
console.log(`The 16 MiB script: ${bytes} bytes, ${figures.scenes} scenes, ${figures.pages} pages; ${binary}; load average ${await load()}`);

const service = await startServiceStandin();
const { folders, control } = service;
const scriptPath = await setLastScript(folders, text, 'The Largest Night.fountain');
const out = await mkdtemp(path.join(tmpdir(), 'qw-actions16-'));
const answers = path.join(folders.home, 'dialog-answers');
const { writeFile } = await import('node:fs/promises');
await writeFile(answers, '');
const answerDialogs = (...lines) => writeFile(answers, lines.map((line) => `${line}\n`).join(''), { flag: 'a' });
const env = { ...service.env, QW_TEST_DIALOG_ANSWERS: answers };

/** Starts the program on its last script, `expected`, until the page is whole; one that fails to get there is stopped. */
async function start(expected = text) {
  const started = Date.now();
  const program = await Program.start({ binary, folders, env, startTimeoutMs: CEILING_MS });
  try {
    const whole = await program.executeAsync(WHOLE, [figuresOf(expected), expected.length], CEILING_MS);
    return { program, opened: { longestMs: whole.longestFrameMs, doneMs: whole.at - started } };
  } catch (error) {
    await stopWithPage(program, { keepHome: true });
    throw error;
  }
}


/** The file at `target`, once written: its bytes. */
async function written(target, whole) {
  await waitFor(async () => existsSync(target) && whole(await readFile(target)), { timeoutMs: EXPORT_CEILING_MS, intervalMs: 50, what: `${path.basename(target)} written whole` });
}

/**
 * The page process's size as the engine's memory check meets it: its mappings, resident and own
 * (private) memory, and the time one whole read of /proc/<pid>/smaps takes from here (the same text
 * the check reads and parses on the page's thread).
 */
function pageSize(pid) {
  const mappings = readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n').length - 1;
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kb = (field) => Number(rollup.match(new RegExp(`^${field}:\\s+(\\d+)`, 'm'))?.[1] ?? 0);
  const started = performance.now();
  let own = 0;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    if (line.startsWith('Private_')) own += Number(line.slice(line.indexOf(':') + 1).trim().split(' ')[0]);
  }
  const readMs = Math.round(performance.now() - started);
  return { mappings, residentMb: Math.round(kb('Rss') / 1024), ownMb: Math.round(own / 1024), readMs };
}
const sizeRows = [];

const noticeText = `return [...document.querySelectorAll('[role=status], [role=alert], .writer-header__status')].map((e) => e.textContent.trim()).filter(Boolean).join(' | ')`;

/** Runs one part of the actions; a failure is said and the next part runs. */
async function part(name, work) {
  try {
    await work();
  } catch (error) {
    console.error(`· the ${name} part failed: ${error.message.split('\n')[0]}`);
    rows.push([`${name}: FAILED`, null, null, error.message.split('\n')[0]]);
  }
}

let { program, opened } = await start();
row('open: start → text, scene list and status bar whole', opened);
try {
  await idleFrom(program.pid, 60000);
  const tab = (name) => clickIn('.writer-pane__tab', name);
  const readNow = () => inPage(program, READ_SHOWN, 'the read view', CEILING_MS);
  const writeNow = () => inPage(program, `document.querySelector('.writer-pane[data-mode=write]')`, 'the editor', CEILING_MS);
  const sceneDrawn = (index) => () =>
    inPage(program, `document.querySelector('.writer-read__run[data-line="${sceneLines[index] - 1}"]')`, 'the scene drawn', CEILING_MS);

  if (ONLY.has('read')) await part('read', async () => {
    await cursorAt(program, 0);
    await timed(program, 'Write → Read, cursor at the top (first time)', tab('Read'), readNow);
    for (const share of [0.9, 0.1]) {
      const index = Math.floor(share * (sceneLines.length - 1));
      await showSceneRow(program, index);
      await timed(program, `scene jump while reading (to ${share * 100}%)`, [CLICK_SCENE_ROW, [index]], sceneDrawn(index));
    }
    await timed(program, 'Read → Write', tab('Write'), writeNow);
    await cursorAt(program, 0.6);
    await timed(program, 'Write → Read, cursor at 60%', tab('Read'), readNow);
    await timed(program, 'Read → Write, again', tab('Write'), writeNow);
  });
  if (ONLY.has('views')) await part('views', async () => {
    await timed(program, 'Write → Cast', tab('Cast'), () => inPage(program, `document.querySelector('.writer-pane[data-mode=cast]')`, 'the cast', CEILING_MS));
    // The note: how many scene rows stand as elements once the sheet is whole (only those near the view).
    await timed(program, 'Cast → Locations', tab('Locations'), () =>
      inPage(program, `document.querySelector('.writer-pane[data-mode=locations]')`, 'the locations', CEILING_MS), async () => {
      await inPage(program, `document.querySelector('.writer-pane__locations-layer .writer-sheet[aria-busy=false]')`, 'the locations sheet whole', CEILING_MS);
      const rows = await program.execute(`return document.querySelectorAll('.writer-pane__locations-layer .writer-location__scene[aria-label]').length`);
      return `${rows} scene rows as elements once whole`;
    });
    await timed(program, 'Locations → Write', tab('Write'), writeNow);
  });
  if (ONLY.has('lists')) await part('lists', async () => {
    for (const [label, name] of [['scene list', 'Toggle scene list'], ['character list', 'Toggle character list']]) {
      await timed(program, `${label} shown or hidden`, clickIn('.writer-pane__tool', name), async () => {});
      await timed(program, `${label} shown or hidden, back`, clickIn('.writer-pane__tool', name), async () => {});
    }
    // The list shown again, for the jump from it.
    if (!(await program.execute(`return Boolean(document.querySelector('nav[aria-label=Scenes]'))`))) {
      await clickByText(program, '.writer-pane__tool', 'Toggle scene list');
      await inPage(program, `document.querySelector('nav[aria-label=Scenes]')`, 'the scene list');
    }
    const index = Math.floor(0.75 * (sceneLines.length - 1));
    await showSceneRow(program, index);
    await timed(program, 'scene jump from the scene list (to 75%)', [CLICK_SCENE_ROW, [index]], () =>
      inPage(program, `(() => { const v = document.querySelector('.writer-pane .cm-content').cmTile.root.view;
        return v.state.doc.lineAt(v.state.selection.main.head).number === ${sceneLines[index]}; })()`, 'the cursor at the scene', CEILING_MS));
  });
  if (ONLY.has('size')) await part('size', async () => {
    const [page] = await descendants(program.pid, 'WebKitWebProcess');
    const sizes = [];
    const sample = () => sizes.push(pageSize(page));
    /** Watches the frames while `work` runs and the page is sampled every second; one row. */
    const phase = async (name, work) => {
      sizes.length = 0;
      await program.execute(`${FRAMES_FROM_NOW}\nreturn true;`);
      sample();
      const every = setInterval(sample, 1000);
      try {
        await work();
      } finally {
        clearInterval(every);
      }
      sample();
      if (options['keep-smaps']) writeFileSync(path.join(options['keep-smaps'], `${name.split(/[ ,]/)[0]}-${sizeRows.length}.smaps`), readFileSync(`/proc/${page}/smaps`));
      const gaps = await program.execute('return window.__qwFrames.gaps');
      const most = (key) => Math.max(...sizes.map((s) => s[key]));
      sizeRows.push([name, most('mappings'), most('residentMb'), most('ownMb'), most('readMs'), gaps.map(([a, b]) => b - a)]);
      console.error(`· size, ${name}: at most ${most('mappings')} mappings, ${most('residentMb')} MB resident, ${most('ownMb')} MB own, smaps read ${most('readMs')} ms; stretches over 50 ms: ${gaps.map(([a, b]) => `${a}–${b} (${b - a})`).join(', ') || 'none'}`);
    };
    await phase('at rest, 25 s', () => sleep(25000));
    await program.execute(`const v = document.querySelector('.writer-pane .cm-content').cmTile.root.view;
      v.dispatch({ selection: { anchor: Math.floor(v.state.doc.length / 2) }, scrollIntoView: true }); v.focus(); return true;`);
    await phase('typing, 2 keys a second for 25 s', async () => {
      for (let i = 0; i < 50; i++) {
        await program.typeKeys(['a']);
        await sleep(500);
      }
    });
    const target = path.join(out, 'size.pdf');
    await answerDialogs(`accept ${target}`);
    await openMenu(program, 'File', 'Export');
    await phase('during File ▸ Export ▸ PDF', async () => {
      await program.execute(...clickIn(MENU_ITEM, 'PDF'));
      await written(target, (b) => b.subarray(-8).toString('latin1').includes('%%EOF'));
    });
    await phase('after the export, 25 s', () => sleep(25000));
  });
  if (ONLY.has('exports')) await part('exports', async () => {
    const wholeFiles = [
      ['PDF', 'PDF', 'export.pdf', (b) => b.subarray(-8).toString('latin1').includes('%%EOF')],
      ['Final Draft', 'Final Draft (.fdx)', 'export.fdx', (b) => /<\/FinalDraft>\s*$/.test(b.subarray(-64).toString('utf8'))],
      ['Fountain', 'Fountain', 'export.fountain', (b) => b.length >= bytes - 64 && b.toString('utf8').trimEnd() === text.trimEnd()],
    ];
    for (const [label, item, file, whole] of wholeFiles.filter(([label]) => options.exports.split(',').includes(label))) {
      const target = path.join(out, file);
      await answerDialogs(`accept ${target}`);
      await openMenu(program, 'File', 'Export');
      await timed(program, `File ▸ Export ▸ ${label}`, clickIn(MENU_ITEM, item), () => written(target, whole), async () => `${(await stat(target)).size} bytes`);
    }
  });
  if (ONLY.has('clicks')) await part('clicks', async () => {
    // Export ▸ PDF clicked three times and then Final Draft, each while the first PDF is made: every
    // file comes, and the export workers alive at once are counted as the page makes and ends them.
    await countExportWorkers(program);
    const files = [['clicked 1.pdf', (b) => b.subarray(-8).toString('latin1').includes('%%EOF')], ['clicked 2.pdf', (b) => b.subarray(-8).toString('latin1').includes('%%EOF')], ['clicked 3.pdf', (b) => b.subarray(-8).toString('latin1').includes('%%EOF')], ['clicked 4.fdx', (b) => /<\/FinalDraft>\s*$/.test(b.subarray(-64).toString('utf8'))]];
    await answerDialogs(...files.map(([file]) => `accept ${path.join(out, file)}`));
    const clicks = `for (const item of ['PDF', 'PDF', 'PDF', 'Final Draft (.fdx)']) {
        const pick = (name) => [...document.querySelectorAll('[role=menu] [role=menuitem]')].find((e) => e.textContent.trim() === name || e.querySelector('.writer-menu__label')?.textContent === name);
        [...document.querySelectorAll('[role=menubar] [role=menuitem]')].find((e) => e.textContent.trim() === 'File').click();
        pick('Export').click();
        pick(item).click();
      }`;
    await timed(program, 'File ▸ Export ▸ PDF three times, then Final Draft', [clicks, []], async () => {
      for (const [file, whole] of files) await written(path.join(out, file), whole);
    }, async () => {
      const seen = await exportWorkersSeen(program);
      return `4 files written; export workers started ${seen.started}, at most ${seen.most} at once`;
    });
  });
  if (ONLY.has('save')) await part('save', async () => {
    const target = path.join(out, 'saved as.fountain');
    await answerDialogs(`accept ${target}`);
    await openMenu(program, 'File');
    await timed(program, 'File ▸ Save As…', clickIn(MENU_ITEM, 'Save As…'), () => written(target, (b) => b.equals(Buffer.from(text))), 'the file equals the script');
  });
  if (ONLY.has('sync')) await part('sync', async () => {
    await linkAccount(program, control);
    const putShown = () => inPage(program, `[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Put on Quorvallen')`, 'the link dialog', CEILING_MS);
    // The dialog offers the title page's Title: it used to read the whole script as it opened.
    await timed(program, 'Not on Quorvallen → the link dialog', clickIn('.writer-header__status', 'Not on Quorvallen'), putShown);
    const before = (await control.drafts?.())?.length;
    let said = '';
    await timed(program, 'Put on Quorvallen', clickIn('button', 'Put on Quorvallen'), () =>
      waitFor(async () => {
        said = await program.execute(noticeText);
        return /Synced|too large|couldn|failed/i.test(said) && !/Putting|Syncing/i.test(said) && said;
      }, { timeoutMs: CEILING_MS, what: 'the put to end' }), async () => said);
    const status = await program.execute(`return document.querySelector('.writer-header__status')?.textContent`);
    if (status === 'Synced') {
      await program.execute(`const v = document.querySelector('.writer-pane .cm-content').cmTile.root.view;
        v.dispatch({ changes: { from: v.state.doc.length, insert: '\\n\\nMara smiles.' }, userEvent: 'input.type' }); v.focus(); return true;`);
      // Sent as keys to the window, so timed here rather than as a script in the page.
      await sleep(700);
      await program.execute(`${FRAMES_FROM_NOW}\nreturn true;`);
      const saving = Date.now();
      await program.pressKeys([KEY.control, 's']);
      await waitFor(async () => !/Synced/.test(await program.execute(noticeText)), { timeoutMs: 10000, what: 'the sync to start' }).catch(() => undefined);
      await headerSays(program, 'Synced');
      const doneMs = Date.now() - saving;
      await sleep(SETTLE_AFTER_MS);
      row('sync of a small edit (Ctrl+S)', { longestMs: await program.execute(LONGEST_FRAME_GAP), doneMs });
    } else {
      console.error(`· sync of a small edit: not run, the script is not on the service (${status}; drafts before ${before ?? '?'})`);
    }
    if (existsSync(path.join(out, 'saved as.fountain'))) {
      const kept = await readFile(path.join(out, 'saved as.fountain'), 'utf8');
      console.error(`· after the put the saved file ${kept === text ? 'equals' : 'DIFFERS FROM'} the script`);
    }
  });
  if (ONLY.has('reopen')) await part('reopen', async () => {
    // A small edit, autosaved, then the window's close button: the edit must be there when it opens
    // again. (With text unsaved the window asks first, by design.)
    const last = JSON.parse(await readFile(path.join(folders.dataPath, 'last-script.json'), 'utf8')).path;
    await program.execute(`const v = document.querySelector('.writer-pane .cm-content').cmTile.root.view;
      v.dispatch({ changes: { from: 0, insert: 'Title: Edited\\n' }, userEvent: 'input.type' }); return true;`);
    await waitFor(async () => (await readFile(last, 'utf8')).startsWith('Title: Edited\n'), { timeoutMs: CEILING_MS, what: 'the edit autosaved' });
    await inPage(program, `!document.title.startsWith('\\u2022')`, 'the title without the unsaved mark');
    const closing = Date.now();
    await program.pressCloseButton();
    await program.waitForExit(CEILING_MS);
    row('close the window → the program ended', { longestMs: null, doneMs: Date.now() - closing });
    await stopWithPage(program, { keepHome: true });
    const expected = `Title: Edited\n${text}`;
    const onDisk = await readFile(last, 'utf8');
    console.error(`· on disk after closing (${path.basename(last)}): ${onDisk === expected ? 'the edited script, whole' : `NOT the edited script (${onDisk.length} characters)`}`);
    ({ program, opened } = await start(expected));
    row('open again: start → text, scene list and status bar whole', opened);
  });
} finally {
  await stopWithPage(program, { keepHome: true });
  await service.stop();
  await rm(out, { recursive: true, force: true });
  await rm(folders.home, { recursive: true, force: true });
  void scriptPath;
}

console.log(`\n| action at 16 MiB | longest between frames | done after | |\n|---|---|---|---|`);
for (const [name, longest, done, note] of rows) console.log(`| ${name} | ${f(longest)} ms | ${f(done)} ms | ${note} |`);
if (sizeRows.length) {
  console.log(`\n| page process, 16 MiB | mappings | resident | own | one smaps read | stretches over 50 ms |\n|---|---|---|---|---|---|`);
  for (const [name, mappings, resident, own, readMs, gaps] of sizeRows) console.log(`| ${name} | ${mappings} | ${resident} MB | ${own} MB | ${readMs} ms | ${gaps.join(', ') || 'none'} |`);
}
console.log(`load average at the end ${await load()}`);
