// Writing on a busy machine, in the real window, where the native side answers late: typing through
// a slow save, a close right after the last key, Undo right after a paste. The late answer is held
// in the page until the test lets it go, so it is the same on a quiet machine and a loaded one.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdir, mkdtemp, readFile, readdir, unlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { KEY, freshHome, isAlive, programsStoppedAtEnd, setLastScript, waitFor } from './driver.mjs';
import { ANSWER, QUESTION, REQUEST, eventReached, heldRequests, interceptCommand, recordTraffic, traffic } from './heldCommands.mjs';
import { answerMessageDialog, editorLines, isDialogShown, focusEditorEnd, startWithDialogs, typeText } from './writing.mjs';

const running = programsStoppedAtEnd();
const OPENED = 'INT. HOUSE - DAY\n\nMara waits.';

function text(program) {
  return editorLines(program).then((lines) => lines.map((line) => line.text).join('\n'));
}

/** The notice bars' messages, one a line. */
function notices(program) {
  return program.execute(`return [...document.querySelectorAll('.writer-notice__message')].map((node) => node.textContent).join('\\n')`);
}

/** The header's save state and the window's title, read together. */
function shown(program) {
  return program.execute(`return {
    status: document.querySelector('.writer-autosave')?.className.match(/--(\\w+)/)?.[1] ?? '',
    title: document.title,
  }`);
}


/** The autosave's wait from the first change a save lacks (AUTOSAVE_DELAY_MS). */
const AUTOSAVE_WAIT_MS = 4000;

/**
 * Resolves once the page's own timers have run past an autosave falling due now at the latest, and
 * the tasks that autosave queues have run: the page's timers fire in the order they fall due
 * however loaded the machine, so a check after this sees any autosave that was coming.
 */
function afterAutosaveWait(program) {
  return program.execute(`return new Promise((resolve) => setTimeout(() => {
    const after = (rounds) => setTimeout(() => (rounds ? after(rounds - 1) : resolve(true)), 0);
    after(3);
  }, ${AUTOSAVE_WAIT_MS}))`);
}

/** The page's tasks queued by now (a timer's work, its request) have run. */
function afterQueuedTasks(program) {
  return program.execute('return new Promise((resolve) => { const after = (rounds) => setTimeout(() => (rounds ? after(rounds - 1) : resolve(true)), 0); after(3); })');
}

/**
 * Lets the held saves go and watches until the file holds \`wanted\`: whenever the header says saved
 * and the title has no unsaved mark, the file must hold what the editor shows.
 */
async function releaseAndWatch(program, script, wanted) {
  await program.execute('window.qwRelease()');
  await waitFor(
    async () => {
      const { status, title } = await shown(program);
      if (status !== 'saved' || title.startsWith('\u2022')) return false;
      const file = await readFile(script, 'utf8');
      assert.equal(file, await text(program), 'the header says saved, but the file lacks what the editor shows');
      return file === wanted;
    },
    { intervalMs: 50, what: 'every key saved and the header saying so' },
  );
}

