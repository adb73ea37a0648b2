// Scripts of just under 16 MiB in the shapes writers bring, in the real window:
//   node tests/e2e/bench/shapes16.mjs [--build-dir build/release] [--only long-line,cr,...] [--read] [--exports]
// For each shape: opened from File ▸ Open (longest time between two of the page's frames, from the
// click until the text is in the editor and a few seconds after), a word typed at its end (the
// same clock, until the autosave has written it), the file compared with what the writer expects
// byte for byte; with --read the switch to Read, with --exports the Final Draft and PDF exports.
// The file one byte over the limit must be refused with a notice, the open script left as it was.
import { readFile, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';
import { runUnderXvfb } from './underXvfb.mjs';

const here = import.meta.dirname;
const root = path.resolve(here, '../../..');
const { values: options } = parseArgs({
  options: {
    'build-dir': { type: 'string', default: path.join(root, 'build/release') },
    only: { type: 'string', default: '' },
    read: { type: 'boolean', default: false },
    exports: { type: 'boolean', default: false },
    settle: { type: 'string', default: '4000' },
  },
});

runUnderXvfb();

const { Program, stopWithPage, waitFor } = await import('../driver.mjs');
const { FRAMES_FROM_NOW, LONGEST_FRAME_GAP, MENU_ITEM, READ_SHOWN, clickIn, inPage, openMenu } = await import('./pageActions.mjs');
const { startWithDialogs } = await import('../writing.mjs');
const { SHAPES, LIMIT, editorTextOfFile } = await import('./scriptShapes.mjs');

const binary = path.join(path.resolve(options['build-dir']), 'src/app/quorvallen-writer');
// Started and stopped here, one at a time, outside the test runner.
const running = { start: (startOptions) => Program.start(startOptions) };
const VIEW = `document.querySelector('.writer-pane .cm-content').cmTile.root.view`;
const CEILING_MS = 240000;
const load = () => readFile('/proc/loadavg', 'utf8').then((l) => l.split(' ').slice(0, 3).join(' '));
const settleMs = Number(options.settle);

/** Runs `action` in the page from a fresh frame clock; answers the longest gap until `done` and `settleMs` after, and the time to done. */
async function timed(program, [script, args], done) {
  const start = Date.now();
  await program.execute(`${FRAMES_FROM_NOW}\n${script}`, args);
  await done();
  const doneMs = Date.now() - start;
  await sleep(settleMs);
  const gaps = await program.execute(`return window.__qwFrames.gaps`);
  return { longestMs: Math.round(await program.execute(LONGEST_FRAME_GAP)), doneMs, gaps: gaps.map(([a, b]) => `${a}+${b - a}`).slice(0, 8).join(' ') };
}

function firstDifference(a, b) {
  let at = 0;
  while (at < a.length && a[at] === b[at]) at += 1;
  return at === a.length && at === b.length ? 'same' : `lengths ${a.length}/${b.length}, first difference at ${at}: ${JSON.stringify(a.subarray(at, at + 20).toString())} vs ${JSON.stringify(b.subarray(at, at + 20).toString())}`;
}

const only = new Set(options.only.split(',').filter(Boolean));
console.log(`${binary}; load average ${await load()}`);
for (const shape of SHAPES.filter((s) => only.size === 0 || only.has(s.name))) {
  const bytes = shape.bytes();
  const program = await startWithDialogs(running, undefined, { binary });
  const file = path.join(program.folders.home, `${shape.name}.fountain`);
  await writeFile(file, bytes);
  const report = { push: (line) => console.log(`  ${line}`) };
  console.log(`${shape.name} (${bytes.length} bytes, load ${await load()})`);
  try {
    await inPage(program, `document.querySelector('.writer-pane .cm-content')`, 'the writing screen', CEILING_MS);
    await sleep(2000);
    const expected = editorTextOfFile(bytes);
    await program.answerDialogs(`accept ${file}`);
    await openMenu(program, 'File');
    if (bytes.length > LIMIT) {
      const opened = await timed(program, clickIn(MENU_ITEM, 'Open…'), () =>
        inPage(program, `[...document.querySelectorAll('[role=status], [role=alert]')].some((e) => /too large/.test(e.textContent))`, 'the too-large notice', CEILING_MS),
      );
      const notice = await program.execute(`return [...document.querySelectorAll('[role=status], [role=alert]')].map((e) => e.textContent).join(' | ')`);
      report.push(`refused: ${JSON.stringify(notice)}; longest ${opened.longestMs} ms; editor length ${await program.execute(`return ${VIEW}.state.doc.length`)}`);
      continue;
    }
    const opened = await timed(program, clickIn(MENU_ITEM, 'Open…'), () => inPage(program, `${VIEW}.state.doc.length === ${expected.length}`, 'the script in the editor', CEILING_MS));
    report.push(`open: longest ${opened.longestMs} ms, text in ${opened.doneMs} ms [${opened.gaps}]`);
    const same = await program.execute(`return ${VIEW}.state.doc.toString() === arguments[0]`, [expected]);
    report.push(`editor text as expected: ${same}`);

    await program.execute(`${VIEW}.focus(); ${VIEW}.dispatch({ selection: { anchor: ${VIEW}.state.doc.length }, scrollIntoView: true }); return true;`);
    await sleep(1500);
    const typed = await timed(program, [`return true;`, []], async () => {
      for (const key of 'Zq') await program.pressKeys([key]);
      await inPage(program, `${VIEW}.state.doc.length === ${expected.length + 2}`, 'the typing', CEILING_MS);
    });
    let last = null;
    const wanted = shape.afterTyping(bytes, 'Zq');
    const saved = await waitFor(async () => (last = await readFile(file)).equals(wanted), { timeoutMs: 60000, intervalMs: 500, what: 'autosave' }).then(
      () => true,
      () => false,
    );
    report.push(`typing: longest ${typed.longestMs} ms [${typed.gaps}]; autosaved as expected: ${saved}${saved ? '' : ` (${firstDifference(last, wanted)})`}`);

    if (options.read) {
      const read = await timed(program, clickIn('.writer-pane__tab', 'Read'), () => inPage(program, READ_SHOWN, 'the read view', CEILING_MS));
      report.push(`Read: longest ${read.longestMs} ms, shown in ${read.doneMs} ms [${read.gaps}]`);
      const write = await timed(program, clickIn('.writer-pane__tab', 'Write'), () => inPage(program, `!document.querySelector('.writer-read')`, 'the editor again', CEILING_MS));
      report.push(`Write: longest ${write.longestMs} ms [${write.gaps}]`);
    }
    if (options.exports) {
      for (const [item, name] of [['Final Draft (.fdx)', 'x.fdx'], ['PDF', 'x.pdf']]) {
        const target = path.join(program.folders.home, name);
        await program.answerDialogs(`accept ${target}`);
        await openMenu(program, 'File', 'Export');
        const exported = await timed(program, clickIn(MENU_ITEM, item), () =>
          inPage(program, `[...document.querySelectorAll('[role=status], [role=alert]')].some((e) => e.textContent.includes('Exported ${name}') || /rror|could not|couldn/.test(e.textContent))`, `${name}`, 900000),
        );
        const size = await stat(target).then((s) => s.size, () => 0);
        report.push(`export ${item}: longest ${exported.longestMs} ms, done in ${exported.doneMs} ms, ${size} bytes [${exported.gaps}]`);
      }
    }
  } catch (error) {
    report.push(`FAILED: ${error.message}`);
  } finally {
    await stopWithPage(program).catch(() => {});
  }
}
process.exit(0);
