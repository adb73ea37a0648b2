// Where the window freezes on a busy machine: the writer's actions of figure i on the long script, a
// sync conflict, and typing with pauses, each stretch between two of the page's frames over a limit
// named by what ran in it.
//   node tests/e2e/bench/busy-trace.mjs [--binary build/release/src/app/quorvallen-writer] [--load 6]
//        [--over 200] [--typing-over 100] [--parts actions,conflict,typing] [--script long|real] [--times 1]
//        [--spelling off|on] [--perf] [--rounds 1] [--only NAME]
// --script largest is the generated script grown to just under the 16 MiB the file commands accept.
// Needs the release build and the page's tasks bundled for Node (speed.mjs builds both). --load starts
// so many busy processes of its own for the run (a fixed load on top of whatever else runs); the load
// average is printed before and after each round. Each action is timed from its click until it shows
// and 1.5 s after (the Cast sheet until every card is drawn, the Locations sheet until it is no longer busy, the time
// printed); typing is keys in bursts through the X server with pauses between them longer than
// the one after which the page parses the script again (key sent → pixels changed, X damage).
// Inside each stretch over the limit it lists the page's own work it can wrap once the page runs: the
// editor's dispatches (named by what they carry: a key's input, a worker's answer as effects), view
// updates, plugins, update listeners and measures, the page's timers and frames, listeners added
// since, the messages sent to its workers, the UI library's slices asked, the action's own task; the
// engine's collections (JSC_logGC); and from the kernel's schedstat, read every 10 ms, the page's and
// the window's main threads' time on a core, waiting for a core (the busy machine's share) and asleep.
// With --perf each stretch also gets the page thread's time by what it was doing, sampled from
// outside (script, the page engine's style, layout and paint, the memory poll, native copies), with
// its innermost frames.
import { execFile, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs, promisify } from 'node:util';
import { runUnderXvfb } from './underXvfb.mjs';

const here = import.meta.dirname;
const root = path.resolve(here, '../../..');
const { values: options } = parseArgs({
  options: {
    binary: { type: 'string', default: path.join(root, 'build/release/src/app/quorvallen-writer') },
    tools: { type: 'string', default: path.join(root, 'build/release/bench') },
    load: { type: 'string', default: '0' },
    over: { type: 'string', default: '200' },
    'typing-over': { type: 'string', default: '100' },
    parts: { type: 'string', default: 'actions,typing' },
    // The generated long script, the same grown to 16 MiB (largest), or the real scripts beside the checkout put end to end.
    script: { type: 'string', default: 'long' },
    times: { type: 'string', default: '1' },
    spelling: { type: 'string', default: 'off' },
    perf: { type: 'boolean', default: false },
    rounds: { type: 'string', default: '1' },
    // Only the actions whose name holds this.
    only: { type: 'string', default: '' },
    'real-scripts': {
      type: 'string',
      default: ['../shared/real-scripts', '../../shared/real-scripts'].map((p) => path.resolve(root, p)).find(existsSync),
    },
  },
});

runUnderXvfb();

const { KEY, Program, descendants, freshHome, setLastScript, stopWithPage, waitFor } = await import('../driver.mjs');
const { idleFrom } = await import('./processIdle.mjs');
const { CURSOR_MID_SCRIPT, clickByText, dialogShown, headerSays, inPage, putScriptOnService, scriptOfBytes } = await import('./pageActions.mjs');
const { engineCollections } = await import('./engineLog.mjs');
const { sampleThreads, threadTimeBetween } = await import('./threadSamples.mjs');
const { startServiceStandin } = await import('./serviceStandin.mjs');
const tasks = await import(path.join(options.tools, 'node/speedTasks.mjs'));
const run = promisify(execFile);