test('keys typed through a slow autosave and a close right after the last key: every key saved, in order, the header true', async () => {
  const folders = await freshHome();
  const script = await setLastScript(folders, OPENED, 'Pilot.fountain');
  const program = await startWithDialogs(running, folders);
  await waitFor(async () => (await text(program)) === OPENED, { what: 'the script opened' });
  await program.execute(recordTraffic + interceptCommand('save_file', REQUEST));
  await focusEditorEnd(program);

  // The autosave takes the first line and is held; the writer types on through it.
  await typeText(program, '\nShe sits.');
  await waitFor(async () => (await heldRequests(program)) === 1, { what: 'the autosave, held' });
  assert.equal((await shown(program)).status, 'saving');
  await typeText(program, ' Rain falls.');
  assert.equal(await readFile(script, 'utf8'), OPENED);
  await releaseAndWatch(program, script, `${OPENED}\n\nShe sits. Rain falls.`);

  // A close asked for right after the last key, while a save of the text before it is held: the
  // close waits for the save. Then it asks about the keys the save lacked, or, when their own
  // autosave fell due meanwhile (a busy machine), that saves them first and the window closes.
  await program.execute('window.qwHolding = true');
  await typeText(program, '\nThe phone rings.');
  await waitFor(async () => (await heldRequests(program)) === 1, { what: 'the second autosave, held' });
  await typeText(program, ' Twice.');
  await program.pressCloseButton();
  // No question while the save runs: the writer would answer about text that is about to be saved.
  await eventReached(program, 'window-close-requested');
  assert.ok(!(await traffic(program)).asked.includes(QUESTION), 'asked while the save ran');
  await program.execute('window.qwRelease()');
  const all = `${OPENED}\n\nShe sits. Rain falls.\n\nThe phone rings. Twice.`;
  const outcome = await waitFor(
    async () => ((await isDialogShown('Unsaved changes')) ? 'asked' : isAlive(program.pid) ? null : 'closed'),
    { what: 'the close question or the end of the program' },
  );
  if (outcome === 'asked') {
    // Keeping them, they are saved; then a close asks nothing.
    await answerMessageDialog(program, 'Unsaved changes', 'Escape');
    assert.ok(isAlive(program.pid));
    await releaseAndWatch(program, script, all);
    assert.equal(await text(program), all);
    await program.pressCloseButton();
  }
  await program.waitForExit();
  await running.stop(program, { keepHome: true });
  assert.equal(await readFile(script, 'utf8'), all);
});

/** Another program offering \`text\` on the X clipboard (x11_clipboard.c) until it is ended. */
async function offeredByAnotherProgram(text) {
  const folder = await mkdtemp(path.join(tmpdir(), 'qw-offered-'));
  const tool = path.join(folder, 'qw-x11-clipboard');
  execFileSync('cc', ['-O2', '-o', tool, path.join(import.meta.dirname, 'x11_clipboard.c'), '-lX11']);
  await writeFile(path.join(folder, 'clipboard.txt'), text);
  const server = spawn(tool, ['serve', path.join(folder, 'clipboard.txt')], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    server.stdout.once('data', resolve);
    server.once('exit', (code) => reject(new Error(`the clipboard's other program ended with ${code}`)));
  });
  return { stop: () => server.kill() };
}

test('Undo pressed right after a paste whose text is still coming takes back the paste, not the typing before it', async () => {
  const program = await startWithDialogs(running);
  const offered = await offeredByAnotherProgram(' Ben knocks.');
  try {
    await focusEditorEnd(program);
    await typeText(program, 'Mara waits.');
    await waitFor(async () => (await text(program)) === 'Mara waits.', { what: 'the typing' });
    // The clipboard's text is held on its way; the page counts the undo presses it is asked for.
    await program.execute(`${interceptCommand('clipboard_read_text', REQUEST)}
      window.qwUndos = 0;
      const count = () => { window.qwUndos += 1; };
      document.addEventListener('beforeinput', (event) => { if (event.inputType === 'historyUndo') count(); }, true);
      document.addEventListener('keydown', (event) => { if (event.ctrlKey && event.key.toLowerCase() === 'z' && !event.shiftKey) count(); }, true);`);
    // The keys go through the window, so the Edit menu's own keys take them as a writer's would.
    await program.pressDesktopKeys(['Control_L', 'v']);
    await waitFor(async () => (await heldRequests(program)) === 1, { what: 'the paste asking for the clipboard' });
    await program.pressDesktopKeys(['Control_L', 'z']);
    await waitFor(() => program.execute('return window.qwUndos === 1'), { what: 'the undo reaching the page' });
    assert.equal(await text(program), 'Mara waits.', 'the undo took back the typing before the paste');
    await program.execute('window.qwRelease()');
    // Redo brings back what the undo took: the paste.
    await program.pressDesktopKeys(['Control_L', 'Shift_L', 'z']);
    await waitFor(async () => (await text(program)) === 'Mara waits. Ben knocks.', { what: 'the paste back after Redo' });
    await program.pressDesktopKeys(['Control_L', 'z']);
    await waitFor(async () => (await text(program)) === 'Mara waits.', { what: 'the typing left after Undo' });
  } finally {
    offered.stop();
    // Unsaved text would hold up an ordinary close with its question.
    process.kill(program.pid, 'SIGKILL');
    await running.stop(program);
  }
});

