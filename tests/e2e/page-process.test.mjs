// The page's process ends with the program, however the program ends, even while the page's script
// keeps that process's own thread busy and it cannot hear the program go.
import assert from 'node:assert/strict';
import { mkdir, readFile, readdir, rmdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { describe, test } from 'node:test';

import { KEY, PAGE_TOKEN_HEADER, Program, descendants, freshHome, isAlive, programsStoppedAtEnd, setLastScript, startedPids, waitFor } from './driver.mjs';
import { answerMessageDialog, editorLines, isDialogShown, focusEditorEnd, startWithDialogs, typeOnDesktop, typeText, windowTitle } from './writing.mjs';

const running = programsStoppedAtEnd();

/** A process as /proc shows it: state letter, CPU time in ticks, and start time (which tells a reused id). */
async function processStat(pid) {
  try {
    const text = await readFile(`/proc/${pid}/stat`, 'utf8');
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { state: fields[0], cpuTicks: Number(fields[11]) + Number(fields[12]), startTicks: fields[19] };
  } catch {
    return undefined; // gone and reaped
  }
}

/** The engine's processes the program started, each with its start time. */
async function engineProcesses(pid) {
  const found = [];
  for (const name of ['WebKitWebProcess', 'WebKitNetworkProcess']) {
    for (const id of await descendants(pid, name)) found.push({ name, pid: id, startTicks: (await processStat(id))?.startTicks });
  }
  return found;
}

/** Still running: there, the same process, and not ended (an ended one nobody has reaped is a zombie). */
async function stillRunning({ pid, startTicks }) {
  const stat = await processStat(pid);
  return stat !== undefined && stat.startTicks === startTicks && stat.state !== 'Z' && stat.state !== 'X';
}

// Runs for ten minutes on the page's own thread, which the engine needs to end the process itself.
const SPIN = 'const end = Date.now() + 600000; while (Date.now() < end) {}';

/** A script that sends a command to the program (its arguments: the page's secret's header and value) and then spins. */
function request(command) {
  return `window.fetch('ipc://localhost/' + encodeURIComponent(${JSON.stringify(command)}), {
            method: 'POST', headers: { 'Content-Type': 'application/json', [arguments[0]]: arguments[1] }, body: '{}',
          }).catch(() => undefined);
          ${SPIN}`;
}

// The engine's own last resort, a while after it loses the program: seen, it means the page's
// process did not end with the program.
const ENGINE_LAST_RESORT = /didn't exit as expected after the UI process connection was closed/;

describe("the page's process", () => {
  // Each script takes the page's thread and never gives it back, so its run through the driver never
  // answers: it is sent and left.
  const ways = [
    { how: 'is killed', end: (program) => process.kill(program.pid, 'SIGKILL') },
    { how: 'crashes', end: (program) => process.kill(program.pid, 'SIGSEGV') },
    // The request leaves the page before the script takes its thread; the program ends while it spins.
    { how: 'quits', busy: request('quit') },
    {
      // The same process starts the program again: its first life is over once the second has started.
      how: 'restarts',
      busy: request('plugin:process|restart'),
      over: async (program) => startedPids(await program.log()).length === 2,
    },
  ];
  for (const { how, end, busy = SPIN, over } of ways) {
    test(`ends with the program when it ${how} while the page's script is busy`, async (t) => {
      const program = await Program.start();
      running.add(program);
      try {
        const engine = await waitFor(async () => {
          const found = await engineProcesses(program.pid);
          return found.some((p) => p.name === 'WebKitWebProcess') && found;
        }, { what: "the page's process" });
        const [web] = engine.filter((p) => p.name === 'WebKitWebProcess');
        const self = { pid: program.pid, startTicks: (await processStat(program.pid)).startTicks };
        const isOver = over ? () => over(program) : async () => !(await stillRunning(self));
        const before = (await processStat(web.pid)).cpuTicks;
        program.execute(busy, [PAGE_TOKEN_HEADER, program.pageToken]).catch(() => undefined);
        // A second of the page's thread spent in the script (ticks are hundredths of a second), unless
        // the script has already had the program end.
        await waitFor(
          async () => (await isOver()) || (await processStat(web.pid)).cpuTicks - before >= 100,
          { what: 'the page to be busy' },
        );
        await end?.(program);
        await waitFor(isOver, { what: 'the program to end', intervalMs: 20 });
        const ended = Date.now();
        await waitFor(async () => {
          for (const p of engine) if (await stillRunning(p)) return false;
          return true;
        }, { what: "the engine's processes to end", intervalMs: 20 });
        t.diagnostic(`the engine's processes ended ${Date.now() - ended} ms after the program ${how}`);
        // The engine's processes write where the program does.
        assert.match(program.output(), /starting \(process \d+\)/);
        assert.doesNotMatch(program.output(), ENGINE_LAST_RESORT);
        if (how === 'quits') assert.match(await program.log(), /\[INFO\] exiting with status 0\n$/);
        if (how === 'restarts') assert.match(await program.log(), /\[INFO\] restarting\n/);
      } finally {
        running.delete(program);
        await program.stop();
      }
    });
  }

  test('a watch that cannot be set up is logged and the program runs on', async () => {
    const folders = await freshHome();
    await mkdir(path.join(folders.dataPath, 'webview'), { recursive: true });
    await writeFile(path.join(folders.dataPath, 'webview', 'extension'), 'not a folder');
    const program = await Program.start({ folders });
    running.add(program);
    try {
      assert.match(await program.log(), /\[WARN\] the page's process may outlive the program: cannot make .*webview\/extension: /);
      assert.equal(await program.execute('return 1 + 1'), 2);
    } finally {
      running.delete(program);
      await program.stop();
    }
  });
});

/** The editor's lines as shown, one a line. */
const editorLinesText = (program) => editorLines(program).then((lines) => lines.map((line) => line.text).join('\n'));

/** The page's process, once one is running that is not `gone`. */
async function pageProcess(program, gone = []) {
  return waitFor(async () => (await descendants(program.pid, 'WebKitWebProcess')).find((pid) => !gone.includes(pid)), {
    what: "the page's process",
  });
}

/** The number of times the program has seen its page's process end. */
const endsNoticed = async (program) => ((await program.log()).match(/the web view's process crashed/g) ?? []).length;

/**
 * Kills the page's process until the program has seen `ends` ends in all: one killed while the
 * engine is still starting it may be started again by the engine itself, unseen.
 */
async function killPage(program, ends) {
  const killed = [];
  await waitFor(async () => {
    if ((await endsNoticed(program)) >= ends) return true;
    const web = await pageProcess(program, killed);
    try {
      process.kill(web, 'SIGKILL');
    } catch {
      // Ended already.
    }
    killed.push(web);
    return waitFor(async () => (await endsNoticed(program)) >= ends, { timeoutMs: 10_000 }).catch(() => false);
  }, { what: 'the end noticed' });
}

/**
 * A memory group of `limitBytes` beside this process's own, made for the test; null where the system
 * offers none this process may make (a memory controller group, or a unified one).
 */
async function memoryGroup(limitBytes) {
  const own = await readFile('/proc/self/cgroup', 'utf8');
  const v1 = own.match(/^\d+:(?:[^:]*,)?memory(?:,[^:]*)?:(.*)$/m);
  const v2 = own.match(/^0::(.*)$/m);
  const tries = [];
  if (v1) tries.push({ dir: path.join('/sys/fs/cgroup/memory', v1[1], `qw-test-${process.pid}`), limit: 'memory.limit_in_bytes' });
  if (v2) tries.push({ dir: path.join('/sys/fs/cgroup', v2[1], `qw-test-${process.pid}`), limit: 'memory.max' });
  for (const { dir, limit } of tries) {
    try {
      await mkdir(dir);
      await writeFile(path.join(dir, limit), String(limitBytes));
      return {
        join: (pid) => writeFile(path.join(dir, 'cgroup.procs'), String(pid)),
        remove: () => waitFor(() => rmdir(dir).then(() => true, () => false), { timeoutMs: 30_000, what: 'the group emptied' }),
      };
    } catch {
      await rmdir(dir).catch(() => undefined);
    }
  }
  return null;
}

// The driver's session ends with the page's first process, so the window is watched and driven as a
// writer does: through its dialogs, its title, its keys and the files it writes.
describe("the page's process killed while the window is open", () => {
  test('the page starts again and offers the recovery copy; Recover brings the text back; Quit asks the new page', async () => {
    const folders = await freshHome();
    const recoveryCopy = path.join(folders.dataPath, 'recovery.json');
    const copied = async () => JSON.parse(await readFile(recoveryCopy, 'utf8').catch(() => 'null'));
    const program = await startWithDialogs(running, folders);
    try {
      await focusEditorEnd(program);
      const typed = 'Mara waits by the door.';
      await typeText(program, typed);
      await waitFor(async () => (await copied())?.contents === typed, { what: 'the typing in the recovery copy' });
      await killPage(program, 1);
      // Asked in the same window, by a page that has started again.
      await answerMessageDialog(program, 'Recover unsaved changes', 'Return');
      await waitFor(() => isDialogShown('\u2022 Untitled \u2014 Quorvallen Writer'), { what: 'the window titled as unsaved' });
      // The new page's quit guard answers Quit: it asks, and keeping the text keeps the program.
      await program.pressDesktopKeys(['Control_L', 'q']);
      await answerMessageDialog(program, 'Unsaved changes', 'Escape');
      assert.ok(isAlive(program.pid));
      assert.equal((await copied())?.contents, typed);
      // Saved as the writer would: the recovered text is what reaches the file.
      const kept = path.join(folders.home, 'Kept.fountain');
      await program.answerDialogs(`accept ${kept}`);
      await program.pressDesktopKeys(['Control_L', 's']);
      await waitFor(async () => (await readFile(kept, 'utf8').catch(() => '')) === typed, { what: 'the recovered text saved' });
      await waitFor(async () => (await copied()) === null, { what: 'the copy gone once saved' });
      assert.match(await program.log(), /\[WARN\] starting the page again\n/);
    } finally {
      await running.stop(program);
    }
  });

  test('killed by the kernel for memory: read as out of memory, not as a crash', async (t) => {
    const group = await memoryGroup(400 * 1024 * 1024);
    if (!group) {
      t.skip('no memory group can be made here');
      return;
    }
    const program = await startWithDialogs(running);
    try {
      await focusEditorEnd(program);
      const web = await pageProcess(program);
      await group.join(web);
      // The page takes memory until the kernel kills it; the call never answers.
      program.execute('window.__held = []; for (;;) window.__held.push(new Float64Array(1 << 20).fill(1));', [], 120_000).catch(() => undefined);
      await waitFor(async () => /the web view's process (crashed|ran out of memory)/.test(await program.log()), { what: 'the end noticed' });
      const log = await program.log();
      assert.match(log, /\[ERROR\] the web view's process ran out of memory\n/);
      assert.doesNotMatch(log, /the web view's process crashed/);
      assert.match(log, /\[WARN\] starting the page again\n/);
    } finally {
      await running.stop(program);
      await group.remove();
    }
  });

  // The save's body reaches the program whole or not at all, and the file is replaced by a rename.
  for (const afterMs of [0, 150]) {
    test(`killed ${afterMs} ms into a Save of a long script: the file is the old text or the new, whole, and nothing is left beside it`, async (t) => {
      const folders = await freshHome();
      const scene = 'INT. HOUSE - DAY\n\nMara waits by the door, counting the cars that pass.\n\n';
      const opened = scene.repeat(Math.floor((4 * 1024 * 1024) / scene.length));
      const script = await setLastScript(folders, opened, 'Long.fountain');
      const program = await startWithDialogs(running, folders);
      try {
        await waitFor(async () => (await editorLinesText(program)).startsWith('INT. HOUSE - DAY'), { what: 'the script opened' });
        // On a loaded machine the text shows before the editor can take a click.
        await waitFor(() => focusEditorEnd(program).then(() => true, () => false), { what: 'the editor focused' });
        await typeText(program, 'Rain.');
        await program.pressDesktopKeys(['Control_L', 's']);
        await new Promise((resolve) => setTimeout(resolve, afterMs));
        await killPage(program, 1);
        await waitFor(async () => /starting the page again/.test(await program.log()), { what: 'the page started again' });
        // A save that reached the program finishes there; give it the time a loaded machine needs.
        const settled = async () => {
          const first = await readFile(script, 'utf8');
          await new Promise((resolve) => setTimeout(resolve, 2000));
          return first === (await readFile(script, 'utf8')) && first;
        };
        const onDisk = await waitFor(settled, { what: 'the file settled' });
        assert.ok(onDisk === opened || onDisk === `${opened}Rain.`, `a file of ${onDisk.length} characters, neither text`);
        t.diagnostic(onDisk === opened ? 'the old text on disk' : 'the new text on disk');
        assert.deepEqual(await readdir(folders.home).then((names) => names.filter((name) => name.includes('Long'))), ['Long.fountain']);
      } finally {
        await running.stop(program);
      }
    });
  }

  test('killed again at once: the writer is told, and OK ends the program with the script whole on disk', async () => {
    const folders = await freshHome();
    const opened = 'INT. HOUSE - DAY\n\nMara waits.';
    const script = await setLastScript(folders, opened, 'Pilot.fountain');
    const program = await startWithDialogs(running, folders);
    try {
      await waitFor(async () => (await editorLinesText(program)) === opened, { what: 'the script opened' });
      await killPage(program, 1);
      await killPage(program, 2);
      await answerMessageDialog(program, 'Quorvallen Writer has to close', 'Return');
      await program.waitForExit(30_000);
      const log = await program.log();
      assert.match(log, /not starting it again\n/);
      assert.match(log, /\[INFO\] exiting with status 0\n$/);
      assert.equal((log.match(/starting the page again/g) ?? []).length, 1);
      assert.equal(await readFile(script, 'utf8'), opened);
    } finally {
      await running.stop(program);
    }
  });
});

// A page whose process has stopped (SIGSTOP here; a machine too loaded to run it reads the same)
// hears no Close and no Quit until it runs again.
describe("the page's process stopped while the window is open", () => {
  const NOT_ANSWERING = 'Quorvallen Writer is not answering';
  // Well past the few seconds the window waits: an old build never tells, and fails here.
  const TOLD_WITHIN_MS = 30_000;
  const stop = (pid) => process.kill(pid, 'SIGSTOP');
  const resume = (pid) => process.kill(pid, 'SIGCONT');

  test('Close and Quit tell the writer; waiting, or the page answering meanwhile, brings the page\'s own question', async () => {
    const folders = await freshHome();
    const copied = async () => JSON.parse(await readFile(path.join(folders.dataPath, 'recovery.json'), 'utf8').catch(() => 'null'));
    const program = await startWithDialogs(running, folders);
    let web;
    try {
      await focusEditorEnd(program);
      const typed = 'Mara waits by the door.';
      await typeText(program, typed);
      await waitFor(async () => (await copied())?.contents === typed, { what: 'the typing in the recovery copy' });
      web = await pageProcess(program);

      // Close, then Wait: the program stays, and once the page runs again its guard asks.
      stop(web);
      await program.pressCloseButton();
      await answerMessageDialog(program, NOT_ANSWERING, 'Escape', { timeoutMs: TOLD_WITHIN_MS });
      assert.ok(isAlive(program.pid));
      assert.equal(await isDialogShown('Unsaved changes'), false);
      resume(web);
      await answerMessageDialog(program, 'Unsaved changes', 'Escape');

      // Quit, and the page runs again while the writer is told: the message goes by itself.
      stop(web);
      await program.pressDesktopKeys(['Control_L', 'q']);
      await waitFor(() => isDialogShown(NOT_ANSWERING), { timeoutMs: TOLD_WITHIN_MS, what: 'the writer told' });
      resume(web);
      await waitFor(async () => !(await isDialogShown(NOT_ANSWERING)), { what: 'the message gone once the page answers' });
      await answerMessageDialog(program, 'Unsaved changes', 'Escape');

      assert.ok(isAlive(program.pid));
      assert.equal(await windowTitle(program), '\u2022 Untitled \u2014 Quorvallen Writer');
      assert.equal((await copied())?.contents, typed);
      assert.match(await program.log(), /\[WARN\] the window has not answered Close: the writer is told\n/);
      assert.match(await program.log(), /\[WARN\] the window has not answered Quit: the writer is told\n/);
    } finally {
      if (web) resume(web);
      await running.stop(program);
    }
  });

  // The page's question is a modal dialog: the window takes no Close while it is up, and the
  // answer goes to the page. A page stopped meanwhile answers nothing; the next Close tells.
  test('stopped while its own question is up: after the answer, the next Close tells the writer, and the page asks again once it runs', async () => {
    const folders = await freshHome();
    const program = await startWithDialogs(running, folders);
    let web;
    try {
      await focusEditorEnd(program);
      const typed = 'Mara waits by the door.';
      await typeText(program, typed);
      await waitFor(async () => (await windowTitle(program)) === '\u2022 Untitled \u2014 Quorvallen Writer', { what: 'the typing unsaved' });
      web = await pageProcess(program);
      await program.pressCloseButton();
      await waitFor(() => isDialogShown('Unsaved changes'), { what: "the page's question" });
      stop(web);
      await answerMessageDialog(program, 'Unsaved changes', 'Escape');
      await program.pressCloseButton();
      await answerMessageDialog(program, NOT_ANSWERING, 'Escape', { timeoutMs: TOLD_WITHIN_MS });
      assert.ok(isAlive(program.pid));
      resume(web);
      await answerMessageDialog(program, 'Unsaved changes', 'Escape');
      assert.ok(isAlive(program.pid));
      assert.equal(await editorLinesText(program), typed);
    } finally {
      if (web) resume(web);
      await running.stop(program);
    }
  });

  test('Close Now ends the program and its stopped page; the next start offers the recovery copy, the file as the other program left it', async () => {
    const folders = await freshHome();
    const opened = 'INT. HOUSE - DAY\n\nMara waits.';
    const script = await setLastScript(folders, opened, 'Pilot.fountain');
    const theirs = 'INT. HOUSE - NIGHT\n\nSomeone else wrote this.';
    const copied = async () => JSON.parse(await readFile(path.join(folders.dataPath, 'recovery.json'), 'utf8').catch(() => 'null'));
    const program = await startWithDialogs(running, folders);
    let web;
    try {
      await waitFor(async () => (await editorLinesText(program)) === opened, { what: 'the script opened' });
      // Another program changes the file before the typing is autosaved: autosave stops, and the
      // typing goes to the recovery copy.
      // On a loaded machine the text shows before the editor can take a click.
      await waitFor(() => focusEditorEnd(program).then(() => true, () => false), { what: 'the editor focused' });
      await typeText(program, ' Rain.');
      await writeFile(script, theirs);
      await waitFor(async () => (await copied())?.contents === `${opened} Rain.`, { what: 'the typing in the recovery copy' });
      web = await pageProcess(program);
      const webStart = (await processStat(web)).startTicks;

      stop(web);
      await program.pressCloseButton();
      await waitFor(() => isDialogShown(NOT_ANSWERING), { timeoutMs: TOLD_WITHIN_MS, what: 'the writer told' });
      await program.pressDesktopKeys(['Alt_L', 'c']);
      await program.waitForExit(30_000);
      // Not left stopped for good: a stopped process cannot see the program go.
      await waitFor(async () => !(await stillRunning({ pid: web, startTicks: webStart })), { what: "the page's process ended" });
      const log = await program.log();
      assert.match(log, /\[WARN\] the writer closes the window that is not answering\n/);
      assert.match(log, /\[INFO\] exiting with status 0\n$/);
      assert.equal(await readFile(script, 'utf8'), theirs);
      assert.equal((await copied())?.contents, `${opened} Rain.`);
    } finally {
      if (web) resume(web);
      await running.stop(program, { keepHome: true });
    }

    const again = await startWithDialogs(running, folders);
    try {
      await answerMessageDialog(again, 'Recover unsaved changes', 'Return');
      await waitFor(async () => (await editorLinesText(again)) === `${opened} Rain.`, { what: 'the text recovered' });
      assert.equal(await readFile(script, 'utf8'), theirs);
    } finally {
      await running.stop(again);
    }
  });
});

describe('Close and Quit in the first moments, with keys typed on the first screen', () => {
  // Long enough that the editor takes a while to hold it after the first screen is up.
  const scene = 'INT. HOUSE - DAY\n\nRain on the windows, and a kettle that will not boil however long it is watched.\n\n';
  const text = scene.repeat(Math.ceil((4 * 1024 * 1024) / scene.length));
  const FIRST_SCREEN_OR_EDITOR = `document.querySelector('[data-first-screen]') !== null || document.querySelector('.writer-pane .cm-content') !== null`;
  const rows = [
    { what: 'Close', request: (program) => program.pressCloseButton() },
    { what: 'Quit', request: (program) => program.pressDesktopKeys(['Control_L', 'q']) },
  ];
  for (const { what, request } of rows) {
    // An old build closed at once (Close) or did nothing until the page listened (Quit); either way
    // the held keys were not seen as unsaved.
    test(`${what} at once asks about the held keys, and Keep editing keeps them`, async (t) => {
      const folders = await freshHome();
      const script = await setLastScript(folders, text, 'Held Keys.fountain');
      const program = await running.start({ folders, ready: FIRST_SCREEN_OR_EDITOR });
      try {
        await program.typeKeys(['H', 'e', 'l', 'd', ' ']);
        await request(program);
        const held = await program.execute(`return document.querySelector('[data-first-screen]') !== null`).catch(() => null);
        t.diagnostic(held === null ? 'the window went' : held ? 'asked while the first screen was up' : 'the editor had taken over when asked');
        await answerMessageDialog(program, 'Unsaved changes', 'Escape', { timeoutMs: 60_000 });
        assert.ok(isAlive(program.pid));
        await waitFor(async () => (await editorLinesText(program)).startsWith('Held INT. HOUSE'), { what: 'the held keys in the text' });
        // Kept, they are saved as any typing is.
        await waitFor(async () => (await readFile(script, 'utf8')) === `Held ${text}`, { what: 'the held keys saved' });
      } finally {
        await running.stop(program);
      }
    });
  }
});

describe("a dialog the page had open when its process ended", () => {
  const rows = [
    {
      what: 'the discard question',
      title: 'Unsaved changes',
      // Unsaved typing, then New asks.
      open: async (program, copied) => {
        await focusEditorEnd(program);
        await typeText(program, 'Mara waits.');
        await waitFor(async () => (await copied())?.contents === 'Mara waits.', { what: 'the typing in the recovery copy' });
        await program.pressKeys([KEY.control, 'n']);
      },
      // The new page offers the copy, and its answer lands.
      after: async (program) => {
        await answerMessageDialog(program, 'Recover unsaved changes', 'Return');
        await waitFor(() => isDialogShown('\u2022 Untitled \u2014 Quorvallen Writer'), { what: 'the text recovered' });
      },
    },
    {
      what: 'the open chooser',
      title: 'Open File',
      open: async (program) => {
        await focusEditorEnd(program);
        await program.pressKeys([KEY.control, 'o']);
      },
      // The new page's file commands are not held behind it: Open opens. The chooser had the
      // keyboard, so the writer clicks back into the window; keys pressed while the new page
      // still loads go nowhere, so Ctrl+O is pressed until it is heard (the answer waits for a chooser).
      after: async (program, folders) => {
        const other = path.join(folders.home, 'Other.fountain');
        await writeFile(other, 'EXT. ROAD - DAY');
        await program.answerDialogs(`accept ${other}`);
        const opened = () => isDialogShown('Other \u2014 Quorvallen Writer');
        await waitFor(async () => {
          await typeOnDesktop(program, ['click:600,300,800', 'Control_L+o']);
          return waitFor(opened, { timeoutMs: 5000 }).catch(() => false);
        }, { what: 'the file opened' });
      },
    },
  ];
  for (const { what, title, open, after } of rows) {
    test(`${what} goes with the page, and the new page answers`, async () => {
      const folders = await freshHome();
      const copied = async () => JSON.parse(await readFile(path.join(folders.dataPath, 'recovery.json'), 'utf8').catch(() => 'null'));
      const program = await startWithDialogs(running, folders);
      try {
        await open(program, copied);
        await waitFor(() => isDialogShown(title), { what: `the "${title}" dialog` });
        await killPage(program, 1);
        await waitFor(async () => !(await isDialogShown(title)), { timeoutMs: 30_000, what: `the "${title}" dialog gone` });
        await after(program, folders);
        assert.match(await program.log(), /\[WARN\] closed 1 dialog\(s\) the page had open\n/);
      } finally {
        await running.stop(program);
      }
    });
  }
});
