// A writer's actions on 16 MiB of real text (the real scripts beside the checkout put end to end,
// just under the file commands' 16 MiB), in the release program's real window:
//   node tests/e2e/bench/real16.mjs [--build-dir build/release] [--runs 1] [--keys 40] [--only typing,kinds,history,menu,jumps,replace,spelling,read,save] [--trace]
// With --trace each action's stretches over 50 ms are listed on the wall clock with the page's calls
// of 10 ms or more, for threadReport.mjs to set against threadSampler.mjs's samples.
// Typing is timed from each key sent to the X server until the window's pixels change (X DAMAGE,
// speed.mjs's tool), at the top, the middle and the end; every other action from the key or click
// sent until its result shows, with the longest time between two of the page's frames from then
// until 1.5 s after (actions16.mjs's clock). Keys that the native menu or the engine's own editing
// could take go through the X server (Enter, Tab, Undo, Redo, Edit ▸ Select All and the Edit
// menu's Undo and Redo); clicks in the page's own menus and lists through the driver.
// Needs the release build with the automation option and the window helper (QW_WINDOW_HELPER).
import { execFile, execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, readFile, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs, promisify } from 'node:util';
import { runUnderXvfb } from './underXvfb.mjs';

const here = import.meta.dirname;
const root = path.resolve(here, '../../..');
const { values: options } = parseArgs({
  options: {
    'build-dir': { type: 'string', default: path.join(root, 'build/release') },
    runs: { type: 'string', default: '1' },
    keys: { type: 'string', default: '40' },
    only: { type: 'string', default: 'typing,kinds,history,menu,jumps,replace,spelling,read,save' },
    trace: { type: 'boolean', default: false },
  },
});

runUnderXvfb();

const { Program, freshHome, setLastScript, stopWithPage, waitFor } = await import('../driver.mjs');
const { idleFrom } = await import('./processIdle.mjs');
const { CLICK_SCENE_ROW, FRAMES_FROM_NOW, LONGEST_FRAME_GAP, MARK_CALLS, MENU_ITEM, READ_SHOWN, SETTLE_AFTER_MS, WHOLE, clickIn, inPage, openMenu, openSearchPanel, printStretches, setSearchQuery, showSceneRow, timeAction } = await import('./pageActions.mjs');
const { realScriptOfBytes } = await import('./realScripts.mjs');

const run = promisify(execFile);
const ONLY = new Set(options.only.split(','));
const buildDir = path.resolve(options['build-dir']);
const binary = path.join(buildDir, 'src/app/quorvallen-writer');
const LARGEST_BYTES = 16 * 1024 * 1024 - 4096;
const CEILING_MS = 180000;
const KEY_GAP_MS = 120;
const TYPED = 'and then she said that it would rain tomorrow ';
const TYPED_KEYS = TYPED.repeat(Math.ceil(Number(options.keys) / TYPED.length)).slice(0, Number(options.keys));

const tools = path.join(buildDir, 'bench');
await mkdir(tools, { recursive: true });
execFileSync('cc', ['-O2', '-o', path.join(tools, 'type-keys'), path.join(here, 'type_keys.c'), '-lX11', '-lXtst', '-lXdamage']);
if (!existsSync(path.join(tools, 'node/speedTasks.mjs'))) {
  execFileSync('npx', ['vite', 'build', '--config', 'bench/speedTasks.config.ts', '--outDir', path.join(tools, 'node')], { cwd: path.join(root, 'web'), stdio: 'inherit' });
}
const tasks = await import(path.join(tools, 'node/speedTasks.mjs'));

const text = realScriptOfBytes(LARGEST_BYTES);
const sceneLines = tasks.sceneLines(text);
const figures = { length: text.length, scenes: sceneLines.length, pages: tasks.pageCount(text) };
const load = () => readFile('/proc/loadavg', 'utf8').then((l) => l.split(' ').slice(0, 3).join(' '));
const VIEW = `document.querySelector('.writer-pane .cm-content').cmTile.root.view`;

const rows = new Map();
const f = (v) => (v === undefined || v === null || Number.isNaN(v) ? '–' : Math.round(v).toString());
function row(name, result) {
  const at = rows.get(name) ?? [];
  at.push(result);
  rows.set(name, at);
  const keys = result.keys ? `, key sent → painted median ${f(median(result.keys))} ms, p95 ${f(p95(result.keys))} ms, longest ${f(Math.max(...result.keys))} ms` : '';
  console.error(`· ${name}: longest ${f(result.longestMs)} ms between frames, done after ${f(result.doneMs)} ms${keys} (load ${result.load})`);
}
const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor((values.length - 1) / 2)];
const p95 = (values) => sorted(values)[Math.min(values.length - 1, Math.ceil(0.95 * values.length) - 1)];

