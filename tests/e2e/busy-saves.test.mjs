// Typing through a save that takes its time, as on a busy machine, in the real window: every key
// ends up in the file, in order; the header never says saved while the file lacks a key; a close
// asked for right after the last key waits for the save and then asks about the keys it lacks.
// The save's answer is held in the page until the test lets it go, so the slow save is the same on
// a quiet machine and a loaded one.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';

import { freshHome, isAlive, programsStoppedAtEnd, setLastScript, waitFor } from './driver.mjs';
import { answerMessageDialog, editorLines, isDialogShown, focusEditorEnd, startWithDialogs, typeText } from './writing.mjs';

const running = programsStoppedAtEnd();
const OPENED = 'INT. HOUSE - DAY\n\nMara waits.';

/**
 * Page code: from now on each file save the page sends waits while \`window.qwHoldSaves\` is true,
 * until \`qwReleaseSaves()\` lets the held ones go.
 */
const HOLD_SAVES = `
  const send = window.fetch.bind(window);
  window.qwHoldSaves = true;
  window.qwHeldSaves = [];
  window.fetch = (input, init) => {
    const address = String(input?.url ?? input);
    if (!window.qwHoldSaves || !address.endsWith('/save_file')) return send(input, init);
    return new Promise((resolve, reject) => window.qwHeldSaves.push(() => send(input, init).then(resolve, reject)));
  };
  window.qwReleaseSaves = () => {
    window.qwHoldSaves = false;
    for (const go of window.qwHeldSaves.splice(0)) go();
  };`;

function text(program) {
  return editorLines(program).then((lines) => lines.map((line) => line.text).join('\n'));
}

/** The header's save state and the window's title, read together. */
function shown(program) {
  return program.execute(`return {
    status: document.querySelector('.writer-autosave')?.className.match(/--(\\w+)/)?.[1] ?? '',
    title: document.title,
  }`);
}

function heldSaves(program) {
  return program.execute('return window.qwHeldSaves.length');
}

/**
 * Lets the held saves go and watches until the file holds \`wanted\`: whenever the header says saved
 * and the title has no unsaved mark, the file must hold what the editor shows.
 */
async function releaseAndWatch(program, script, wanted) {
  await program.execute('window.qwReleaseSaves()');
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
  await program.execute(HOLD_SAVES);
  await focusEditorEnd(program);

  // The autosave takes the first line and is held; the writer types on through it.
  await typeText(program, '\nShe sits.');
  await waitFor(async () => (await heldSaves(program)) === 1, { what: 'the autosave, held' });
  assert.equal((await shown(program)).status, 'saving');
  await typeText(program, ' Rain falls.');
  assert.equal(await readFile(script, 'utf8'), OPENED);
  await releaseAndWatch(program, script, `${OPENED}\n\nShe sits. Rain falls.`);

  // A close asked for right after the last key, while a save of the text before it is held: the
  // close waits for the save, then asks about the keys it lacks; keeping them, they are saved.
  await program.execute('window.qwHoldSaves = true');
  await typeText(program, '\nThe phone rings.');
  await waitFor(async () => (await heldSaves(program)) === 1, { what: 'the second autosave, held' });
  await typeText(program, ' Twice.');
  await program.pressCloseButton();
  // No question while the save runs: the writer would answer about text that is about to be saved.
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await isDialogShown('Unsaved changes'), false);
  await program.execute('window.qwReleaseSaves()');
  await answerMessageDialog(program, 'Unsaved changes', 'Escape');
  assert.ok(isAlive(program.pid));
  const all = `${OPENED}\n\nShe sits. Rain falls.\n\nThe phone rings. Twice.`;
  await releaseAndWatch(program, script, all);
  assert.equal(await text(program), all);

  // Now that everything is saved a close asks nothing and the program ends with the file whole.
  await program.pressCloseButton();
  await program.waitForExit();
  await running.stop(program, { keepHome: true });
  assert.equal(await readFile(script, 'utf8'), all);
});
