// Select All with Copy, Cut and Paste of the largest script the file commands accept (just under
// 16 MiB), in the real window:
//   node tests/e2e/bench/clipboard16.mjs [--build-dir build/release] [--runs 1] [--script real|generated] [--trace]
// The script is the real scripts beside the checkout put end to end up to that size (`real`), or
// the generated one. Undo and Redo are sent through the window (the Edit menu's keys), which needs
// the window helper (QW_WINDOW_HELPER, as the window checks build it).
// For each action prints the longest time between two of the page's frames (actions16.mjs's
// clock), from the first key until the action is done and 1.5 s after, and the time until done:
// a copy or cut is done when the X clipboard, read from outside the program (x11_clipboard.c),
// holds the script, a cut also when the editor is empty, a paste when the script is back whole.
// After the paste into the emptied editor: Undo and Redo of it, then Select All and a paste of the
// script over itself and its Undo; each checks the text is exactly what it should be.
// The last row pastes the script from another program (x11_clipboard.c serving it, in increments)
// into the emptied editor.
// The first row is the engine's own clipboard, as large copies went before: the whole string,
// made ahead, set on the copy event's data.
// With --trace each stretch over 50 ms is listed among the engine's collections (JSC_logGC=1) and
// the page's calls that took 10 ms or more (actions16.mjs's marks), in milliseconds from the first key,
// and again on the wall clock for threadReport.mjs.
import { execFile, execFileSync, spawn } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';
import { runUnderXvfb } from './underXvfb.mjs';

const here = import.meta.dirname;
const root = path.resolve(here, '../../..');
const { values: options } = parseArgs({
  options: {
    'build-dir': { type: 'string', default: path.join(root, 'build/release') },
    runs: { type: 'string', default: '1' },
    trace: { type: 'boolean', default: false },
    script: { type: 'string', default: 'real' },
  },
});

runUnderXvfb();

const { KEY, Program, descendants, freshHome, isAlive, setLastScript, waitFor } = await import('../driver.mjs');
const { idleFrom } = await import('./processIdle.mjs');
const { FRAMES_FROM_NOW, LONGEST_FRAME_GAP, MARK_CALLS, SETTLE_AFTER_MS, inPage, scriptOfBytes } = await import('./pageActions.mjs');
const { engineCollections } = await import('./engineLog.mjs');
const { realScriptOfBytes } = await import('./realScripts.mjs');

const buildDir = path.resolve(options['build-dir']);
const binary = path.join(buildDir, 'src/app/quorvallen-writer');
const LARGEST_BYTES = 16 * 1024 * 1024 - 4096;
const CEILING_MS = 180000;
const tools = path.join(buildDir, 'bench/node');
if (!existsSync(path.join(tools, 'speedTasks.mjs'))) {
  execFileSync('npx', ['vite', 'build', '--config', 'bench/speedTasks.config.ts', '--outDir', tools], { cwd: path.join(root, 'web'), stdio: 'inherit' });
}
const tasks = await import(path.join(tools, 'speedTasks.mjs'));
const text = options.script === 'real' ? realScriptOfBytes(LARGEST_BYTES) : scriptOfBytes(tasks.longScript, LARGEST_BYTES);
const bytes = Buffer.from(text);

const reader = path.join(tmpdir(), `qw-x11-clipboard-${process.pid}`);
execFileSync('cc', ['-O2', '-o', reader, path.join(here, '../x11_clipboard.c'), '-lX11']);
const clipboard = () =>
  new Promise((resolve) => execFile(reader, { encoding: 'buffer', maxBuffer: 64 << 20, timeout: 120000 }, (error, out) => resolve(error ? null : out)));
const clipboardHoldsScript = () => waitFor(async () => (await clipboard())?.equals(bytes) ?? false, { timeoutMs: CEILING_MS, intervalMs: 250, what: 'the script on the clipboard' });

const VIEW = `document.querySelector('.writer-pane .cm-content').cmTile.root.view`;
const load = () => readFile('/proc/loadavg', 'utf8').then((l) => l.split(' ').slice(0, 3).join(' '));
const f = (v) => (v === undefined || v === null ? '–' : Math.round(v).toString());

/** The engine's log as it arrives, with --trace. */
const engineLog = [];