test('a failed autosave undone back to the text the file holds: the header keeps the failure until a save succeeds', async () => {
  const folders = await freshHome();
  const script = await setLastScript(folders, OPENED, 'Pilot.fountain');
  const program = await startWithDialogs(running, folders);
  try {
    await waitFor(async () => (await text(program)) === OPENED, { what: 'the script opened' });
    const full = 'There isn\u2019t enough space to save \u201cPilot.fountain\u201d.';
    await program.execute(recordTraffic + interceptCommand('save_file', REQUEST, full));
    const header = () => program.execute(`return document.querySelector('.writer-autosave')?.textContent ?? ''`);
    await focusEditorEnd(program);
    await typeText(program, ' Rain.');
    await waitFor(async () => (await header()) === `Script autosave failed: ${full}`, { what: 'the failed autosave in the header' });

    // Undo back to the opened text: nothing unsaved, yet the last save failed, and the header says so.
    for (let presses = 0; (await text(program)) !== OPENED; presses++) {
      assert.ok(presses < 10, 'undo never reached the opened text');
      await program.pressKeys([KEY.control, 'z']);
    }
    await waitFor(async () => !(await shown(program)).title.startsWith('\u2022'), { what: 'the title without the unsaved mark' });
    // No autosave comes for a clean text, and the failure stays: looked at once the page's own
    // timers have passed any autosave due by then.
    const savesBefore = (await traffic(program)).asked.filter((name) => name === 'save_file').length;
    await afterAutosaveWait(program);
    assert.equal((await traffic(program)).asked.filter((name) => name === 'save_file').length, savesBefore, 'an autosave of the clean text');
    assert.equal(await header(), `Script autosave failed: ${full}`);
    assert.equal(await readFile(script, 'utf8'), OPENED);

    // Once a save succeeds the header says saved.
    await program.execute('window.qwRelease()');
    await program.pressKeys([KEY.control, 's']);
    await waitFor(async () => (await shown(program)).status === 'saved', { what: 'the header saying saved' });
    assert.match(await header(), /^Script saved /);
    assert.equal(await readFile(script, 'utf8'), OPENED);
  } finally {
    process.kill(program.pid, 'SIGKILL');
    await running.stop(program);
  }
});

test('text undone to the saved text while a save of the typing is on its way: a close waits, asks, and the file ends with the text shown', async () => {
  const folders = await freshHome();
  const script = await setLastScript(folders, OPENED, 'Pilot.fountain');
  const program = await startWithDialogs(running, folders);
  await waitFor(async () => (await text(program)) === OPENED, { what: 'the script opened' });
  await program.execute(recordTraffic + interceptCommand('save_file', ANSWER));
  await focusEditorEnd(program);
  await typeText(program, ' Rain.');
  // The autosave has written the typing; its answer is on its way.
  await waitFor(async () => (await heldRequests(program)) === 1 && (await readFile(script, 'utf8')) === `${OPENED} Rain.`, {
    what: 'the typing written, its answer held',
  });
  for (let presses = 0; (await text(program)) !== OPENED; presses++) {
    assert.ok(presses < 10, 'undo never reached the opened text');
    await program.pressKeys([KEY.control, 'z']);
  }
  // The file holds the typing the writer took back: that is unsaved, whatever the save answers.
  await program.pressCloseButton();
  await eventReached(program, 'window-close-requested');
  assert.ok(!(await traffic(program)).asked.includes('plugin:window|destroy'), 'the window closed without a word, the file holding text the writer took back');
  assert.ok(isAlive(program.pid));
  assert.ok((await shown(program)).title.startsWith('\u2022'), 'no unsaved mark in the title');
  await program.execute('window.qwRelease()');
  // The writer keeps editing; the text shown is then saved, and a close asks nothing.
  await answerMessageDialog(program, 'Unsaved changes', 'Escape');
  await releaseAndWatch(program, script, OPENED);
  await program.pressCloseButton();
  await program.waitForExit();
  await running.stop(program, { keepHome: true });
  assert.equal(await readFile(script, 'utf8'), OPENED);
});

