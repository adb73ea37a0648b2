// What the benchmark tools do in the program's page through the window driver, kept in one place
// so every tool clicks and places the cursor the same way.

import { setTimeout as sleep } from 'node:timers/promises';
import { KEY, waitFor } from '../driver.mjs';

/** Clicks the first element under `selector` whose text, label or menu label is `text`, once it shows. */
export async function clickByText(program, selector, text, timeoutMs) {
  await waitFor(
    () =>
      program.execute(
        `const [selector, text] = arguments;
         const found = [...document.querySelectorAll(selector)].find((e) =>
           e.textContent.trim() === text || e.getAttribute('aria-label') === text ||
           e.querySelector('.writer-menu__label')?.textContent === text);
         if (!found) return false;
         found.click();
         return true;`,
        [selector, text],
      ),
    { what: `${text} to click`, ...(timeoutMs ? { timeoutMs } : {}) },
  );
}

// Puts the cursor at the end of a line of prose or speech in the middle of the script, in view,
// focused; answers the editor's box in the page and the page's height, for the typing helper.
// Its argument is the editor's selector.
export const CURSOR_MID_SCRIPT = `
  const view = document.querySelector(arguments[0]).cmTile.root.view;
  const { doc } = view.state;
  let number = Math.floor(doc.lines / 2);
  const prose = (text) => /^[A-Za-z]/.test(text) && text.length >= 30 && /[a-z]/.test(text);
  while (number < doc.lines && !prose(doc.line(number).text)) number++;
  view.dispatch({ selection: { anchor: doc.line(number).to }, scrollIntoView: true });
  view.focus();
  const box = view.scrollDOM.getBoundingClientRect();
  return [box.left, box.top, box.width, box.height, window.innerHeight].map(Math.round).join(',');`;

export { openSearchPanel, setSearchQuery } from '../writing.mjs';

/** Waits until `check`, an expression in the page, holds. */
export const inPage = (program, check, what, timeoutMs = 60000) =>
  waitFor(() => program.execute(`return Boolean(${check})`), { timeoutMs, what });

/** Waits until the header's sync status reads `label`. */
export const headerSays = (program, label) =>
  inPage(program, `document.querySelector('.writer-header__status')?.textContent === ${JSON.stringify(label)}`, `the header to say ${label}`);

/** Waits until a dialog titled `title` shows (or, with `shown` false, until none does). */
export const dialogShown = (program, title, shown = true) =>
  inPage(program, `${shown ? '' : '!'}[...document.querySelectorAll('[role=dialog] h2')].some((h) => h.textContent === ${JSON.stringify(title)})`, `the ${title} dialog`);

/**
 * Links the account through the local stand-in of the service (`control`) and puts the open script
 * on it, from the header as a writer does; answers the draft's id.
 */
export async function putScriptOnService(program, control) {
  await linkAccount(program, control);
  await clickByText(program, '.writer-header__status', 'Not on Quorvallen');
  await clickByText(program, 'button', 'Put on Quorvallen');
  await headerSays(program, 'Synced');
  return program.execute(`return window.__QUORVALLEN_ENGINE__.sync.snapshot.link.draftId`);
}

/** Links the account through the local stand-in of the service (`control`), from the header. */
export async function linkAccount(program, control) {
  await headerSays(program, 'Not connected');
  await clickByText(program, '.writer-header__status', 'Not connected');
  await clickByText(program, 'button', 'Connect in browser');
  await waitFor(async () => (await control.links()).some((link) => link.state === 'pending'), { what: 'a link to approve' });
  await control.settleLink('approve');
  await dialogShown(program, 'Quorvallen account');
  await program.pressKeys([KEY.escape]);
  await headerSays(program, 'Not on Quorvallen');
}

/** The generated script (`longScript(scenes)`) with as many scenes as fit in `bytes` (its text is plain ASCII). */
export function scriptOfBytes(longScript, bytes) {
  const once = longScript();
  let scenes = Math.floor((185 * bytes) / once.length);
  let text = longScript(scenes);
  while (Buffer.byteLength(text) > bytes) text = longScript((scenes -= 5));
  return text;
}

