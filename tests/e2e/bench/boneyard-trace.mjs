// What an unclosed boneyard at the top of the largest script (just under 16 MiB), and large pastes and drops into it, cost the window,
// in the real window:
//   node tests/e2e/bench/boneyard-trace.mjs [--binary build/release/src/app/quorvallen-writer] [--rounds 1] [--watch 10]
//     [--cases open,typed,pasted] [--paste-mb 3] [--fine]
// Needs the release build. Each case runs in a program of its own:
//   open  a script whose first line is "/* cut" and which never closes it: the longest time between
//         two of the page's frames from the page's start until `watch` seconds after its text shows
//   typed a script without boneyards, opened and left to settle; then "/*" typed at line 1: whether
//         the first frame after it draws the lines in view as boneyard, and every stretch over 40 ms
//         for `watch` seconds, with the editor's own work inside each (the transaction, the view's
//         update, the page's timers)
// and the paste cases, on the same script, settled; `paste-mb` MB of scenes with single line breaks
// (not one blank line) put in through the editor's own events, as Ctrl+V and a drag give them:
//   pasted          at the start of the line half way down
//   over-all        over the whole script, selected
//   short-over-all  one scene (the editor's own paste) over the whole script, selected
//   dropped         dropped half way down from elsewhere
//   file-dropped    the same, as a file dropped from outside
//   moved           as much of the script, selected from half way down, dragged a few lines up
//   held            half way down just after a replace all was started (a phrase found once; its
//                   search runs seconds), which holds it until it is done
// For each, every stretch over 40 ms from the frame before it until `watch` seconds after the text
// is in, with the editor's work inside each, the stretch that holds the edit, and whether the text
// came in whole. `--fine` also times the view's update and each of the editor state's fields.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';
import { runUnderXvfb } from './underXvfb.mjs';

const here = import.meta.dirname;
const root = path.resolve(here, '../../..');
const { values: options } = parseArgs({
  options: {
    binary: { type: 'string', default: path.join(root, 'build/release/src/app/quorvallen-writer') },
    rounds: { type: 'string', default: '1' },
    watch: { type: 'string', default: '10' },
    cases: { type: 'string', default: 'open,typed,pasted' },
    'paste-mb': { type: 'string', default: '3' },
    fine: { type: 'boolean', default: false },
  },
});

runUnderXvfb();

const { Program, freshHome, setLastScript, stopWithPage, waitFor } = await import('../driver.mjs');

const f = (v) => (Math.abs(v) >= 100 ? v.toFixed(0) : v.toFixed(1));
const WATCH_MS = Number(options.watch) * 1000;
const BYTES = 16 * 1024 * 1024 - 64 * 1024;
const PEOPLE = ['MARA', 'BEN', 'NINA', 'DR. OKAFOR'];

function scene(n) {
  const who = PEOPLE[n % PEOPLE.length];
  const other = PEOPLE[(n + 1) % PEOPLE.length];
  return [`INT. KITCHEN ${n} - NIGHT`, '', `${who} stops at the window. Rain runs down the glass; ${other} watches.`, '', who, `It is scene ${n} already.`, '', other, '(quietly)', 'The ferry was late.', '', ''].join('\n');
}

function script(head) {
  const parts = [head];
  let length = head.length;
  for (let n = 1; ; n++) {
    const next = scene(n);
    if (length + next.length > BYTES) break;
    parts.push(next);
    length += next.length;
  }
  return parts.join('');
}

async function start(text) {
  const folders = await freshHome();
  await setLastScript(folders, text, 'Largest.fountain');
  return Program.start({ binary: options.binary, folders, startTimeoutMs: 180000 });
}


const VIEW = `document.querySelector('.writer-pane .cm-content')?.cmTile?.root?.view`;