/** With --trace: the stretches over 50 ms since the frame clock started, and the collections overlapping them. */
async function traceStretches(program, start, logFrom) {
  const [origin, gaps, marks] = await program.execute(`const probe = window.__qwFrames;
    const marks = performance.getEntriesByType('measure').filter((m) => m.startTime >= probe.start).map((m) => [m.name, Math.round(m.startTime - probe.start), Math.round(m.duration)]);
    performance.clearMeasures();
    return [performance.timeOrigin + probe.start, probe.gaps, marks];`);
  const collections = engineCollections(engineLog.slice(logFrom)).map(([what, from, to]) => [what, from - start, to - start]);
  const shift = Math.round(origin - start);
  const lines = [
    ...gaps.map(([a, b]) => [a + shift, `    stretch ${a + shift}–${b + shift} (${b - a} ms)`]),
    // Logged as it ends: the time is its log's arrival.
    ...collections.map(([what, , end]) => [end, `      collection logged @${Math.round(end)}: ${what}`]),
    ...marks.map(([what, at, ms]) => [at + shift, `      mark ${what} @${at + shift} ${ms} ms`]),
  ];
  for (const [, line] of lines.sort(([a], [b]) => a - b)) console.error(line);
  // On the wall clock, for threadReport.mjs to set against threadSampler.mjs's samples.
  console.error(`    started at ${(origin / 1000).toFixed(3)} s since the epoch`);
  console.error(`    stretches over 50 ms: ${gaps.map(([a, b]) => `${a}–${b} (${b - a})`).join(', ') || 'none'}`);
}

/** Presses each chord in turn from a fresh frame clock; answers the longest gap until `done` and 1.5 s after, and the time to done. */
async function timedKeys(program, chords, done) {
  await idleFrom(program.pid, 60000);
  const start = Date.now();
  const logFrom = engineLog.length;
  if (options.trace) await program.execute(MARK_CALLS);
  await program.execute(`${FRAMES_FROM_NOW}\nreturn true;`);
  // `{ desktop }`: keys sent through the window, so the Edit menu's own keys (Undo, Redo) take them.
  for (const chord of chords) await (chord.desktop ? program.pressDesktopKeys(chord.desktop) : program.pressKeys(chord));
  await done();
  const doneMs = Date.now() - start;
  await sleep(SETTLE_AFTER_MS);
  if (options.trace) await traceStretches(program, start, logFrom);
  return { longestMs: await program.execute(LONGEST_FRAME_GAP), doneMs };
}

const ENGINE_COPY = `
  window.__qwWhole = ${VIEW}.state.doc.toString();
  window.addEventListener('copy', (event) => {
    event.clipboardData.setData('text/plain', window.__qwWhole);
    event.preventDefault();
    event.stopImmediatePropagation();
  }, { capture: true, once: true });
  return true;`;