/**
 * Page code: from now on the result of each import worker (a PDF, Word or Final Draft file being
 * converted) is held in the page while `window.qwHolding` is true, until `qwRelease()` lets it go:
 * to the page the worker is still converting.
 */
const holdImportWorkers = `
  const Real = window.Worker;
  window.qwHolding = true;
  window.qwHeld = [];
  window.qwRelease = () => {
    window.qwHolding = false;
    for (const go of window.qwHeld.splice(0)) go();
  };
  window.Worker = class extends Real {
    constructor(address, options) {
      super(address, options);
      if (!String(options?.name ?? '').endsWith('-import')) return;
      const replayed = new WeakSet();
      this.addEventListener('message', (event) => {
        if (replayed.has(event) || !window.qwHolding || event.data?.type !== 'done') return;
        event.stopImmediatePropagation();
        window.qwHeld.push(() => {
          const again = new MessageEvent('message', { data: event.data });
          replayed.add(again);
          this.dispatchEvent(again);
        });
      });
    }
  };`;

const FDX = `<?xml version="1.0" encoding="UTF-8"?><FinalDraft DocumentType="Script" Template="No" Version="1"><Content>
<Paragraph Type="Scene Heading"><Text>INT. GARAGE - NIGHT</Text></Paragraph>
<Paragraph Type="Action"><Text>Ben works on the car.</Text></Paragraph></Content></FinalDraft>`;

async function importHeld(program, folders) {
  const file = path.join(folders.home, 'Garage.fdx');
  await writeFile(file, FDX);
  await program.execute(holdImportWorkers);
  await program.sendKeys(await program.find('input[type=file]'), file);
}

test('quit while an import is still converting: a saved script quits at once and the import is dropped', async () => {
  const folders = await freshHome();
  const script = await setLastScript(folders, OPENED, 'Pilot.fountain');
  const program = await startWithDialogs(running, folders);
  await waitFor(async () => (await text(program)) === OPENED, { what: 'the script opened' });
  await importHeld(program, folders);
  await waitFor(async () => (await heldRequests(program)) === 1, { what: 'the conversion, held' });
  await program.pressDesktopKeys(['Control_L', 'q']);
  await program.waitForExit(15000);
  await running.stop(program, { keepHome: true });
  assert.equal(await readFile(script, 'utf8'), OPENED);
});

test('quit while an import is still converting over unsaved text: the quit waits for it, then asks about the imported script', async () => {
  const folders = await freshHome();
  const program = await startWithDialogs(running, folders);
  await focusEditorEnd(program);
  await typeText(program, 'Scratch.');
  await importHeld(program, folders);
  // The import asks before it lets the typing go.
  await answerMessageDialog(program, 'Unsaved changes', 'Return');
  await waitFor(async () => (await heldRequests(program)) === 1, { what: 'the conversion, held' });
  await program.execute(recordTraffic);
  await program.pressDesktopKeys(['Control_L', 'q']);
  // No question while the import runs: it would be about text the import is about to replace.
  await eventReached(program, 'quit-requested');
  const { asked } = await traffic(program);
  assert.ok(!asked.includes(QUESTION), 'asked while the import ran');
  assert.ok(!asked.includes('quit'), 'the program quit before the import it was asked for came in');
  await program.execute('window.qwRelease()');
  await answerMessageDialog(program, 'Unsaved changes', 'Escape');
  assert.ok(isAlive(program.pid));
  const imported = await text(program);
  assert.ok(imported.includes('INT. GARAGE - NIGHT') && imported.includes('Ben works on the car.') && !imported.includes('Scratch.'), imported);
  assert.ok((await shown(program)).title.startsWith('\u2022'), 'the imported script shown as saved');
  process.kill(program.pid, 'SIGKILL');
  await running.stop(program);
});

