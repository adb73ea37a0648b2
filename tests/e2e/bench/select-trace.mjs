// A selection covering most of the largest script, in the real window, traced: what each of the
// writer's ways to it holds the window for, and what ran meanwhile.
//   node tests/e2e/bench/select-trace.mjs [--binary build/release/src/app/quorvallen-writer]
//        [--scenes 24000] [--case <text>] [--after 1.5] [--text-reads] [--perf]
// Needs the release build and the page's tasks bundled for Node (speed.mjs builds both). Starts the
// program on the generated script of so many scenes (24,000 make the largest it opens), then for
// each case sends its keys as the writer does and prints the longest time between two frames from
// the first key until `after` seconds past its last state, every stretch over 100 ms, and inside
// each one the editor's own work (transactions, state slots, view plugins and listeners, the view's
// update and measure), the page's timers and frames and its messages to workers, 1 ms or longer.
// Work it cannot wrap (the editor's own event handlers, the engine's layout and paint) shows as a
// stretch with no name; with --perf (needs perf, and the right to trace the page's process) each
// stretch also gets the page thread's time by what it was doing (script, collector, layout and
// paint, off the CPU), sampled from outside. Each case also checks its outcome: the copied text read back through a
// paste, the script whole after undo, and the file on disk whole once autosaved.
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { traceOptions } from './traceOptions.mjs';
import { runUnderXvfb } from './underXvfb.mjs';

const options = traceOptions({ scenes: { type: 'string', default: '24000' } });

runUnderXvfb();

const { KEY, Program, descendants, freshHome, setLastScript, stopWithPage, waitFor } = await import('../driver.mjs');
const { idleFrom } = await import('./processIdle.mjs');
const { inPage, openSearchPanel, setSearchQuery } = await import('./pageActions.mjs');
const { sampleThreads, threadTimeBetween } = await import('./threadSamples.mjs');
const { COLLECT_TRACE, instrumentEditor } = await import('./editorTrace.mjs');
const tasks = await import(path.resolve(options.tasks));
const text = tasks.longScript(Number(options.scenes));
const VIEW = `document.querySelector('.writer-pane .cm-content').cmTile.root.view`;
const CTRL_HOME = '\uE011';
const CTRL_END = '\uE010';
const ARROW_RIGHT = '\uE014';
const DELETE = '\uE017';
const f = (v) => (Math.abs(v) >= 100 ? v.toFixed(0) : v.toFixed(1));


// A paste caught before the editor takes it: what the clipboard holds, read through the page.
const CATCH_PASTE = `
  window.__qwPasted = null;
  window.addEventListener('paste', (event) => {
    const pasted = event.clipboardData.getData('text/plain');
    window.__qwPasted = { length: pasted.length, same: pasted === ${VIEW}.state.doc.toString() };
    event.preventDefault();
    event.stopImmediatePropagation();
  }, { capture: true, once: true });
  return true;`;

const selection = (program) => program.execute(`const { from, to } = ${VIEW}.state.selection.main; return [from, to, ${VIEW}.state.doc.length]`);
const docIs = (length) => `${VIEW}.state.doc.length === ${length}`;
const selected = (from, to) => `${VIEW}.state.selection.main.from === ${from} && ${VIEW}.state.selection.main.to === ${to}`;
const whole = () => `${docIs(text.length)} && ${VIEW}.state.doc.toString() === window.__qwScript`;

/** [what, before (cursor at the top, panel closed unless said), steps: keys or a state to wait for]. */
const CASES = [
  ['find next, a regular expression taking the whole script (FADE IN[^%]*)', 'regex', [
    [KEY.control, 'g'], { until: `${VIEW}.state.selection.main.to - ${VIEW}.state.selection.main.from > ${Math.floor(text.length / 2)}` }]],
  ['select all, then an arrow to drop it', 'top', [
    [KEY.control, 'a'], { until: selected(0, text.length) }, [ARROW_RIGHT], { until: `${VIEW}.state.selection.main.empty` }]],
  ['Shift+Ctrl+End from the top', 'top', [[KEY.shift, KEY.control, CTRL_END], { until: selected(0, text.length) }]],
  ['select all, copy (read back through a paste)', 'top', [
    [KEY.control, 'a'], { until: selected(0, text.length) }, [KEY.control, 'c'], { settle: true },
    { run: CATCH_PASTE }, [KEY.control, 'v'], { until: 'window.__qwPasted', check: 'window.__qwPasted.same' }]],
  ['select all, cut, undo', 'top', [
    [KEY.control, 'a'], { until: selected(0, text.length) }, [KEY.control, 'x'], { until: docIs(0) }, { settle: true },
    [KEY.control, 'z'], { until: docIs(text.length), check: whole(), file: true }]],
  ['select all, cut, paste it back (the program\'s own clipboard)', 'top', [
    [KEY.control, 'a'], { until: selected(0, text.length) }, [KEY.control, 'x'], { until: docIs(0) }, { settle: true },
    [KEY.control, 'v'], { until: docIs(text.length), check: whole(), file: true }]],
  ['select all, copy, paste it over itself, undo', 'top', [
    [KEY.control, 'a'], { until: selected(0, text.length) }, [KEY.control, 'c'], { settle: true },
    [KEY.control, 'v'], { until: `${docIs(text.length)} && ${VIEW}.state.selection.main.empty`, check: whole() }, { settle: true },
    [KEY.control, 'z'], { until: selected(0, text.length), check: whole(), file: true }]],
  ['select all, type a letter over it, undo', 'top', [
    [KEY.control, 'a'], { until: selected(0, text.length) }, ['q'], { until: docIs(1) }, { settle: true },
    [KEY.control, 'z'], { until: docIs(text.length), check: whole(), file: true }]],
  ['select all, Delete', 'top', [
    [KEY.control, 'a'], { until: selected(0, text.length) }, [DELETE], { until: docIs(0) }, { settle: true },
    [KEY.control, 'z'], { until: docIs(text.length), check: whole(), file: true }]],
];

