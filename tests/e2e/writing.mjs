// What the checks of the writing screen share: starting the program with its file dialogs answered
// from a script, typing and clicking in the page as the writer would, reading the editor, answering
// the native message dialogs with key presses, running the tools that read its files, and pictures
// of the window kept beside the build.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, afterEach } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';

import { HANG_MS, KEY, Program, defaultBinary, freshHome, isAlive, stopWithPage, waitFor, windowHelper } from './driver.mjs';

export const TAB = '\uE004';
export const ENTER = KEY.enter;

/** Runs a command; answers its `{ stdout, stderr }`, or throws if it fails. */
export const run = promisify(execFile);

/**
 * Starts the program (`binary`, with `env` added), in `folders` or a fresh home, with its file
 * dialogs answered in order by the lines given to `program.answerDialogs` (more may be given as the
 * test goes on), and adds it to `running` for the test file to stop at the end.
 */
export async function startWithDialogs(running, folders = undefined, { binary, env = {} } = {}) {
  folders ??= await freshHome();
  const answers = path.join(folders.home, 'dialog-answers');
  await writeFile(answers, '');
  const program = await running.start({ binary, folders, env: { ...env, QW_TEST_DIALOG_ANSWERS: answers } });
  program.answerDialogs = (...lines) => writeFile(answers, lines.map((line) => `${line}\n`).join(''), { flag: 'a' });
  return program;
}

const UNTITLED_TITLE = 'Untitled \u2014 Quorvallen Writer';
/** The editor's text as its own document, in page code. */
const EDITOR_DOC = "document.querySelector('.writer-pane .cm-content').cmTile.root.view.state.doc";

/**
 * One program for all the tests of a file, started by the first `fresh` and ended with the file.
 * Each test takes a fresh script from it through the program's own New, and every test starts from
 * the same place: Write mode, an empty untitled script, nothing to undo, the header saying so. A
 * test that fails ends the program, so that what it left behind (a dialog, a hung page) reaches no
 * later test; the next `fresh` starts another.
 */
export function oneProgramPerFile() {
  let started = null;
  const end = async () => {
    const program = await started?.catch(() => null);
    started = null;
    if (!program) return;
    // The script left in it is unsaved: no close question should hold up the end.
    if (program.pid && isAlive(program.pid)) process.kill(program.pid, 'SIGKILL');
    await stopWithPage(program);
  };
  afterEach((t) => (t.passed ? undefined : end()));
  after(end);
  return {
    /** The file's program, showing a fresh script; `{ answerDialogs }` as `startWithDialogs` gives. */
    async fresh() {
      started ??= startWithDialogs({ start: (options) => Program.start(options) });
      let program;
      try {
        program = await started;
      } catch (error) {
        started = null;
        throw error;
      }
      await freshScript(program);
      return program;
    },
  };
}

/** Writes `text` to a file named `name` in a folder of its own under the program's home; answers its path. */
export async function scriptFile(program, name, text) {
  const folder = await mkdtemp(path.join(program.folders.home, 'script-'));
  const file = path.join(folder, name);
  await writeFile(file, text);
  return file;
}

/**
 * Takes the program back to an empty new script as a writer would: the Write tab, then File ▸ New
 * with Ctrl+N, letting go of unsaved text if it asks. Then checks that nothing of the test before
 * is left: the title and the header of an untitled script, an empty editor with no search panel,
 * and an Undo that brings nothing back.
 */
export async function freshScript(program) {
  const writeTab = '.writer-pane__tab:nth-child(1)';
  await waitFor(() => program.execute(`return document.querySelector(arguments[0]) !== null`, [writeTab]), { what: 'the pane' });
  if ((await program.execute(`return document.querySelector(arguments[0]).getAttribute('aria-pressed')`, [writeTab])) !== 'true') {
    await program.click(await program.find(writeTab));
  }
  await program.pressKeys([KEY.control, 'n']);
  // The question comes only when the script has unsaved text, and not when an autosave took it first.
  await waitFor(
    async () => {
      if (await isDialogShown('Unsaved changes')) {
        await answerMessageDialog(program, 'Unsaved changes', 'Return');
        return false;
      }
      return (await windowTitle(program)) === UNTITLED_TITLE && (await program.execute(`return ${EDITOR_DOC}.length === 0`));
    },
    { what: 'a fresh untitled script' },
  );
  await focusEditorEnd(program);
  await program.pressKeys([KEY.control, 'z']);
  const left = await program.execute(`return {
    text: ${EDITOR_DOC}.toString(),
    header: document.querySelector('.writer-autosave')?.textContent ?? '',
    search: document.querySelector('.cm-search') !== null,
  }`);
  assert.deepEqual(left, { text: '', header: 'Script not saved yet', search: false }, 'the fresh script is not fresh');
}