const OVER_MS = Number(options.over);
const TYPING_OVER_MS = Number(options['typing-over']);
/** How long the window is watched after an action's result shows. */
const SETTLE_AFTER_MS = 1500;
/** Longer than the pause in typing after which the page parses the script again. */
const TYPING_PAUSE_MS = 3000;
const BURSTS = 6;
const BURST = 'she said it would rain ';
const KEY_GAP_MS = 120;

/** The page's main thread's time on a core and waiting for one so far, in ms (the kernel's schedstat). */
async function threadTimes(pid) {
  const [run, wait] = (await readFile(`/proc/${pid}/task/${pid}/schedstat`, 'utf8')).split(' ').map(Number);
  return { at: performance.now(), run: run / 1e6, wait: wait / 1e6 };
}

/** From `before` until now: on a core, waiting for a core (the busy machine), and asleep or blocked. */
async function threadShare(pid, before) {
  const now = await threadTimes(pid);
  const run = now.run - before.run;
  const wait = now.wait - before.wait;
  return `the page's thread over ${f(now.at - before.at)} ms: on a core ${f(run)} ms, waiting for a core ${f(wait)} ms, asleep ${f(now.at - before.at - run - wait)} ms`;
}

/**
 * Reads the page's main thread's schedstat every few ms until stopped, so each stretch can be split
 * into time on a core, time waiting for one and time asleep (blocked on something).
 */
function pollThread(pid) {
  const readings = [];
  let on = true;
  (async () => {
    while (on) {
      const [run, wait] = (await readFile(`/proc/${pid}/task/${pid}/schedstat`, 'utf8').catch(() => '0 0')).split(' ').map(Number);
      readings.push([Date.now(), run / 1e6, wait / 1e6]);
      await sleep(10);
    }
  })();
  return {
    stop: () => (on = false),
    /** [on a core, waiting for a core, asleep] in ms between two wall-clock times. */
    between(from, to) {
      const at = (time) => readings.findLast(([when]) => when <= time) ?? readings[0];
      const [t0, r0, w0] = at(from);
      const [t1, r1, w1] = at(to);
      return t1 > t0 ? [r1 - r0, w1 - w0, t1 - t0 - (r1 - r0) - (w1 - w0)] : null;
    },
  };
}