/** Runs one group of rows; one that fails is said and the next group runs. */
async function part(name, work) {
  try {
    await work();
  } catch (error) {
    console.error(`· the ${name} rows stopped: ${error.message.split('\n')[0]}`);
    rows.set(`${name}: FAILED (${error.message.split('\n')[0]})`, [{ load: await load() }]);
  }
}

/** Runs `act` (which sends the key or click) from a fresh frame clock; answers the longest gap until `done` and 1.5 s after, and the time to done. */
async function timed(program, name, act, done) {
  await idleFrom(program.pid, 60000);
  if (options.trace) await program.execute(MARK_CALLS);
  const start = Date.now();
  await program.execute(`${FRAMES_FROM_NOW}\nreturn true;`);
  await act();
  await done();
  const doneMs = Date.now() - start;
  await sleep(SETTLE_AFTER_MS);
  if (options.trace) await printStretches(program);
  row(name, { longestMs: await program.execute(LONGEST_FRAME_GAP), doneMs, load: await load() });
}

/** The same for an action in the page (pageActions.mjs's form). */
async function timedInPage(program, name, action, done) {
  await idleFrom(program.pid, 60000);
  if (options.trace) await program.execute(MARK_CALLS);
  const result = await timeAction(program, action, done);
  if (options.trace) await printStretches(program);
  row(name, { ...result, load: await load() });
}

// The cursor at the end of the first line of prose at or after `share` of the script's lines (the
// last such line for 1), in view and focused; answers the editor's box for the typing tool.
const CURSOR_AT = `
  const view = ${VIEW};
  const { doc } = view.state;
  const prose = (text) => /^[A-Za-z]/.test(text) && text.length >= 30 && /[a-z]/.test(text) && text !== text.toUpperCase();
  let number = Math.max(1, Math.min(doc.lines, Math.floor(arguments[0] * doc.lines)));
  if (arguments[0] >= 1) while (number > 1 && !prose(doc.line(number).text)) number--;
  else while (number < doc.lines && !prose(doc.line(number).text)) number++;
  view.dispatch({ selection: { anchor: doc.line(number).to }, scrollIntoView: true });
  view.focus();
  const box = view.scrollDOM.getBoundingClientRect();
  return [box.left, box.top, box.width, box.height, window.innerHeight].map(Math.round).join(',');`;

/** Types the keys through the X server at `share`; answers each key's sent → painted and the longest frame gap. */
async function typeAt(program, share) {
  const box = await program.execute(CURSOR_AT, [share]);
  await sleep(500);
  await idleFrom(program.pid, 60000);
  const before = await program.execute(`return ${VIEW}.state.doc.length`);
  await program.execute(`${FRAMES_FROM_NOW}\nreturn true;`);
  const start = Date.now();
  const { stdout } = await run(path.join(tools, 'type-keys'), [String(program.pid), String(KEY_GAP_MS), TYPED_KEYS, box], { timeout: TYPED_KEYS.length * 12000 });
  await inPage(program, `${VIEW}.state.doc.length === ${before + TYPED_KEYS.length}`, 'the keys typed', CEILING_MS);
  const doneMs = Date.now() - start;
  await sleep(SETTLE_AFTER_MS);
  const keys = stdout.trim().split('\n').filter(Boolean).map((line) => (line === 'timeout' ? 10000 : Number(line)));
  return { keys, longestMs: await program.execute(LONGEST_FRAME_GAP), doneMs, load: await load() };
}

const lineOfCursor = `${VIEW}.state.doc.lineAt(${VIEW}.state.selection.main.head)`;