const rows = [];
console.log(`The 16 MiB script (${options.script}): ${bytes.length} bytes; ${binary}; load average ${await load()}`);
for (let run = 1; run <= Number(options.runs); run++) {
  const folders = await freshHome();
  await setLastScript(folders, text, 'The Largest Night.fountain');
  const traced = options.trace ? { env: { JSC_logGC: '1' }, onOutput: (text, at) => engineLog.push({ text, at }) } : {};
  const program = await Program.start({ binary, folders, startTimeoutMs: CEILING_MS, ...traced });
  try {
    await inPage(program, `${VIEW}?.state.doc.length === ${text.length}`, 'the script', CEILING_MS);
    const selectAll = async () => {
      await program.execute(`${VIEW}.focus(); ${VIEW}.dispatch({ selection: { anchor: 0 }, scrollIntoView: true }); return true;`);
    };
    const textIs = async (expected, what) => {
      const same = await program.execute(`return ${VIEW}.state.doc.toString() === arguments[0]`, [expected]);
      if (!same) console.error(`· ${what} is NOT the script`);
    };
    const row = (name, result) => {
      rows.push([name, result]);
      console.error(`· run ${run}, ${name}: longest ${f(result.longestMs)} ms between frames, done after ${f(result.doneMs)} ms (load ${result.load})`);
    };
    const emptyClipboard = async () => {
      await program.execute(`${VIEW}.dispatch({ selection: { anchor: 0, head: 3 } }); return true;`);
      await program.pressKeys([KEY.control, 'c']);
      await waitFor(async () => (await clipboard())?.length === 3, { timeoutMs: CEILING_MS, intervalMs: 250, what: 'a small copy' });
    };

    await selectAll();
    row('Select All alone', {
      ...(await timedKeys(program, [[KEY.control, 'a']], () => inPage(program, `${VIEW}.state.selection.main.to === ${text.length}`, 'all selected', CEILING_MS))),
      load: await load(),
    });

    await selectAll();
    await emptyClipboard();
    await program.execute(ENGINE_COPY);
    row('Select All + Copy, the engine’s clipboard (before)', { ...(await timedKeys(program, [[KEY.control, 'a'], [KEY.control, 'c']], clipboardHoldsScript)), load: await load() });

    await selectAll();
    await emptyClipboard();
    row('Select All + Copy', { ...(await timedKeys(program, [[KEY.control, 'a'], [KEY.control, 'c']], clipboardHoldsScript)), load: await load() });

    await selectAll();
    await emptyClipboard();
    row('Select All + Cut', {
      ...(await timedKeys(program, [[KEY.control, 'a'], [KEY.control, 'x']], async () => {
        await clipboardHoldsScript();
        await inPage(program, `${VIEW}.state.doc.length === 0`, 'the script cut', CEILING_MS);
      })),
      load: await load(),
    });

    row('Paste of the 16 MiB script', {
      ...(await timedKeys(program, [[KEY.control, 'v']], () => inPage(program, `${VIEW}.state.doc.length === ${text.length}`, 'the script pasted', CEILING_MS))),
      load: await load(),
    });
    await textIs(text, 'the pasted text');

    row('Undo of that paste', {
      ...(await timedKeys(program, [{ desktop: ['Control_L', 'z'] }], () => inPage(program, `${VIEW}.state.doc.length === 0`, 'the paste undone', CEILING_MS))),
      load: await load(),
    });
    row('Redo of that paste', {
      ...(await timedKeys(program, [{ desktop: ['Control_L', 'Shift_L', 'z'] }], () => inPage(program, `${VIEW}.state.doc.length === ${text.length}`, 'the paste redone', CEILING_MS))),
      load: await load(),
    });
    await textIs(text, 'the text after Redo');

    // The clipboard still holds the script: pasted over the whole of itself.
    await selectAll();
    const pastedOver = `${VIEW}.state.doc.length === ${text.length} && ${VIEW}.state.selection.main.empty && ${VIEW}.state.selection.main.head === ${text.length}`;
    row('Select All + Paste over the script itself', {
      ...(await timedKeys(program, [[KEY.control, 'a'], [KEY.control, 'v']], () => inPage(program, pastedOver, 'the script pasted over itself', CEILING_MS))),
      load: await load(),
    });
    await textIs(text, 'the text pasted over itself');
    row('Undo of the paste over itself', {
      ...(await timedKeys(program, [{ desktop: ['Control_L', 'z'] }], () => inPage(program, `${VIEW}.state.selection.main.to === ${text.length} && ${VIEW}.state.selection.main.from === 0`, 'the paste over itself undone', CEILING_MS))),
      load: await load(),
    });
    await textIs(text, 'the text after its Undo');

    const offered = `${reader}.txt`;
    writeFileSync(offered, bytes);
    const other = spawn(reader, ['serve', offered], { stdio: ['ignore', 'pipe', 'inherit'] });
    try {
      await new Promise((resolve) => other.stdout.once('data', resolve));
      await program.execute(`${VIEW}.focus(); ${VIEW}.dispatch({ changes: { from: 0, to: ${VIEW}.state.doc.length } }); return true;`);
      row('Paste of the 16 MiB script from another program', {
        ...(await timedKeys(program, [[KEY.control, 'v']], () => inPage(program, `${VIEW}.state.doc.length === ${text.length}`, 'the script pasted from another program', CEILING_MS))),
        load: await load(),
      });
      await textIs(text, 'the text pasted from another program');
    } finally {
      other.kill();
    }
  } finally {
    const helpers = program.pid ? await descendants(program.pid, 'WebKit') : [];
    await program.stop();
    for (const pid of helpers) if (isAlive(pid)) process.kill(pid, 'SIGKILL');
  }
}
console.log(`\n| action at 16 MiB | longest between frames | done after | load |\n|---|---|---|---|`);
for (const [name, { longestMs, doneMs, load: at }] of rows) console.log(`| ${name} | ${f(longestMs)} ms | ${f(doneMs)} ms | ${at} |`);