for (const ending of ['Keep editing', 'Discard', 'the program killed']) {
  test(`keys typed into a saved script while an import converts are kept in the recovery copy; the import lands and asks; ${ending}`, async () => {
    const folders = await freshHome();
    const script = await setLastScript(folders, OPENED, 'Pilot.fountain');
    const recoveryCopy = path.join(folders.dataPath, 'recovery.json');
    const copied = async () => JSON.parse((await readFile(recoveryCopy, 'utf8').catch(() => 'null')) ?? 'null');
    const program = await startWithDialogs(running, folders);
    try {
      await waitFor(async () => (await text(program)) === OPENED, { what: 'the script opened' });
      await importHeld(program, folders);
      await waitFor(async () => (await heldRequests(program)) === 1, { what: 'the conversion, held' });
      await focusEditorEnd(program);
      await typeText(program, ' Rain.');
      const typed = `${OPENED} Rain.`;
      // Autosave waits behind the import, minutes on a busy machine: the copy holds the keys meanwhile.
      await waitFor(async () => (await copied())?.contents === typed, { what: 'the typing in the recovery copy' });
      assert.equal((await copied()).path, script);
      assert.equal(await readFile(script, 'utf8'), OPENED);
      const header = await shown(program);
      assert.equal(header.status, 'unsaved');
      assert.ok(header.title.startsWith('\u2022'), header.title);

      if (ending === 'the program killed') {
        process.kill(program.pid, 'SIGKILL');
        await program.waitForExit();
        await running.stop(program, { keepHome: true });
        const next = await startWithDialogs(running, folders);
        await answerMessageDialog(next, 'Recover unsaved changes', 'Return');
        await waitFor(async () => (await text(next)) === typed, { what: 'the typing recovered' });
        process.kill(next.pid, 'SIGKILL');
        await running.stop(next);
        return;
      }
      await program.execute('window.qwRelease()');
      // The import would replace keys typed since it began: it asks first.
      await answerMessageDialog(program, 'Unsaved changes', ending === 'Discard' ? 'Return' : 'Escape');
      if (ending === 'Discard') {
        await waitFor(async () => (await text(program)).includes('INT. GARAGE - NIGHT'), { what: 'the imported script' });
        assert.ok(!(await text(program)).includes('Rain.'));
        assert.equal(await readFile(script, 'utf8'), OPENED);
        await waitFor(async () => (await copied())?.path === null, { what: 'the copy of the imported script' });
      } else {
        // Kept: the autosave that waited saves the keys, and the copy goes.
        await waitFor(async () => (await readFile(script, 'utf8')) === typed && (await copied()) === null, { what: 'the keys saved, the copy gone' });
        assert.equal(await text(program), typed);
        assert.equal((await shown(program)).status, 'saved');
        // The writer is told the file did not come in.
        assert.equal(await notices(program), 'Garage.fdx was not imported. Your script is open as you left it.');
      }
    } finally {
      if (isAlive(program.pid)) process.kill(program.pid, 'SIGKILL');
      await running.stop(program);
    }
  });
}

test('keys typed behind a held save go to the recovery copy; once a save holding them lands the copy goes, and no copy is written again', async () => {
  const folders = await freshHome();
  const script = await setLastScript(folders, OPENED, 'Pilot.fountain');
  const recoveryCopy = path.join(folders.dataPath, 'recovery.json');
  const copied = () => readFile(recoveryCopy, 'utf8').then((json) => JSON.parse(json).contents, () => null);
  const program = await startWithDialogs(running, folders);
  try {
    await waitFor(async () => (await text(program)) === OPENED, { what: 'the script opened' });
    await program.execute(recordTraffic + interceptCommand('save_file', REQUEST));
    const answeredSaves = async () => (await traffic(program)).answered.filter((name) => name === 'save_file').length;
    await focusEditorEnd(program);
    await typeText(program, ' Rain.');
    await waitFor(async () => (await heldRequests(program)) === 1, { what: 'the autosave, held' });
    // Its autosave waits behind the held one: the copy takes the keys.
    await typeText(program, ' Wind.');
    await waitFor(async () => (await copied()) === `${OPENED} Rain. Wind.`, { what: 'the keys behind the held save in the copy' });

    // The held save lands without "Wind.": the copy stays. The next autosave takes it and is held in turn.
    await program.execute('window.qwHeld.shift()()');
    await waitFor(async () => (await answeredSaves()) === 1 && (await heldRequests(program)) === 1, { what: 'the first save landed, the next held' });
    assert.equal(await copied(), `${OPENED} Rain. Wind.`);
    // A key lands behind that save, as behind a long script's; then the save lands.
    await typeText(program, ' Sun.');
    await program.execute('window.qwHeld.shift()()');

    // The file holds all the copy held: the copy goes though "Sun." is unsaved (its autosave held).
    await waitFor(
      async () => (await traffic(program)).answered.includes('clear_recovery') || (await heldRequests(program)) === 1,
      { what: 'the copy cleared, or the autosave of "Sun." held' },
    );
    assert.equal(await readFile(recoveryCopy, 'utf8').catch(() => null), null, 'the copy stayed once the file held all it held');
    assert.ok((await shown(program)).title.startsWith('\u2022'), '"Sun." shown as saved');
    await program.execute('window.qwRelease()');
    const all = `${OPENED} Rain. Wind. Sun.`;
    await waitFor(async () => (await readFile(script, 'utf8')) === all && (await shown(program)).status === 'saved', { what: 'every key saved' });
    assert.equal(await readFile(recoveryCopy, 'utf8').catch(() => null), null);
    // Saves sent: "Rain.", "Wind.", "Sun.". No copy from the second on: autosave keeps "Sun.".
    const { asked } = await traffic(program);
    const saves = asked.flatMap((name, at) => (name === 'save_file' ? [at] : []));
    assert.equal(saves.length, 3, `${asked}`);
    const since = asked.slice(saves[1]);
    assert.ok(!since.includes('write_recovery'), `the copy was written again once a save holding it was sent: ${since}`);
    assert.equal(await text(program), all);
  } finally {
    if (isAlive(program.pid)) process.kill(program.pid, 'SIGKILL');
    await running.stop(program);
  }
});