console.log(`16 MiB of real text: ${Buffer.byteLength(text)} bytes, ${figures.scenes} scenes, ${figures.pages} pages; ${binary}; load average ${await load()}`);
for (let round = 1; round <= Number(options.runs); round++) {
  const out = await mkdtemp(path.join(tmpdir(), 'qw-real16-'));
  const folders = await freshHome();
  await setLastScript(folders, text, 'Real Scripts.fountain');
  const answers = path.join(folders.home, 'dialog-answers');
  await writeFile(answers, '');
  const answerDialogs = (...lines) => writeFile(answers, lines.map((line) => `${line}\n`).join(''), { flag: 'a' });
  const started = Date.now();
  const program = await Program.start({ binary, folders, env: { QW_TEST_DIALOG_ANSWERS: answers }, startTimeoutMs: CEILING_MS });
  try {
    // Watched in the page and looked at from here: on a busy machine the page is whole after longer
    // than the driver waits for one script.
    await program.execute(`const [figures, length] = arguments; window.__qwOpened = null;
      (function () { ${WHOLE} })(figures, length, (whole) => { window.__qwOpened = whole; }); return true;`, [figures, text.length]);
    await inPage(program, 'window.__qwOpened', 'the page whole', 2 * CEILING_MS);
    const whole = await program.execute('return window.__qwOpened');
    row('open: start → text, scene list and status bar whole', { longestMs: whole.longestFrameMs, doneMs: whole.at - started, load: await load() });
    await idleFrom(program.pid, 60000);

    if (ONLY.has('typing')) await part('typing', async () => {
      for (const [where, share] of [['at the top', 0.001], ['in the middle', 0.5], ['at the end', 1]]) {
        row(`typing ${where} (${TYPED_KEYS.length} keys)`, await typeAt(program, share));
      }
    });
    if (ONLY.has('history')) await part('history', async () => {
      // A word typed in the middle, then Undo and Redo with the keys, through the window.
      await program.execute(CURSOR_AT, [0.5]);
      await sleep(500);
      const before = await program.execute(`return ${VIEW}.state.doc.length`);
      await program.pressDesktopKeys(['space', 'r', 'a', 'i', 'n']);
      await inPage(program, `${VIEW}.state.doc.length === ${before + 5}`, 'the word typed', CEILING_MS);
      await sleep(1500);
      await timed(program, 'Undo of a typed word (Ctrl+Z)', () => program.pressDesktopKeys(['Control_L', 'z']), () => inPage(program, `${VIEW}.state.doc.length === ${before}`, 'the word undone', CEILING_MS));
      await timed(program, 'Redo of a typed word (Ctrl+Shift+Z)', () => program.pressDesktopKeys(['Control_L', 'Shift_L', 'z']), () => inPage(program, `${VIEW}.state.doc.length === ${before + 5}`, 'the word redone', CEILING_MS));
      await timed(program, 'Edit ▸ Undo of a typed word (the window’s menu)', () => program.pressDesktopKeys(['Alt_L', 'e']).then(() => program.pressDesktopKeys(['Return'])), () => inPage(program, `${VIEW}.state.doc.length === ${before}`, 'the word undone from the menu', 30000));
      await timed(program, 'Edit ▸ Redo of a typed word (the window’s menu)', () => program.pressDesktopKeys(['Alt_L', 'e']).then(() => program.pressDesktopKeys(['Down'])).then(() => program.pressDesktopKeys(['Return'])), () => inPage(program, `${VIEW}.state.doc.length === ${before + 5}`, 'the word redone from the menu', 30000));
    });
    if (ONLY.has('kinds')) await part('kinds', async () => {
      // Enter at the end of a line of action, a name typed, Tab: a cue; Shift+Tab: action again.
      await program.execute(CURSOR_AT, [0.5]);
      await sleep(500);
      const lines = await program.execute(`return ${VIEW}.state.doc.lines`);
      await timed(program, 'Enter at the end of an action line', () => program.pressDesktopKeys(['Return']), () => inPage(program, `${VIEW}.state.doc.lines > ${lines}`, 'the new line', CEILING_MS));
      await program.pressDesktopKeys(['b', 'e', 'n']);
      await inPage(program, `${lineOfCursor}.text === 'ben'`, 'the name typed', CEILING_MS);
      await timed(program, 'Tab: action → cue', () => program.pressDesktopKeys(['Tab']), () => inPage(program, `${lineOfCursor}.text === 'BEN'`, 'the cue', CEILING_MS));
      await timed(program, 'Shift+Tab: cue → action', () => program.pressDesktopKeys(['Shift_L', 'Tab']), () => inPage(program, `${lineOfCursor}.text !== 'BEN'`, 'the line no longer a cue', CEILING_MS));
    });
    if (ONLY.has('menu')) await part('menu', async () => {
      await program.execute(CURSOR_AT, [0.5]);
      await timed(program, 'Edit ▸ Select All (the window’s menu)', () => program.pressDesktopKeys(['Alt_L', 'e']).then(() => program.pressDesktopKeys(['a'])), () =>
        inPage(program, `${VIEW}.state.selection.main.from === 0 && ${VIEW}.state.selection.main.to === ${VIEW}.state.doc.length`, 'all selected', 30000));
      await program.execute(CURSOR_AT, [0.5]);
    });
    if (ONLY.has('jumps')) await part('jumps', async () => {
      for (const share of [0.9, 0.1]) {
        const index = Math.floor(share * (sceneLines.length - 1));
        await showSceneRow(program, index);
        await timedInPage(program, `scene jump from the scene list (to ${share * 100}%)`, [CLICK_SCENE_ROW, [index]], () =>
          inPage(program, `(() => { const v = ${VIEW}; const line = v.state.doc.lineAt(v.state.selection.main.head).number; return Math.abs(line - ${sceneLines[index]}) <= 8; })()`, 'the cursor at the scene', CEILING_MS));
      }
    });
    if (ONLY.has('replace')) await part('replace', async () => {
      await openSearchPanel(program);
      await setSearchQuery(program, 'the', 'teh');
      // Looked at where the first and the last match stand, not in the whole text: reading 16 MiB at
      // each look held the page itself. A replace-all, its redo, and its undo go through the text in
      // pieces, the undo from its end: each is done when the piece that comes last is.
      const [first, last, firstText] = await program.execute(
        `const t = ${VIEW}.state.doc.toString(); let last = -1; for (const m of t.matchAll(/the/gi)) last = m.index; const first = t.search(/the/i); return [first, last, t.slice(first, first + 3)];`,
      );
      const at = (pos, what) => `${VIEW}.state.doc.sliceString(${pos}, ${pos + 3}) === ${JSON.stringify(what)}`;
      const gone = at(last, 'teh');
      await timedInPage(program, 'Replace All of "the" (thousands of places)', [`document.querySelector('.cm-search button[name=replaceAll]').click(); return true;`], () => inPage(program, gone, 'the replacement', CEILING_MS));
      await program.execute(`${VIEW}.focus(); return true;`);
      await timed(program, 'Edit ▸ Undo of that Replace All (the window’s menu)', () => program.pressDesktopKeys(['Alt_L', 'e']).then(() => program.pressDesktopKeys(['Return'])), () =>
        inPage(program, at(first, firstText), 'the replace all undone', 60000));
      await timed(program, 'Edit ▸ Redo of that Replace All (the window’s menu)', () => program.pressDesktopKeys(['Alt_L', 'e']).then(() => program.pressDesktopKeys(['Down'])).then(() => program.pressDesktopKeys(['Return'])), () =>
        inPage(program, gone, 'the replace all redone', 60000));
      await program.pressDesktopKeys(['Escape']);
    });
    if (ONLY.has('spelling')) await part('spelling', async () => {
      const spellingShown = `/misspelling/.test(document.querySelector('.writer-status__spelling')?.textContent ?? '')`;
      for (const [label, shown] of [['on', true], ['off', false]]) {
        await openMenu(program, 'View');
        await timedInPage(program, `spelling ${label}`, clickIn(MENU_ITEM, 'Check spelling'), () => inPage(program, shown ? spellingShown : `!(${spellingShown})`, `spelling ${label}`, CEILING_MS));
      }
    });
    if (ONLY.has('read')) await part('read', async () => {
      await program.execute(CURSOR_AT, [0.001]);
      await timedInPage(program, 'Write → Read, cursor at the top', clickIn('.writer-pane__tab', 'Read'), () => inPage(program, READ_SHOWN, 'the read view', CEILING_MS));
      const drawn = (line) => () => inPage(program, `document.querySelector('.writer-read__run[data-line="${line - 1}"]')`, 'the scene drawn', CEILING_MS);
      const last = sceneLines[sceneLines.length - 1];
      await timedInPage(program, 'Read scrolled to its end', [`const body = document.querySelector('.writer-read__body'); body.scrollTop = body.scrollHeight; return true;`], drawn(last));
      await timedInPage(program, 'Read scrolled back to its start', [`document.querySelector('.writer-read__body').scrollTop = 0; return true;`], drawn(sceneLines[0]));
      await timedInPage(program, 'Read → Write', clickIn('.writer-pane__tab', 'Write'), () => inPage(program, `document.querySelector('.writer-pane[data-mode=write]')`, 'the editor', CEILING_MS));
    });
    if (ONLY.has('save')) await part('save', async () => {
      const target = path.join(out, 'saved as.fountain');
      await answerDialogs(`accept ${target}`);
      const expected = await program.execute(`return ${VIEW}.state.doc.length`);
      await openMenu(program, 'File');
      await timedInPage(program, 'File ▸ Save As…', clickIn(MENU_ITEM, 'Save As…'), () =>
        waitFor(async () => existsSync(target) && (await readFile(target, 'utf8')).length === expected, { timeoutMs: CEILING_MS, intervalMs: 100, what: 'the file saved whole' }));
    });
  } catch (error) {
    console.error(`· round ${round} stopped: ${error.message.split('\n')[0]}`);
  } finally {
    await stopWithPage(program);
  }
}

console.log(`\n| action, 16 MiB of real text | longest between frames | done after | key sent → painted (median / p95 / longest) | load |\n|---|---|---|---|---|`);
for (const [name, results] of rows) {
  for (const { longestMs, doneMs, keys, load: at } of results) {
    const typing = keys ? `${f(median(keys))} / ${f(p95(keys))} / ${f(Math.max(...keys))} ms` : '';
    console.log(`| ${name} | ${f(longestMs)} ms | ${f(doneMs)} ms | ${typing} | ${at} |`);
  }
}
