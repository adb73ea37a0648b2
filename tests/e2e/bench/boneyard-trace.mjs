// What an unclosed boneyard at the top of the largest script (just under 16 MiB) costs the window,
// in the real window:
//   node tests/e2e/bench/boneyard-trace.mjs [--binary build/release/src/app/quorvallen-writer] [--rounds 1] [--watch 10]
//     [--cases open,typed,pasted] [--paste-mb 3]
// Needs the release build. Three cases, each in a program of its own:
//   open  a script whose first line is "/* cut" and which never closes it: the longest time between
//         two of the page's frames from the page's start until `watch` seconds after its text shows
//   typed a script without boneyards, opened and left to settle; then "/*" typed at line 1: whether
//         the first frame after it draws the lines in view as boneyard, and every stretch over 40 ms
//         for `watch` seconds, with the editor's own work inside each (the transaction, the view's
//         update, the page's timers)
//   pasted the same script, settled; then `paste-mb` MB of scenes with single line breaks (not one
//         blank line) pasted half way down through the editor's paste event: every stretch over
//         40 ms for `watch` seconds from the frame before the paste, with the editor's work inside
//         each, and whether the text came in whole
import { existsSync } from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';

const here = import.meta.dirname;
const root = path.resolve(here, '../../..');
const { values: options } = parseArgs({
  options: {
    binary: { type: 'string', default: path.join(root, 'build/release/src/app/quorvallen-writer') },
    rounds: { type: 'string', default: '1' },
    watch: { type: 'string', default: '10' },
    cases: { type: 'string', default: 'open,typed,pasted' },
    'paste-mb': { type: 'string', default: '3' },
  },
});

if (!process.env.QW_SPEED_UNDER_XVFB) {
  const again = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1280x860x24', process.execPath, ...process.argv.slice(1)], {
    stdio: 'inherit',
    env: { ...process.env, QW_SPEED_UNDER_XVFB: '1' },
  });
  process.exit(again.status ?? 1);
}

const { Program, descendants, freshHome, isAlive, setLastScript, waitFor } = await import('../driver.mjs');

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

async function stop(program) {
  const helpers = program.pid ? await descendants(program.pid, 'WebKit') : [];
  await program.stop();
  for (const pid of helpers) if (isAlive(pid)) process.kill(pid, 'SIGKILL');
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
  const setTimeoutBefore = window.setTimeout;
  window.setTimeout = function (fn, ...rest) {
    return typeof fn === 'function' ? setTimeoutBefore(timed('timer ' + label(fn), fn), ...rest) : setTimeoutBefore(fn, ...rest);
  };
  // Watches frames for \`watchMs\` from now, then answers every gap over 40 ms and the work timed meanwhile.
  const watchFrames = (watchMs, done, firstFrame = () => null) => {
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
      if (now - start > watchMs) {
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

// Puts the cursor at the start of the line half way down and, in a task after the next frame,
// pastes `text` there through the editor's paste event, as Ctrl+V does; then answers every stretch
// over 40 ms for `watchMs` from that frame on (the paste's own task too), with the editor's own
// work inside each, and whether the pasted text came in whole where it was pasted.
const PASTE_AND_WATCH = `
  const [text, watchMs, done] = arguments;
  const view = ${VIEW};
${TIME_THE_EDITOR}
  const from = view.state.doc.line(Math.floor(view.state.doc.lines / 2)).from;
  const length = view.state.doc.length;
  view.dispatch({ selection: { anchor: from }, scrollIntoView: true });
  const paste = () => {
    const data = new DataTransfer();
    data.setData('text/plain', text);
    const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
    view.contentDOM.dispatchEvent(event);
  };
  requestAnimationFrame(() => {
    watchFrames(watchMs, (seen) => {
      const { doc } = view.state;
      const whole = doc.length === length + text.length && doc.sliceString(from, from + 200) === text.slice(0, 200) &&
        doc.sliceString(from + text.length - 200, from + text.length) === text.slice(-200);
      done({ ...seen, whole });
    });
    setTimeout(paste, 0);
  });`;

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
    await stop(program);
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
    await stop(program);
  }
}

async function pastedCase(round) {
  const text = script('');
  const paste = pasted(Number(options['paste-mb']) * 1024 * 1024);
  const program = await start(text);
  try {
    await waitFor(() => program.execute(`return ${VIEW}?.state.doc.length === ${text.length}`), { timeoutMs: 180000, what: 'the script' });
    await sleep(WATCH_MS);
    const seen = await program.executeAsync(PASTE_AND_WATCH, [paste, WATCH_MS], WATCH_MS + 120000);
    console.log(
      `pasted ${f(paste.length / 1e6)} MB (${paste.split('\n').length - 1} lines, no blank line) half way down, round ${round}: ` +
        `longest time between frames ${f(seen.longest)} ms; ${seen.steps} timers, the longest ${f(seen.longestStep)} ms; ` +
        `${seen.whole ? 'the text whole' : 'THE TEXT NOT WHOLE'}`,
    );
    printGaps(seen.gaps, seen.spans);
  } finally {
    await stop(program);
  }
}

if (!existsSync(options.binary)) throw new Error(`no program at ${options.binary}`);
console.log(`load: ${(await import('node:os')).loadavg().map((v) => v.toFixed(1)).join(' ')}`);
for (let i = 1; i <= Number(options.rounds); i++) {
  const cases = options.cases.split(',');
  if (cases.includes('open')) await openCase(i);
  if (cases.includes('typed')) await typedCase(i);
  if (cases.includes('pasted')) await pastedCase(i);
}