// A long scene list draws only the rows near its view: scrolls it as a writer would until row
// `index` is drawn, so the timed click finds it.
const SHOW_SCENE_ROW = `
  const [index, done] = arguments;
  const rail = document.querySelector('nav[aria-label=Scenes]');
  const row = () => rail.querySelector('li[data-index="' + index + '"]');
  const start = performance.now();
  const check = () => {
    if (row()) return done(true);
    if (performance.now() - start > 5000) return done(false);
    // From a drawn row, so rows of other heights far above cannot throw the place off.
    const height = rail.querySelector('li')?.offsetHeight || 20;
    const drawn = rail.querySelector('li[data-index]');
    rail.scrollTop = drawn
      ? rail.scrollTop + drawn.getBoundingClientRect().top - rail.getBoundingClientRect().top + (index - Number(drawn.dataset.index)) * height - rail.clientHeight / 2
      : rail.querySelector('ol').offsetTop + index * height - rail.clientHeight / 2;
    requestAnimationFrame(check);
  };
  check();
`;
export const CLICK_SCENE_ROW = `document.querySelector('nav[aria-label=Scenes] li[data-index="' + arguments[0] + '"] .writer-scenes__scene').click(); return true;`;

export async function showSceneRow(program, index) {
  if (!(await program.executeAsync(SHOW_SCENE_ROW, [index], 10000))) throw new Error(`scene row ${index} was never drawn`);
}

/** How long the window is watched after an action's result shows, for the work that follows it. */
export const SETTLE_AFTER_MS = 1500;

// Watches the page's frames: each run starts a new longest gap; an action put after it in the same
// script runs next, so the gap counts the action's own task too.
export const FRAMES_FROM_NOW = `
  const probe = (window.__qwFrames ??= { longest: 0, last: 0, on: false });
  probe.longest = 0;
  probe.last = performance.now();
  probe.start = probe.last;
  // Stretches over 50 ms, from the start, for --trace.
  probe.gaps = [];
  if (!probe.on) {
    probe.on = true;
    const frame = () => {
      const now = performance.now();
      if (now - probe.last > 50) probe.gaps.push([Math.round(probe.last - probe.start), Math.round(now - probe.start)]);
      probe.longest = Math.max(probe.longest, now - probe.last);
      probe.last = now;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }`;
export const LONGEST_FRAME_GAP = `const probe = window.__qwFrames; return Math.max(probe.longest, performance.now() - probe.last);`;

// For traces: times the page's calls that can take long at this size (the text encoder, the
// requests to the native side, workers' replies) as marks, read back against the stretches.
export const MARK_CALLS = `
  if (window.__qwMarkedCalls) return true;
  window.__qwMarkedCalls = true;
  const timed = (name, fn) => function (...args) {
    const from = performance.now();
    try { return fn.apply(this, args); } finally { if (performance.now() - from >= 10) performance.measure(name, { start: from, end: performance.now() }); }
  };
  TextEncoder.prototype.encode = timed('text encoder', TextEncoder.prototype.encode);
  window.fetch = timed('request to the native side', window.fetch);
  JSON.stringify = timed('JSON.stringify', JSON.stringify);
  Worker.prototype.postMessage = timed('message to a worker', Worker.prototype.postMessage);
  // The page's own tasks: the click itself, timers, frame callbacks and the renderer's scheduled work.
  HTMLElement.prototype.click = timed('the click', HTMLElement.prototype.click);
  const setTimer = window.setTimeout;
  window.setTimeout = (fn, ...rest) => setTimer(typeof fn === 'function' ? timed('timer', fn) : fn, ...rest);
  const frame = window.requestAnimationFrame;
  window.requestAnimationFrame = (fn) => frame(timed('frame callback', fn));
  const port = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
  Object.defineProperty(MessagePort.prototype, 'onmessage', {
    configurable: true,
    get() { return port.get.call(this); },
    set(take) { port.set.call(this, take && timed('scheduled task', take)); },
  });
  const listen = Worker.prototype.addEventListener;
  Worker.prototype.addEventListener = function (type, take, ...rest) {
    return listen.call(this, type, typeof take === 'function' ? timed('worker reply ' + type, take) : take, ...rest);
  };
  const handler = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage');
  Object.defineProperty(Worker.prototype, 'onmessage', {
    configurable: true,
    get() { return handler.get.call(this); },
    set(take) { handler.set.call(this, take && timed('worker reply', take)); },
  });
  return true;`;