test('a script opened while an autosave is held: the open waits for the save, then asks about the keys it lacked', async () => {
  const folders = await freshHome();
  const script = await setLastScript(folders, OPENED, 'Pilot.fountain');
  const other = path.join(folders.home, 'Other.fountain');
  await writeFile(other, 'EXT. FIELD - NIGHT\n\nWind.');
  const program = await startWithDialogs(running, folders);
  await waitFor(async () => (await text(program)) === OPENED, { what: 'the script opened' });
  await program.execute(`${recordTraffic + interceptCommand('save_file', REQUEST)}
    window.qwOpens = 0;
    document.addEventListener('keydown', (event) => { if (event.ctrlKey && event.key.toLowerCase() === 'o') window.qwOpens += 1; }, true);`);
  await focusEditorEnd(program);
  await typeText(program, ' Rain.');
  await waitFor(async () => (await heldRequests(program)) === 1, { what: 'the autosave, held' });
  await typeText(program, ' Wind.');
  await program.answerDialogs(`accept ${other}`);
  await program.pressKeys([KEY.control, 'o']);
  // Once the open has reached the page and its queued tasks have run, it waits behind the save.
  await waitFor(() => program.execute('return window.qwOpens === 1'), { what: 'Ctrl+O reaching the page' });
  await afterQueuedTasks(program);
  const { asked } = await traffic(program);
  assert.ok(!asked.includes(QUESTION) && !asked.includes('open_file_dialog'), `asked about text a save was still writing: ${asked}`);
  assert.equal(await text(program), `${OPENED} Rain. Wind.`);
  await program.execute('window.qwRelease()');
  const outcome = await waitFor(
    async () => ((await isDialogShown('Unsaved changes')) ? 'asked' : (await text(program)).startsWith('EXT.') ? 'opened' : null),
    { what: 'the question or the other script' },
  );
  // An autosave of the last keys may land first on a busy machine; then nothing is unsaved and it opens.
  if (outcome === 'asked') {
    await answerMessageDialog(program, 'Unsaved changes', 'Escape');
    assert.equal(await text(program), `${OPENED} Rain. Wind.`);
    await releaseAndWatch(program, script, `${OPENED} Rain. Wind.`);
    await program.pressKeys([KEY.control, 'o']);
    await waitFor(async () => (await text(program)) === 'EXT. FIELD - NIGHT\n\nWind.', { what: 'the other script' });
  }
  assert.equal(await readFile(script, 'utf8'), `${OPENED} Rain. Wind.`);
  await program.pressCloseButton();
  await program.waitForExit();
  await running.stop(program, { keepHome: true });
});