/** Types `text` one key at a time: "\t" presses Tab and "\n" presses Enter. */
export async function typeText(program, text) {
  for (const character of text) {
    const key = character === '\t' ? TAB : character === '\n' ? ENTER : character;
    await program.pressKeys([key]);
  }
}

/** Puts the keyboard focus in the editor, at the end of its text. */
export async function focusEditorEnd(program) {
  // A click lands on the first screen while it lies over the editor: the engine's driver refuses it.
  await waitFor(
    () => program.execute(`return document.querySelector('.cm-content') !== null && document.querySelector('[data-first-screen]') === null`),
    { what: 'the editor' },
  );
  // Right after a script shows, the page's layers change over the editor for a moment (longer on a
  // loaded machine): a click then lands on the layer, not the editor.
  await waitFor(
    async () =>
      program.click(await program.find('.cm-content')).then(
        () => true,
        (error) => {
          if (/click intercepted/.test(error.message)) return false;
          throw error;
        },
      ),
    { what: 'the editor clicked' },
  );
  await program.pressKeys([KEY.control, '\uE010']); // Ctrl+End
}

/** Opens the editor's search panel from the keyboard, as a writer does. */
export async function openSearchPanel(program) {
  await program.execute(`document.querySelector('.writer-pane .cm-content').focus(); return true;`);
  await program.pressKeys([KEY.control, 'f']);
  await waitFor(() => program.execute(`return Boolean(document.querySelector('.cm-search input[name=search]'))`), {
    timeoutMs: 60000,
    what: 'the search panel',
  });
}

/**
 * Sets the search and its replacement in the open search panel's fields, as the fields' own events
 * report them: keys typed into them are now and then lost on a busy machine.
 */
export function setSearchQuery(program, search, replacement) {
  return program.execute(
    `const set = (name, value) => { const input = document.querySelector('.cm-search input[name=' + name + ']');
       input.value = value; input.dispatchEvent(new Event('change', { bubbles: true })); input.dispatchEvent(new KeyboardEvent('keyup', { bubbles: true })); };
     set('search', arguments[0]); set('replace', arguments[1]); return true;`,
    [search, replacement],
  );
}

/**
 * Sends `steps` to the window through the X server, `gapMs` apart, without waiting for the page in
 * between, as a quick writer types: a key ('w', 'space'), keys together ('Control_L+f'), or a click
 * from `desktopClick`.
 */
export function typeOnDesktop(program, steps, { gapMs = 10 } = {}) {
  return run(windowHelper(), ['type', String(program.pid), String(gapMs), ...steps], { timeout: HANG_MS });
}