/** An action for `timeAction`: clicks the first element under `selector` whose text or label is `text`. */
/**
 * For traces: prints the stretches over 50 ms since the frame clock started, on the wall clock
 * (threadReport.mjs's form, to set against a profile of the page's process), and the page's marks.
 */
export async function printStretches(program) {
  const [gaps, marks, startedAt] = await program.execute(`const probe = window.__qwFrames;
    const marks = performance.getEntriesByType('measure').filter((m) => m.startTime >= probe.start).map((m) => [m.name, Math.round(m.startTime - probe.start), Math.round(m.duration)]);
    performance.clearMeasures();
    return [probe.gaps, marks, performance.timeOrigin + probe.start];`);
  console.error(`    started at ${(startedAt / 1000).toFixed(3)} s since the epoch`);
  console.error(`    stretches over 50 ms: ${gaps.map(([a, b]) => `${a}–${b} (${b - a})`).join(', ') || 'none'}`);
  for (const [what, at, ms] of marks) console.error(`      mark ${what} @${at} ${ms} ms`);
}

export const clickIn = (selector, text) => [
  `const [selector, text] = arguments;
   const found = [...document.querySelectorAll(selector)].find((e) =>
     e.textContent.trim() === text || e.getAttribute('aria-label') === text ||
     e.querySelector('.writer-menu__label')?.textContent === text);
   if (!found) throw new Error('nothing to click: ' + text);
   found.click();
   return true;`,
  [selector, text],
];
export const MENU_ITEM = '[role=menu] [role=menuitem], [role=menu] [role=menuitemradio], [role=menu] [role=menuitemcheckbox]';
export const READ_SHOWN = `document.querySelector('.writer-read[aria-busy=false]') && document.querySelector('.writer-read__run')`;

/**
 * Runs one action in the page; answers the longest frame gap from it until `settled` and a while
 * after, and the milliseconds until `settled` held.
 */
export async function timeAction(program, [script, args], settled) {
  const start = Date.now();
  await program.execute(`${FRAMES_FROM_NOW}\n${script}`, args);
  await settled();
  const doneMs = Date.now() - start;
  await sleep(SETTLE_AFTER_MS);
  return { longestMs: await program.execute(LONGEST_FRAME_GAP), doneMs };
}

export async function openMenu(program, ...names) {
  await clickByText(program, '[role=menubar] [role=menuitem]', names[0]);
  for (const name of names.slice(1)) await clickByText(program, MENU_ITEM, name);
}

/** Puts the cursor at `share` of the script's lines. */
export async function cursorAt(program, share) {
  await program.execute(
    `const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;
     const line = view.state.doc.line(Math.max(1, Math.floor(arguments[0] * view.state.doc.lines)));
     view.dispatch({ selection: { anchor: line.from }, scrollIntoView: true });
     view.focus();`,
    [share],
  );
  await sleep(1000);
}

// Answers, once the page shows the whole script, when that was (the page's clock, Date.now()) and
// the longest time between two of its frames until then. `figures` null: the text alone.
export const WHOLE = `
  const [figures, length, done] = arguments;
  let last = performance.now();
  let longest = 0;
  const whole = () => {
    const content = document.querySelector('.writer-pane .cm-content');
    if (!content || content.cmTile.root.view.state.doc.length !== length) return false;
    if (!figures) return true;
    // A long list draws only the rows in view; each row carries the list's length.
    const row = document.querySelector('nav[aria-label=Scenes] .writer-scenes__row');
    const listed = row?.hasAttribute('aria-setsize') ? Number(row.getAttribute('aria-setsize')) : document.querySelectorAll('nav[aria-label=Scenes] .writer-scenes__scene').length;
    if (listed !== figures.scenes) return false;
    const status = document.querySelector('.writer-status__figures')?.textContent ?? '';
    return new RegExp('Scene \\\\d+/' + figures.scenes + '\\\\b').test(status) && new RegExp('Page \\\\d+/' + figures.pages + '\\\\b').test(status);
  };
  const frame = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (whole()) done({ at: Date.now(), longestFrameMs: longest });
    else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;