for (const diskFull of [false, true]) {
  test(`Quit, Discard, and a program slow to go${diskFull ? ' after a save failed for a full disk' : ''}: nothing brings back the text let go, ${diskFull ? 'no recovery copy' : 'no autosave writes it'}`, async () => {
    const folders = await freshHome();
    const script = await setLastScript(folders, OPENED, 'Pilot.fountain');
    const recoveryCopy = path.join(folders.dataPath, 'recovery.json');
    const program = await startWithDialogs(running, folders);
    try {
      await waitFor(async () => (await text(program)) === OPENED, { what: 'the script opened' });
      await program.execute(recordTraffic);
      if (diskFull) {
        await program.execute(interceptCommand('save_file', REQUEST, 'There isn\u2019t enough space to save \u201cPilot.fountain\u201d.'));
      }
      // The quit command waits on its way, as on a machine too busy to end the program at once.
      await program.execute(interceptCommand('quit', REQUEST));
      await focusEditorEnd(program);
      await typeText(program, ' Rain.');
      if (diskFull) {
        await waitFor(async () => (await shown(program)).status === 'error', { what: 'the failed autosave' });
        await waitFor(async () => (await readFile(recoveryCopy, 'utf8').catch(() => '')).includes('Rain.'), { what: 'the recovery copy' });
      }
      await program.pressDesktopKeys(['Control_L', 'q']);
      const outcome = await waitFor(
        async () => ((await isDialogShown('Unsaved changes')) ? 'asked' : (await heldRequests(program)) > 0 ? 'quitting' : null),
        { what: 'the quit question or the quit' },
      );
      // Only where an autosave took the typing before the question (a busy machine) is nothing unsaved.
      if (outcome === 'asked') {
        const checks = async () => (await traffic(program)).answered.filter((name) => name === 'file_modified').length;
        const checksBefore = await checks();
        const askedBefore = (await traffic(program)).asked.length;
        // The writer takes longer than an autosave's wait to answer.
        await answerMessageDialog(program, 'Unsaved changes', 'Return', { pauseMs: 4500 });
        await waitFor(async () => (await heldRequests(program)) > 0, { what: 'the quit' });
        // The window gets its focus back from the question, as a window manager gives it, and checks
        // the file on disk: once that check is done, an autosave would fire at once.
        await program.pressDesktopKeys(['Shift_L']);
        await waitFor(async () => (await checks()) > checksBefore, { what: 'the check of the file on disk after the focus came back' });
        // The page's tasks queued by then (an autosave's timer, its request) run before these timers.
        await afterQueuedTasks(program);
        const since = (await traffic(program)).asked.slice(askedBefore);
        assert.ok(!since.includes('save_file') && !since.includes('write_recovery'), `the text let go was sent to be kept: ${since}`);
        assert.equal(await readFile(script, 'utf8'), OPENED, 'the text the writer let go was written to the file');
        assert.equal(await readFile(recoveryCopy, 'utf8').catch(() => null), null, 'a recovery copy of the text let go');
      }
      // The program may end before this call's answer is back: what counts is that it ends.
      await program.execute('setTimeout(() => window.qwRelease(), 200)').catch(() => undefined);
      await program.waitForExit();
      await running.stop(program, { keepHome: true });
      assert.equal(await readFile(script, 'utf8'), outcome === 'asked' ? OPENED : `${OPENED} Rain.`);
      assert.equal(await readFile(recoveryCopy, 'utf8').catch(() => null), null);
    } finally {
      if (isAlive(program.pid)) process.kill(program.pid, 'SIGKILL');
      await running.stop(program);
    }
  });
}

const REAL_SCRIPTS = process.env.QW_REAL_SCRIPTS ?? '/work/shared/real-scripts';