/** A desktop click step on the middle of the element under `selector`, as laid out now. */
export async function desktopClick(program, selector) {
  const [x, y, viewHeight] = await program.execute(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect();
     return [box.left + box.width / 2, box.top + box.height / 2, window.innerHeight].map(Math.round);`,
    [selector],
  );
  return `click:${x},${y},${viewHeight}`;
}

/** The editor's text as shown. */
export function editorText(program) {
  return program.execute(`return document.querySelector('.cm-content')?.innerText ?? ''`);
}

/** The editor's lines as shown: the kind from each line's class, and its text (placeholders left out). */
export function editorLines(program) {
  return program.execute(`
    const text = (line) => {
      const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
      let all = '';
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.parentElement.closest('[contenteditable="false"]')) all += node.data;
      }
      return all;
    };
    return [...document.querySelectorAll('.cm-content .cm-line')].map((line) => ({
      kind: [...line.classList].find((c) => c !== 'cm-line' && c !== 'cm-activeLine')?.replace(/^cm-/, '') ?? '',
      text: text(line),
    }));`);
}

/**
 * Clicks, as the writer would, the first element under `selector` whose text, label or accessible
 * name is `name`; `what` names it if it never shows.
 */
export async function clickNamed(program, selector, name, { what = `${selector} named ${name}` } = {}) {
  const marked = await waitFor(
    () =>
      program.execute(
        `const [selector, name] = arguments;
         const names = (element) => [element.getAttribute('aria-label'), element.textContent.trim(),
           element.querySelector('.writer-menu__label')?.textContent];
         const found = [...document.querySelectorAll(selector)].find((element) => names(element).includes(name));
         if (!found) return false;
         const mark = 'qw-' + Math.random().toString(36).slice(2);
         found.setAttribute('data-qw-click', mark);
         return mark;`,
        [selector, name],
      ),
    { what },
  );
  await program.click(await program.find(`[data-qw-click="${marked}"]`));
}

/** The window's title as the page set it. */
/** Runs an entry of the in-window File menu (`names` leads through its submenus), clicking as the writer would. */
export async function runFileMenu(program, ...names) {
  const steps = [['[role=menubar] > * > [role=menuitem]', 'File'], ...names.map((name) => ['[role=menu] [role=menuitem]', name])];
  for (const [selector, name] of steps) await clickNamed(program, selector, name, { what: `the menu entry ${name}` });
}

/** Waits for a status or alert notice holding `wanted`; answers its whole text. */
export const noticeWith = (program, wanted) =>
  waitFor(
    () =>
      program.execute(
        `const [wanted] = arguments;
         return [...document.querySelectorAll('[role=status], [role=alert]')].map((e) => e.textContent).find((t) => t.includes(wanted)) ?? false`,
        [wanted],
      ),
    { what: `a notice with ${wanted}` },
  );

/** The read view's sheets once it is drawn and no longer busy, with `lastText` among its runs: each sheet's label and its runs as [text, left, top]. */
export function readSheetsOnceDrawn(program, lastText) {
  return waitFor(
    () =>
      program.execute(`
        if (document.querySelector('.writer-read')?.getAttribute('aria-busy') !== 'false') return false;
        const sheets = [...document.querySelectorAll('.writer-read__sheet')];
        if (!sheets.some((sheet) => [...sheet.querySelectorAll('.writer-read__run')].some((run) => run.textContent === ${JSON.stringify(lastText)}))) return false;
        return sheets.map((sheet) => ({
          label: sheet.getAttribute('aria-label'),
          runs: [...sheet.querySelectorAll('.writer-read__run')].map((run) => {
            const box = run.getBoundingClientRect();
            return [run.textContent, box.left, box.top];
          }),
        }));`),
    { what: 'the script in the read view' },
  );
}

export function windowTitle(program) {
  return program.execute('return document.title');
}

/** Waits until the page has set the window's title to `title`. */
export function waitForTitle(program, title) {
  return waitFor(async () => (await windowTitle(program)) === title, { what: `the title "${title}"` });
}

/** Where the pictures of a run are kept: beside the build, never in the source tree. */
export function screenshotFolder() {
  return process.env.QW_SCREENSHOTS ?? path.resolve(path.dirname(defaultBinary()), '..', '..', 'screenshots');
}

/** Saves a PNG of the web view as `<name>.png` and answers its path. */
export async function saveScreenshot(program, name) {
  const folder = screenshotFolder();
  await mkdir(folder, { recursive: true });
  const file = path.join(folder, `${name}.png`);
  await writeFile(file, Buffer.from(await program.screenshot(), 'base64'));
  return file;
}

/** The ids of the shown top-level windows titled `title`. */
async function shownWindows(title) {
  const { stdout: tree } = await run('xwininfo', ['-root', '-children'], { timeout: HANG_MS });
  const quoted = `"${title}"`;
  const ids = tree
    .split('\n')
    .filter((line) => line.includes(`${quoted}:`))
    .map((line) => line.trim().split(/\s+/)[0]);
  const shown = [];
  for (const id of ids) {
    const info = await run('xwininfo', ['-id', id], { timeout: HANG_MS }).then(({ stdout }) => stdout, () => '');
    if (/Map State: IsViewable/.test(info)) shown.push(id);
  }
  return shown;
}

/**
 * Waits for the message dialog titled `title`, presses `key` on it ('Return' for its confirming
 * button, 'Escape' for the other) after `pauseMs` (a writer taking their time), and waits until
 * it has gone.
 */
/** Whether a dialog of this title is on screen now. */
export async function isDialogShown(title) {
  return (await shownWindows(title)).length > 0;
}

export async function answerMessageDialog(program, title, key, { timeoutMs = HANG_MS, pauseMs = 0 } = {}) {
  await waitFor(async () => (await shownWindows(title)).length > 0, { timeoutMs, what: `the "${title}" dialog` });
  if (pauseMs > 0) await sleep(pauseMs);
  await program.pressDesktopKeys([key]);
  await waitFor(async () => (await shownWindows(title)).length === 0, { what: `the "${title}" dialog to close` });
}