async function runCase(program, script, [what, before, steps]) {
  await program.execute(`${VIEW}.focus(); ${VIEW}.dispatch({ selection: { anchor: 0 }, scrollIntoView: true }); return true;`);
  if (before === 'regex') {
    await openSearchPanel(program);
    await program.execute(`const box = document.querySelector('.cm-search input[name=re]'); if (!box.checked) box.click(); return true;`);
    await setSearchQuery(program, 'FADE IN[^%]*', '');
    await program.execute(`${VIEW}.focus(); ${VIEW}.dispatch({ selection: { anchor: 0 } }); return true;`);
  }
  await idleFrom(program.pid, 60000);
  const origin = await program.execute(instrumentEditor({ textReads: options['text-reads'] }));
  const sampler = options.perf
    ? sampleThreads(await descendants(program.pid, 'WebKitWebProcess'), path.join(path.dirname(script), 'threads.data'))
    : null;
  // perf takes a moment to attach.
  if (sampler) await sleep(500);
  const started = Date.now();
  const outcomes = [];
  for (const step of steps) {
    if (Array.isArray(step)) await program.pressKeys(step);
    else if (step.run) await program.execute(step.run);
    else if (step.settle) await idleFrom(program.pid, 20000);
    else {
      await inPage(program, step.until, `${what}: ${step.until.slice(0, 80)}`, 300000);
      if (step.check) outcomes.push(`${(await program.execute(`return Boolean(${step.check})`)) ? 'right' : 'WRONG'}`);
      if (step.file) {
        let onDisk = '';
        await waitFor(async () => (onDisk = await readFile(script, 'utf8')) === text, { timeoutMs: 120000, intervalMs: 500, what: 'the file whole' }).catch(() => {});
        outcomes.push(onDisk === text ? 'file whole' : `FILE NOT WHOLE (${onDisk.length} characters)`);
      }
    }
  }
  const tookMs = Date.now() - started;
  await sleep(Number(options.after) * 1000);
  const seen = await program.execute(COLLECT_TRACE);
  const samples = sampler ? await sampler.stop().catch(() => null) : null;
  const at = await selection(program);
  console.log(`${what}: longest ${f(seen.longest)} ms (${seen.gaps.length} over 40 ms), ${tookMs} ms to done; selection/length ${at}; ${outcomes.join(', ') || '-'}`);
  for (const [from, to] of seen.gaps.filter(([s, e]) => e - s > 100)) {
    console.log(`  gap ${f(from - seen.start)}–${f(to - seen.start)} ms (${f(to - from)} ms)`);
    for (const [name, s, e] of seen.spans) if (e >= from - 2 && s <= to + 2 && e - s >= 3) console.log(`    ${f(s - seen.start)} +${f(e - s)} ms  ${name}`);
    if (samples) {
      const { kinds, offCpu } = threadTimeBetween(samples, origin + from, origin + to);
      console.log(`    the page's thread: ${[...kinds.map(([kind, ms]) => `${kind} ${f(ms)}`), `off the CPU ${f(offCpu)}`].join(', ')} (ms)`);
      if (process.env.QW_SELECT_FRAMES) {
        // The script functions most often on the stack in this stretch (the engine's perf map names them).
        const counts = new Map();
        for (const sample of samples) {
          if (sample.at < origin + from || sample.at > origin + to) continue;
          for (const frame of new Set(sample.frames.filter((fr) => fr.includes('/perf-') || fr.includes('javascriptcore')).map((fr) => fr.slice(0, 90)))) counts.set(frame, (counts.get(frame) ?? 0) + 1);
        }
        for (const [frame, n] of [...counts].sort((a, b) => b[1] - a[1]).slice(0, 14)) console.log(`      ${n}  ${frame}`);
      }
    }
  }
  if (before === 'regex') await program.pressKeys([KEY.escape]);
}

if (!existsSync(options.binary)) throw new Error(`no program at ${options.binary}`);
const folders = await freshHome();
const script = await setLastScript(folders, text, 'The Long Night.fountain');
const program = await Program.start({ binary: options.binary, folders });
try {
  await inPage(program, docIs(text.length), 'the script', 180000);
  await program.execute(`window.__qwScript = ${VIEW}.state.doc.toString(); return true;`);
  await idleFrom(program.pid, 60000);
  for (const one of CASES.filter(([name]) => name.includes(options.case))) await runCase(program, script, one);
} finally {
  await stopWithPage(program);
}