// Every frame gap over 40 ms from now until `watchMs` after the editor holds `length` characters,
// with the page's timers and its workers' replies of 5 ms or longer.
const WATCH_OPEN = `
  const [length, watchMs, done] = arguments;
  const spans = [];
  const timed = (name, fn) => function (...args) {
    const from = performance.now();
    try { return fn.apply(this, args); } finally { if (performance.now() - from >= 5) spans.push([name, from, performance.now()]); }
  };
  const label = (fn) => fn.name || String(fn).slice(0, 50).replace(/\\s+/g, ' ');
  const setTimeoutBefore = window.setTimeout;
  window.setTimeout = function (fn, ...rest) {
    return typeof fn === 'function' ? setTimeoutBefore(timed('timer ' + label(fn), fn), ...rest) : setTimeoutBefore(fn, ...rest);
  };
  const handler = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage');
  Object.defineProperty(Worker.prototype, 'onmessage', {
    configurable: true,
    get() { return handler.get.call(this); },
    set(take) { handler.set.call(this, take && timed('worker reply', take)); },
  });
  const start = performance.now();
  let last = start;
  let shown = null;
  let longest = 0;
  const gaps = [];
  const frame = () => {
    const now = performance.now();
    if (now - last > 40) gaps.push([last - start, now - start]);
    longest = Math.max(longest, now - last);
    last = now;
    if (shown === null && ${VIEW}?.state.doc.length === length) shown = now - start;
    if (shown !== null && now - start - shown > watchMs) {
      window.setTimeout = setTimeoutBefore;
      return done({ longest, shown, gaps, spans: spans.map(([name, s, e]) => [name, s - start, e - s]) });
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

// Wraps the editor's dispatch and measure and the page's timers so each run lands in `spans`;
// `watchFrames` then reads the frames after an edit and puts the timers back when it answers.
const TIME_THE_EDITOR = `
  const spans = [];
  const timed = (name, fn) => function (...args) {
    const from = performance.now();
    try { return fn.apply(this, args); } finally { spans.push([name, from, performance.now()]); }
  };
  const label = (fn) => fn.name || String(fn).slice(0, 50).replace(/\\s+/g, ' ');
  view.dispatch = timed('view.dispatch', view.dispatch);
  view.measure = timed('view.measure', view.measure);
  if (${options.fine}) {
    // Inside the dispatch: the view's update, and each of the state's fields by the kind of its value.
    view.update = timed('view.update', view.update);
    // The state's fields, found in its configuration's extensions.
    const fields = new Set();
    const seen = new Set();
    const walk = (ext) => {
      if (!ext || typeof ext !== 'object' || seen.has(ext)) return;
      seen.add(ext);
      if (typeof ext.updateF === 'function') fields.add(ext);
      if (Array.isArray(ext)) ext.forEach(walk);
      else for (const key of ['extension', 'inner', 'value']) walk(ext[key]);
    };
    walk(view.state.config?.base);
    for (const compartment of view.state.config?.compartments?.values() ?? []) walk(compartment);
    for (const [index, field] of [...fields].entries()) {
      const value = view.state.field(field, false);
      const kind = value === null || typeof value !== 'object' ? typeof value : Array.isArray(value) ? 'array' : Object.keys(value).slice(0, 3).join(' ');
      field.updateF = timed('field ' + index + ' (' + kind + ')', field.updateF);
    }
    // The parts of the view's update: the new state, the heights and viewport, the plugins (each by
    // its class), the lines drawn, the selection drawn.
    const stateProto = Object.getPrototypeOf(view.state);
    stateProto.applyTransaction = timed('state.applyTransaction', stateProto.applyTransaction);
    view.viewState.update = timed('viewState.update', view.viewState.update);
    view.docView.update = timed('docView.update', view.docView.update);
    view.docView.updateSelection = timed('docView.updateSelection', view.docView.updateSelection);
    view.updatePlugins = timed('view.updatePlugins', view.updatePlugins);
    view.inputState.update = timed('inputState.update', view.inputState.update);
    // The update listeners, in place in the facet's array, which later states of the same configuration share.
    const listeners = view.state.facet(view.constructor.updateListener);
    for (const [index, listener] of listeners.entries()) listeners[index] = timed('listener ' + index, listener);
    for (const [index, plugin] of view.plugins.entries()) {
      const value = plugin.value;
      if (value && typeof value.update === 'function') {
        const kind = value.constructor?.name && value.constructor.name !== 'Object' ? value.constructor.name : Object.keys(value).slice(0, 3).join(' ');
        value.update = timed('plugin ' + index + ' (' + kind + ')', value.update);
      }
    }
  }
  const setTimeoutBefore = window.setTimeout;
  window.setTimeout = function (fn, ...rest) {
    return typeof fn === 'function' ? setTimeoutBefore(timed('timer ' + label(fn), fn), ...rest) : setTimeoutBefore(fn, ...rest);
  };
  // Watches frames for \`watchMs\` from now, or from \`doneAt()\` on (ms from now; null while not yet, for
  // up to 100 s), then answers every gap over 40 ms and the work timed meanwhile.
  const watchFrames = (watchMs, done, firstFrame = () => null, doneAt = () => 0) => {
    const gaps = [];
    let first;
    const start = performance.now();
    let last = start;
    let longest = 0;
    const frame = () => {
      const now = performance.now();
      if (first === undefined) first = firstFrame(now - start);
      if (now - last > 40) gaps.push([last - start, now - start]);
      longest = Math.max(longest, now - last);
      last = now;
      if (now - start > (doneAt() ?? 100000 - watchMs) + watchMs) {
        window.setTimeout = setTimeoutBefore;
        const spansIn = spans.filter(([, s, e]) => e - s >= 1).map(([name, s, e]) => [name, s - start, e - s]);
        const steps = spans.filter(([name]) => name.startsWith('timer'));
        const longestStep = Math.max(0, ...steps.map(([, s, e]) => e - s));
        return done({ first, longest, gaps, spans: spansIn, steps: steps.length, longestStep });
      }
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  };
`;

// Types "/*" at line 1 through the editor, then answers what the next frame draws and every stretch
// over 40 ms for `watchMs`, with the editor's own work inside each.
const TYPE_AND_WATCH = `
  const [watchMs, done] = arguments;
  const view = ${VIEW};
${TIME_THE_EDITOR}
  const lines = () => [...document.querySelectorAll('.writer-pane .cm-line')].filter((line) => {
    const box = line.getBoundingClientRect();
    return box.bottom > 0 && box.top < window.innerHeight;
  });
  const firstFrame = (afterMs) => {
    const inView = lines();
    return { afterMs, lines: inView.length, boneyard: inView.filter((line) => line.classList.contains('cm-boneyard')).length };
  };
  view.dispatch({ changes: { from: 0, insert: '/*' }, selection: { anchor: 2 }, userEvent: 'input.type' });
  watchFrames(watchMs, done, firstFrame);`;

// Runs `setup` in the page, then in a task after the next frame `act` (both with `text`, `view`,
// `half`: the start of the line half way down, and `paste`/`drop`: the editor's own events as
// Ctrl+V and a drag from elsewhere give them); answers every stretch over 40 ms from that frame
// until `watchMs` after `expected` (an expression, the text the editor should then hold, or null
// for its text as before) is in or `watchMs` after the frame if it never is, with the editor's
// own work inside each, when it came in (ms after the frame) and whether it did.
const actAndWatch = (setup, act, expected) => `
  const [text, watchMs, done] = arguments;
  const view = ${VIEW};
${TIME_THE_EDITOR}
  const before = view.state.doc;
  const half = before.line(Math.floor(before.lines / 2)).from;
  const paste = (pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    view.contentDOM.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  };
  const drop = (dropped, at, dragged = null) => {
    const data = new DataTransfer();
    data.setData('text/plain', dropped);
    const box = view.coordsAtPos(at);
    const point = { clientX: box.left + 1, clientY: (box.top + box.bottom) / 2, bubbles: true, cancelable: true, dataTransfer: data };
    if (dragged !== null) view.contentDOM.dispatchEvent(new DragEvent('dragstart', { ...point, dataTransfer: data }));
    view.contentDOM.dispatchEvent(new DragEvent('drop', point));
    if (dragged !== null) view.contentDOM.dispatchEvent(new DragEvent('dragend', { bubbles: true }));
  };
  // Drops \`file\` at \`at\` as a file from outside. Made before the watch: encoding megabytes is not the page's own work.
  const dropFile = (file, at) => {
    const data = new DataTransfer();
    data.items.add(file);
    const box = view.coordsAtPos(at);
    view.contentDOM.dispatchEvent(new DragEvent('drop', { clientX: box.left + 1, clientY: (box.top + box.bottom) / 2, bubbles: true, cancelable: true, dataTransfer: data }));
  };
  ${setup}
  const expected = ${expected};
  // Made one flat string before the watch: the first look into a joined string would make it then.
  if (expected !== null) expected.indexOf('\\u0001');
  // While watching, by length and a few stretches: making the whole text one string and comparing
  // it costs the page hundreds of milliseconds, which the frames would count. Whole once watched.
  const samples = expected === null ? [] : Array.from({ length: 11 }, (_, n) => Math.max(0, Math.floor((expected.length * n) / 10) - 100));
  const looksIn = () => {
    const doc = view.state.doc;
    if (expected === null) return doc === before;
    return doc.length === expected.length && samples.every((at) => doc.sliceString(at, at + 100) === expected.slice(at, at + 100));
  };
  const isWhole = () => (expected === null ? view.state.doc === before : view.state.doc.toString() === expected);
  let inAt = null;
  requestAnimationFrame(() => {
    const frameAt = performance.now();
    const look = () => {
      if (inAt === null && view.state.doc !== before && looksIn()) inAt = performance.now() - frameAt;
      if (inAt === null && performance.now() - frameAt < 100000) setTimeoutBefore(look, 50);
    };
    watchFrames(watchMs, (seen) => done({ ...seen, inAt, whole: inAt !== null && isWhole(), error: window.qwActError }), undefined, () => inAt);
    setTimeout(() => {
      try { ${act}; } catch (error) { window.qwActError = String(error); }
      look();
    }, 0);
  });`;

// The paste cases: what each does, and the text it should leave. `text` is the text pasted or dropped.
const PASTE_CASES = {
  // The cursor at the start of the line half way down.
  pasted: {
    what: 'pasted half way down',
    setup: 'view.dispatch({ selection: { anchor: half }, scrollIntoView: true });',
    act: 'paste(text)',
    expected: 'before.sliceString(0, half) + text + before.sliceString(half)',
  },
  // Select all, then a paste over it.
  'over-all': {
    what: 'pasted over the whole script, selected',
    setup: 'view.dispatch({ selection: { anchor: 0, head: before.length } });',
    act: 'paste(text)',
    expected: 'text',
  },
  // The same with a short paste, which is the editor's own.
  'short-over-all': {
    what: 'pasted over the whole script, selected',
    short: true,
    setup: 'view.dispatch({ selection: { anchor: 0, head: before.length } });',
    act: 'paste(text)',
    expected: 'text',
  },
  // Dropped from elsewhere at the start of the line half way down.
  dropped: {
    what: 'dropped half way down from elsewhere',
    setup: 'view.dispatch({ selection: { anchor: half }, scrollIntoView: true });',
    act: 'drop(text, half)',
    expected: 'before.sliceString(0, half) + text + before.sliceString(half)',
  },
  // The same as a file dropped from outside.
  'file-dropped': {
    what: 'dropped half way down as a file from outside',
    setup: "view.dispatch({ selection: { anchor: half }, scrollIntoView: true }); window.qwFile = new File([text], 'scenes.txt', { type: 'text/plain' });",
    act: 'dropFile(window.qwFile, half)',
    expected: 'before.sliceString(0, half) + text + before.sliceString(half)',
  },
  // As much of the script as `text` is long selected from half way down and dragged a few lines
  // further down (its end in view).
  moved: {
    what: 'of the script selected half way down and dragged a few lines further',
    setup: `const to = before.lineAt(Math.min(before.length, half + text.length)).from;
      const target = before.line(before.lineAt(to).number + 4).from;
      view.dispatch({ selection: { anchor: half, head: to }, scrollIntoView: true });
      window.qwMove = { to, target, text: before.sliceString(half, to) };`,
    act: 'drop(window.qwMove.text, window.qwMove.target, true)',
    expected: `before.sliceString(0, half) + before.sliceString(window.qwMove.to, window.qwMove.target) + before.sliceString(half, window.qwMove.to) + before.sliceString(window.qwMove.target)`,
  },
  // A replace all of a phrase found once (its search over 16 MiB takes seconds) and, at once, a
  // paste at the cursor half way down, which waits for it.
  held: {
    what: 'pasted half way down during a replace all',
    search: true,
    setup: 'view.dispatch({ selection: { anchor: half }, scrollIntoView: true });',
    act: "document.querySelector('.cm-search button[name=replaceAll]').click(); paste(text)",
    expected: "(before.sliceString(0, half) + text + before.sliceString(half)).replace('scene 7 already', 'scene seven already')",
  },
};

/** About `bytes` of scenes with single line breaks: headings, cues and speeches with no blank line between. */
function pasted(bytes) {
  const lines = [];
  let length = 0;
  for (let n = 1; length < bytes; n++) {
    for (const line of scene(n).split('\n')) {
      if (line === '') continue;
      lines.push(line);
      length += line.length + 1;
    }
  }
  return lines.join('\n') + '\n';
}

function printGaps(gaps, spans = []) {
  for (const [from, to] of gaps) {
    console.log(`  gap ${f(from)}–${f(to)} ms (${f(to - from)} ms)`);
    for (const [name, s, ms] of spans) if (s + ms >= from - 2 && s <= to + 2) console.log(`    ${f(s)} +${f(ms)} ms  ${name}`);
  }
}

async function openCase(round) {
  const text = script('/* cut\n');
  const program = await start(text);
  try {
    const seen = await program.executeAsync(WATCH_OPEN, [text.length, WATCH_MS], 240000);
    console.log(`open, round ${round}: text shown at ${f(seen.shown)} ms; longest time between frames ${f(seen.longest)} ms`);
    printGaps(seen.gaps, seen.spans);
  } finally {
    await stopWithPage(program);
  }
}

async function typedCase(round) {
  const text = script('');
  const program = await start(text);
  try {
    await waitFor(() => program.execute(`return ${VIEW}?.state.doc.length === ${text.length}`), { timeoutMs: 180000, what: 'the script' });
    // The opening steps and the first figures settle before the key.
    await sleep(WATCH_MS);
    const seen = await program.executeAsync(TYPE_AND_WATCH, [WATCH_MS], WATCH_MS + 60000);
    console.log(
      `typed "/*" at line 1, round ${round}: first frame ${f(seen.first.afterMs)} ms after, ${seen.first.boneyard} of ${seen.first.lines} lines in view drawn as boneyard; ` +
        `longest time between frames ${f(seen.longest)} ms`,
    );
    printGaps(seen.gaps, seen.spans);
  } finally {
    await stopWithPage(program);
  }
}

/** The stretch between frames that holds the longest run of the editor's dispatch: the one with the edit. */
function editStretch({ gaps, spans }) {
  const dispatches = spans.filter(([name]) => name === 'view.dispatch');
  if (dispatches.length === 0) return null;
  const [, s, ms] = dispatches.reduce((a, b) => (b[2] > a[2] ? b : a));
  const gap = gaps.find(([from, to]) => s >= from - 2 && s + ms <= to + 2);
  return { dispatchMs: ms, stretchMs: gap ? gap[1] - gap[0] : null };
}

async function pasteCase(name, round) {
  const { what, short, search, setup, act, expected } = PASTE_CASES[name];
  const text = script('');
  const paste = short ? scene(1) : pasted(Number(options['paste-mb']) * 1024 * 1024);
  const program = await start(text);
  try {
    await waitFor(() => program.execute(`return ${VIEW}?.state.doc.length === ${text.length}`), { timeoutMs: 180000, what: 'the script' });
    if (search) {
      const { openSearchPanel, setSearchQuery } = await import('../writing.mjs');
      await openSearchPanel(program);
      await setSearchQuery(program, 'scene 7 already', 'scene seven already');
    }
    // The opening steps and the first figures settle before the paste.
    await sleep(WATCH_MS);
    const seen = await program.executeAsync(actAndWatch(setup, act, expected), [paste, WATCH_MS], WATCH_MS + 300000);
    const edit = editStretch(seen);
    console.log(
      `${name}: ${f(paste.length / 1e6)} MB ${what}, round ${round}: longest time between frames ${f(seen.longest)} ms; ` +
        (edit ? `the edit's dispatch ${f(edit.dispatchMs)} ms in a stretch of ${edit.stretchMs === null ? '≤ 40' : f(edit.stretchMs)} ms; ` : '') +
        `${seen.steps} timers, the longest ${f(seen.longestStep)} ms; ` +
        `${seen.whole ? `the text whole ${f(seen.inAt)} ms after` : 'THE TEXT NOT WHOLE'}${seen.error ? ` (${seen.error})` : ''}`,
    );
    printGaps(seen.gaps, seen.spans);
  } finally {
    await stopWithPage(program);
  }
}

if (!existsSync(options.binary)) throw new Error(`no program at ${options.binary}`);
console.log(`load: ${(await import('node:os')).loadavg().map((v) => v.toFixed(1)).join(' ')}`);
for (let i = 1; i <= Number(options.rounds); i++) {
  const cases = options.cases.split(',');
  if (cases.includes('open')) await openCase(i);
  if (cases.includes('typed')) await typedCase(i);
  for (const name of cases) if (name in PASTE_CASES) await pasteCase(name, i);
}