/** A small file system of its own (`sizeKiB`), or null where this machine lets no test mount one. */
function smallDisk(folder, sizeKiB) {
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${sizeKiB}k,mode=0755`, 'qw-small-disk', folder], { stdio: 'ignore' });
    return { unmount: () => execFileSync('umount', ['-l', folder], { stdio: 'ignore' }) };
  } catch {
    return null;
  }
}

/** Fills the file system that holds `folder` with a file of its own, leaving `leaveBytes` or less free. */
async function fillDisk(folder, leaveBytes) {
  const filler = path.join(folder, 'filler');
  const free = Number(execFileSync('df', ['--output=avail', '-B1', folder], { encoding: 'utf8' }).trim().split('\n').pop());
  await writeFile(filler, Buffer.alloc(Math.max(0, free - leaveBytes)));
  return filler;
}

test('the disk fills while a long script is saved: the file stays whole and old, the header says so, the copy keeps the keys, and the save once there is room again holds them', async (t) => {
  const folders = await freshHome();
  const disk = path.join(folders.home, 'small-disk');
  await mkdir(disk);
  const mounted = smallDisk(disk, 2048);
  if (!mounted) {
    t.skip('no small file system can be mounted here');
    return;
  }
  const recoveryCopy = path.join(folders.dataPath, 'recovery.json');
  const copied = () => readFile(recoveryCopy, 'utf8').then((json) => JSON.parse(json).contents, () => null);
  // About 120 pages of real scripts.
  const names = ['sunflower', 'aw-my_living_memory', 'aw-printing_trouble', 'how-to-be-a-bad-screenwriter'];
  const pieces = await Promise.all(names.map((name) => readFile(path.join(REAL_SCRIPTS, `${name}.fountain`), 'utf8').then((text) => text.replace(/\r\n/g, '\n'))));
  let opened = '';
  while (opened.length < 200_000) opened += `${pieces.join('\n\n')}\n\n`;
  opened = opened.trimEnd();
  const script = path.join(disk, 'Feature.fountain');
  await mkdir(folders.dataPath, { recursive: true });
  await writeFile(script, opened);
  await writeFile(path.join(folders.dataPath, 'recent-files.json'), JSON.stringify({ paths: [script] }));
  await writeFile(path.join(folders.dataPath, 'last-script.json'), JSON.stringify({ path: script }));
  const program = await startWithDialogs(running, folders);
  const header = () => program.execute(`return document.querySelector('.writer-autosave')?.textContent ?? ''`);
  try {
    await waitFor(async () => (await program.execute(`return document.querySelector('.writer-pane .cm-content')?.cmTile.root.view.state.doc.length ?? 0`)) === opened.length, { what: 'the script opened' });
    // Room for part of the new text only: the save fails half-way through its temporary file.
    const filler = await fillDisk(disk, 64 * 1024);
    await focusEditorEnd(program);
    const typed = performance.now();
    await typeText(program, '\nRain.');
    const full = "The disk is full, so \u201cFeature.fountain\u201d wasn't saved. Free up some space, or save to another drive with Save As.";
    await waitFor(async () => (await header()) === `Script autosave failed: ${full}`, { what: 'the failed autosave in the header' });
    t.diagnostic(`the failure shown ${Math.round(performance.now() - typed)} ms after the keys`);
    assert.equal(await readFile(script, 'utf8'), opened, 'the file is no longer the old whole file');
    assert.deepEqual(await readdir(disk), ['Feature.fountain', 'filler'], 'a part of the new text stayed beside the file');
    await waitFor(async () => (await copied()) === `${opened}\n\nRain.`, { what: 'the keys in the recovery copy' });
    assert.ok((await shown(program)).title.startsWith('\u2022'));

    // Space again: the autosave, tried again, holds every key, and the copy goes.
    await typeText(program, ' Wind.');
    await unlink(filler);
    const all = `${opened}\n\nRain. Wind.`;
    const freed = performance.now();
    await waitFor(async () => (await readFile(script, 'utf8')) === all && (await shown(program)).status === 'saved', { what: 'every key saved' });
    await waitFor(async () => (await copied()) === null, { what: 'the copy gone' });
    t.diagnostic(`saved and the copy gone ${Math.round(performance.now() - freed)} ms after space came back`);
    assert.ok(await program.execute(`return document.querySelector('.writer-pane .cm-content').cmTile.root.view.state.doc.toString() === arguments[0]`, [all]));
  } finally {
    if (isAlive(program.pid)) process.kill(program.pid, 'SIGKILL');
    await program.waitForExit();
    mounted.unmount();
    await running.stop(program);
  }
});