const f = (v) => (Math.abs(v) >= 100 ? v.toFixed(0) : v.toFixed(1));
const loadAverage = async () => (await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ');

async function scriptText() {
  // As figure h makes it: just under the largest script the file commands accept.
  if (options.script === 'largest') return scriptOfBytes(tasks.longScript, 16 * 1024 * 1024 - 4096);
  if (options.script === 'long') return Array(Number(options.times)).fill(tasks.longScript()).join('\n\n');
  const folder = options['real-scripts'];
  const names = (await readdir(folder)).filter((name) => name.endsWith('.fountain')).sort();
  // As figure a puts them end to end: no byte order marks, "\n" line breaks.
  const texts = await Promise.all(names.map((name) => readFile(path.join(folder, name), 'utf8')));
  const once = texts.map((text) => text.replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n').trimEnd()).join('\n\n');
  return `${Array(Number(options.times)).fill(once).join('\n\n')}\n`;
}

const MENU_ITEM = '[role=menu] [role=menuitem], [role=menu] [role=menuitemradio], [role=menu] [role=menuitemcheckbox]';
const VIEW = `document.querySelector('.writer-pane .cm-content').cmTile.root.view`;

// Wraps what the page does that can be wrapped once it runs, and keeps every frame gap over 40 ms.
// The editor is wrapped again whenever a new one shows (a switch back to Write makes a new view).
const INSTRUMENT = `
  const trace = (window.__qwBusy ??= { spans: [], gaps: [] });
  const label = (fn) => (fn.name || String(fn).slice(0, 70)).replace(/\\s+/g, ' ');
  const timed = (name, fn) => function (...args) {
    const start = performance.now();
    try { return fn.apply(this, args); } finally { if (performance.now() - start >= 2) trace.spans.push([name, start, performance.now()]); }
  };
  if (!trace.pageWrapped) {
    trace.pageWrapped = true;
    const setTimeoutBefore = window.setTimeout;
    window.setTimeout = function (fn, ...rest) {
      return typeof fn === 'function' ? setTimeoutBefore(timed('timer ' + label(fn), fn), ...rest) : setTimeoutBefore(fn, ...rest);
    };
    const rafBefore = window.requestAnimationFrame;
    window.requestAnimationFrame = function (fn) { return rafBefore(timed('frame ' + label(fn), fn)); };
    const idleBefore = window.requestIdleCallback;
    if (idleBefore) window.requestIdleCallback = function (fn, ...rest) { return idleBefore(timed('idle ' + label(fn), fn), ...rest); };
    const post = Worker.prototype.postMessage;
    Worker.prototype.postMessage = function (message, ...rest) {
      return timed('worker post ' + (message?.kind ?? message?.type ?? '?'), post).call(this, message, ...rest);
    };
    const listen = EventTarget.prototype.addEventListener;
    EventTarget.prototype.addEventListener = function (type, take, ...rest) {
      if (typeof take !== 'function') return listen.call(this, type, take, ...rest);
      const wrapped = (take.__qwTimed ??= timed('listener ' + type + ' ' + label(take), take));
      return listen.call(this, type, wrapped, ...rest);
    };
    const unlisten = EventTarget.prototype.removeEventListener;
    EventTarget.prototype.removeEventListener = function (type, take, ...rest) {
      return unlisten.call(this, type, take?.__qwTimed ?? take, ...rest);
    };
    // The UI library's scheduler asks for its next slice through a message port.
    const portPost = MessagePort.prototype.postMessage;
    MessagePort.prototype.postMessage = function (...args) {
      if (args[0] === null) trace.spans.push(['UI library slice asked', performance.now(), performance.now()]);
      return portPost.apply(this, args);
    };
    let last = performance.now();
    const frame = () => {
      const now = performance.now();
      if (now - last > 40) trace.gaps.push([last, now]);
      last = now;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }
  const content = document.querySelector('.writer-pane .cm-content');
  const view = content?.cmTile?.root?.view;
  if (view && trace.view !== view) {
    trace.view = view;
    // Each dispatch named by what it carries: a key's input, a worker's answer (effects), a selection.
    const kind = (spec) => {
      if (!spec) return '?';
      if (typeof spec.isUserEvent === 'function') {
        const event = ['input', 'delete', 'undo', 'redo', 'select', 'move'].find((name) => spec.isUserEvent(name));
        return event ?? ((spec.docChanged ? 'changes' : '') + (spec.effects?.length ? ' effects ×' + spec.effects.length : '') || 'selection or annotation');
      }
      return spec.userEvent ?? Object.keys(spec).join('+');
    };
    const dispatch = view.dispatch;
    view.dispatch = function (...args) { return timed('editor dispatch (' + kind(args[0]) + ')', dispatch).apply(this, args); };
    view.update = timed('editor view update', view.update);
    view.measure = timed('editor measure', view.measure);
    const listeners = view.state.facet(view.constructor.updateListener);
    for (let i = 0; i < listeners.length; i++) listeners[i] = timed('editor update listener ' + label(listeners[i]), listeners[i]);
    view.plugins.forEach((plugin) => {
      if (plugin.value && typeof plugin.value.update === 'function') {
        const name = plugin.value.constructor?.name || Object.keys(plugin.value).slice(0, 4).join(',');
        plugin.value.update = timed('editor plugin ' + name, plugin.value.update);
      }
    });
  }
  return performance.timeOrigin;`;

// The gaps and spans since `from` (page clock); the frame watch keeps running.
const COLLECT = `
  const [from] = arguments;
  const trace = window.__qwBusy;
  const gaps = trace.gaps.filter(([, e]) => e >= from);
  const spans = trace.spans.filter(([, , e]) => e >= from);
  trace.gaps = trace.gaps.filter(([, e]) => e >= performance.now() - 1000);
  trace.spans = trace.spans.filter(([, , e]) => e >= performance.now() - 1000);
  return { gaps, spans, now: performance.now() };`;

/** Prints each gap over `overMs` since `from`, with what ran inside it; answers the longest gap. */
function printGaps({ what, seen, from, overMs, logFrom, logTo, share }, { origin, log, samples, poller, windowPoller }) {
  const gcs = engineCollections(log.slice(logFrom, logTo)).map(([name, s, e]) => [name, s - origin, e - origin]);
  const longest = seen.gaps.reduce((most, [s, e]) => Math.max(most, e - s), 0);
  const over = seen.gaps.filter(([s, e]) => e - s > overMs);
  // The action's own task, and of it the page's thread's time on a core (a loaded machine stretches the rest).
  const own = seen.spans.find(([name]) => name.startsWith('the action'));
  const ownRun = own ? poller.between(origin + own[1], origin + own[2] + 10) : null;
  const ownText = own ? `the action's own task ${f(own[2] - own[1])} ms${ownRun ? ` (on a core ${f(ownRun[0])})` : ''}; ` : '';
  console.log(`${what}: longest ${f(longest)} ms between frames, ${over.length} over ${overMs} ms; ${ownText}${share}`);
  for (const [s, e] of over) {
    console.log(`  ${f(s - from)}–${f(e - from)} ms (${f(e - s)} ms)`);
    const inside = seen.spans.filter(([, a, b]) => b >= s - 2 && a <= e + 2);
    const asked = inside.filter(([name]) => name === 'UI library slice asked').length;
    for (const [name, a, b] of inside) if (name !== 'UI library slice asked') console.log(`    ${f(a - from)} +${f(b - a)} ms  ${name}`);
    if (asked) console.log(`    UI library slices asked ×${asked}`);
    for (const [name, a, b] of gcs) if (b >= s - 10 && a <= e + 10) console.log(`    ${f(a - from)} to ${f(b - from)} ms  collection: ${name}`);
    const split = poller.between(origin + s, origin + e);
    if (split) console.log(`    the page's thread (schedstat): on a core ${f(split[0])}, waiting for a core ${f(split[1])}, asleep ${f(split[2])} (ms)`);
    // The page draws through the window's process: a page thread asleep while its frames stop may be
    // waiting for the window's main thread.
    const shell = windowPoller.between(origin + s, origin + e);
    if (shell) console.log(`    the window's main thread (schedstat): on a core ${f(shell[0])}, waiting for a core ${f(shell[1])}, asleep ${f(shell[2])} (ms)`);
    if (samples) {
      const { kinds, offCpu } = threadTimeBetween(samples, origin + s, origin + e);
      console.log(`    the page's thread: ${[...kinds.map(([kind, ms]) => `${kind} ${f(ms)}`), `off the CPU ${f(offCpu)}`].join(', ')} (ms)`);
      // The innermost named frames, so native work can be told apart (a copy, a decoder, the loader).
      const named = new Map();
      for (const sample of samples) {
        if (sample.at < origin + s || sample.at > origin + e) continue;
        const frame = sample.frames.find((text) => !text.startsWith('[unknown]')) ?? '?';
        named.set(frame, (named.get(frame) ?? 0) + 1);
      }
      const top = [...named].sort((a, b) => b[1] - a[1]).slice(0, 6);
      console.log(`    innermost: ${top.map(([frame, n]) => `${frame.replace(/\+0x[0-9a-f]+/, '')} ×${n}`).join('; ')}`);
    }
  }
  return longest;
}

// The first element under `selector` whose text, label or menu label is `text`, clicked (as pageActions' clickByText).
const clickIn = (selector, text) => `[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) =>
  e.textContent.trim() === ${JSON.stringify(text)} || e.getAttribute('aria-label') === ${JSON.stringify(text)} ||
  e.querySelector('.writer-menu__label')?.textContent === ${JSON.stringify(text)}).click()`;
const tab = (name) => clickIn('.writer-pane__tab', name);
const READ_SHOWN = `document.querySelector('.writer-read[aria-busy=false]') && document.querySelector('.writer-read__run')`;
const mode = (name) => `document.querySelector('.writer-pane[data-mode=${name}]')`;
// A sheet is whole when it holds as many cards (Cast) or scene rows (Locations) as its summary counts.
const sheetWhole = (layer, counted, rows) => `(() => {
  const layer = document.querySelector('.writer-pane__${layer}-layer');
  const count = /(\\d+) ${counted}/.exec(layer?.querySelector('.writer-sheet__summary')?.textContent ?? '');
  return !!count && layer.getElementsByClassName('${rows}').length === Number(count[1]);
})()`;
const spellingShown = `/misspelling/.test(document.querySelector('.writer-status__spelling')?.textContent ?? '')`;

/** [name, what opens the menu first (a list of names) or null, the click (page script), shown when]. */
function actions(folder) {
  const exportFile = (name) => path.join(folder, name);
  return [
    ['first switch to Read', null, tab('Read'), READ_SHOWN],
    ['Read → Write', null, tab('Write'), mode('write')],
    ['Write → Read, again', null, tab('Read'), READ_SHOWN],
    ['Read → Cast', null, tab('Cast'), `${mode('cast')} && ${sheetWhole('cast', 'character', 'writer-card')}`],
    // Its scene rows are drawn only near the view: the sheet is whole once it is no longer busy.
    ['Cast → Locations', null, tab('Locations'), `${mode('locations')} && !!document.querySelector('.writer-pane__locations-layer .writer-sheet[aria-busy=false]')`],
    ['Locations → Write', null, tab('Write'), mode('write')],
    ...['Toggle scene list', 'Toggle character list', 'Toggle location list'].map((name) => [
      name, null, clickIn('.writer-pane__tool', name), 'true',
    ]),
    ...[['PDF', 'PDF', 'export.pdf'], ['Final Draft', 'Final Draft (.fdx)', 'export.fdx'], ['Fountain', 'Fountain', 'export.fountain']].map(
      ([label, item, file]) => [`Export ▸ ${label}`, ['File', 'Export'], menuClick(item), { file: exportFile(file) }],
    ),
    ['spelling on, first time', ['View'], menuClick('Check spelling'), spellingShown],
    ['spelling off', ['View'], menuClick('Check spelling'), `!(${spellingShown})`],
    ['spelling on again', ['View'], menuClick('Check spelling'), spellingShown],
    ['spelling off again', ['View'], menuClick('Check spelling'), `!(${spellingShown})`],
  ];
}

const menuClick = (item) => clickIn(MENU_ITEM, item);

async function actionRound(program, context, folder) {
  for (const [name, menu, script, shown] of actions(folder).filter(([name]) => name.includes(options.only))) {
    if (menu) {
      await clickByText(program, '[role=menubar] [role=menuitem]', menu[0]);
      for (const item of menu.slice(1)) await clickByText(program, MENU_ITEM, item);
    }
    if (typeof shown === 'object') await program.answerDialogs(`accept ${shown.file}`);
    await sleep(300);
    context.logFrom = context.log.length;
    const before = await threadTimes(context.page);
    const clicked = performance.now();
    // The action's own task is one span; what it leaves queued runs after.
    const from = await program.execute(`(() => { ${INSTRUMENT} })();
      const trace = window.__qwBusy; const from = performance.now();
      ${script};
      trace.spans.push(['the action\\'s own task (its handlers)', from, performance.now()]);
      return from;`);
    if (typeof shown === 'object') await waitFor(() => existsSync(shown.file), { timeoutMs: 60000, what: name });
    else await inPage(program, shown, name, 300000);
    console.log(`${name}: shown after ${f(performance.now() - clicked)} ms (looked for every 100 ms)`);
    await sleep(SETTLE_AFTER_MS);
    const seen = await program.execute(COLLECT, [from]);
    context.records.push({ what: name, seen, from, overMs: OVER_MS, logFrom: context.logFrom, logTo: context.log.length, share: await threadShare(context.page, before) });
  }
}

/** Bursts of keys with pauses between them, each key timed from sent to painted. */
async function typingRound(program, context, label) {
  const box = await program.execute(CURSOR_MID_SCRIPT, ['.writer-pane .cm-content']);
  await sleep(500);
  await program.execute(INSTRUMENT);
  const from = await program.execute('return performance.now()');
  context.logFrom = context.log.length;
  const before = await threadTimes(context.page);
  const times = [];
  for (let i = 0; i < BURSTS; i++) {
    const { stdout } = await run(path.join(options.tools, 'type-keys'), [String(program.pid), String(KEY_GAP_MS), BURST, box], { timeout: 120000 });
    const keys = stdout.trim().split('\n').filter(Boolean).map((line) => (line === 'timeout' ? 10000 : Number(line)));
    times.push(keys);
    await sleep(TYPING_PAUSE_MS);
  }
  const seen = await program.execute(COLLECT, [from]);
  const all = times.flat().sort((a, b) => a - b);
  const firsts = times.map((keys) => keys[0]);
  console.log(`typing, ${label}: ${all.length} keys, key sent → painted median ${f(all[Math.floor(all.length / 2)])} ms, ` +
    `p95 ${f(all[Math.floor(all.length * 0.95)])} ms, longest ${f(all.at(-1))} ms; first key after each pause ${firsts.map(f).join(', ')} ms`);
  context.keys.push([`typing, ${label}: longest key sent → painted`, all.at(-1)]);
  context.records.push({ what: `typing, ${label}`, seen, from, overMs: TYPING_OVER_MS, logFrom: context.logFrom, logTo: context.log.length, share: await threadShare(context.page, before) });
}

// A sync conflict on the script, against the local stand-in of the service: its dialog opened from the
// header and each of the three choices (as figure i's conflict pass).
async function conflictRound(program, context, control, script) {
  const header = (label) => headerSays(program, label);
  const dialog = (title) => dialogShown(program, title);
  const draftId = await putScriptOnService(program, control);
  const timed = async (name, script, shown) => {
    await sleep(500);
    context.logFrom = context.log.length;
    const before = await threadTimes(context.page);
    const from = await program.execute(`(() => { ${INSTRUMENT} })();
      const trace = window.__qwBusy; const from = performance.now();
      ${script};
      trace.spans.push(['the action\\'s own task (its handlers)', from, performance.now()]);
      return from;`);
    await shown();
    await sleep(SETTLE_AFTER_MS);
    const seen = await program.execute(COLLECT, [from]);
    context.records.push({ what: name, seen, from, overMs: OVER_MS, logFrom: context.logFrom, logTo: context.log.length, share: await threadShare(context.page, before) });
  };
  for (const choice of ["Keep this computer's", "Keep the website's", "Save the website's as a copy"]) {
    const theirs = `${await readFile(script, 'utf8')}\n\nA TRUCKER enters.\n`;
    await program.execute(`${VIEW}.dispatch({ changes: { from: ${VIEW}.state.doc.length, insert: '\\n\\nMara smiles.' } }); ${VIEW}.focus(); return true;`);
    await control.editDraft(draftId, { fountain_source: theirs });
    await program.pressKeys([KEY.control, 's']);
    await header('Conflict');
    await timed('a sync conflict: its dialog opened from the header', clickIn('.writer-header__status', 'Conflict'), () => dialog('This script changed in two places'));
    await timed(`a sync conflict: ${choice}`, `[...document.querySelectorAll('.sync-choice')].find((b) => b.querySelector('strong')?.textContent === ${JSON.stringify(choice)} && !b.disabled).click()`, () => header('Synced'));
  }
}

async function round(index, text) {
  const folder = await mkdtemp(path.join(tmpdir(), 'qw-busy-'));
  const parts = new Set(options.parts.split(','));
  // The conflict needs the service's stand-in, a keyring and a browser to approve the link.
  const service = parts.has('conflict') ? await startServiceStandin() : null;
  const folders = service?.folders ?? (await freshHome());
  const script = await setLastScript(folders, text, 'The Long Night.fountain');
  const answers = path.join(folders.home, 'dialog-answers');
  await writeFile(answers, '');
  const log = [];
  const program = await Program.start({
    binary: options.binary,
    folders,
    env: { JSC_logGC: '1', QW_TEST_DIALOG_ANSWERS: answers, ...service?.env },
    onOutput: (chunk, at) => log.push({ text: chunk, at }),
  });
  program.answerDialogs = (...lines) => writeFile(answers, lines.map((line) => `${line}\n`).join(''), { flag: 'a' });
  const context = { log, logFrom: 0, records: [], keys: [], samples: null };
  let sampler = null;
  try {
    await inPage(program, `document.querySelector('.writer-pane .cm-content')?.cmTile?.root?.view?.state.doc.length === ${text.length}`, 'the script', 180000);
    // The largest script's figures and scene list take a minute on a busy machine.
    await idleFrom(program.pid, options.script === 'largest' ? 120000 : 30000);
    context.origin = await program.execute(INSTRUMENT);
    [context.page] = await descendants(program.pid, 'WebKitWebProcess');
    context.poller = pollThread(context.page);
    context.windowPoller = pollThread(program.pid);
    if (options.perf) {
      sampler = sampleThreads([context.page], path.join(folders.home, `threads-${index}.data`));
      await sleep(500);
    }
    console.log(`round ${index + 1}: load average ${await loadAverage()}`);
    if (options.spelling === 'on') {
      await clickByText(program, '[role=menubar] [role=menuitem]', 'View');
      await clickByText(program, MENU_ITEM, 'Check spelling');
      await inPage(program, spellingShown, 'spelling', 120000);
      await idleFrom(program.pid, 30000);
    }
    if (parts.has('conflict')) await conflictRound(program, context, service.control, script);
    if (parts.has('typing')) await typingRound(program, context, `${options.script} ${options.times}×, spelling ${options.spelling}`);
    if (parts.has('actions')) await actionRound(program, context, folder);
    console.log(`round ${index + 1} done: load average ${await loadAverage()}`);
  } finally {
    // The stretches are printed once the samples are in (perf now and then leaves an empty file on a busy machine).
    context.poller?.stop();
    context.windowPoller?.stop();
    if (sampler) context.samples = await sampler.stop().catch((error) => console.log(`(no thread samples: ${String(error.message).split('\n')[0]})`) ?? null);
    await stopWithPage(program);
    await rm(folder, { recursive: true, force: true });
    await service?.stop();
  }
  await sleep(200);
  return [...context.records.map((record) => [record.what, printGaps(record, context)]), ...context.keys];
}

if (!existsSync(options.binary)) throw new Error(`no program at ${options.binary}`);
const load = [];
for (let i = 0; i < Number(options.load); i++) load.push(spawn(process.execPath, ['-e', 'for(;;){}'], { stdio: 'ignore' }));
try {
  const text = await scriptText();
  console.log(`${options.binary}: ${options.script} ${options.times}×, ${tasks.pageCount(text)} pages; ${load.length} busy processes of its own; ` +
    `load average ${await loadAverage()}`);
  const all = [];
  for (let i = 0; i < Number(options.rounds); i++) all.push(...(await round(i, text)));
  console.log('longest between frames, each action:');
  for (const [name, ms] of all) console.log(`  ${name.padEnd(60)} ${f(ms)} ms`);
} finally {
  for (const child of load) child.kill('SIGKILL');
}
