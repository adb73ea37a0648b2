// A script's life in the real window, across three runs of the program: a new script typed, saved
// as a file, autosaved, let go at Quit, reopened at the next start, and, after the program is
// killed with unsaved text, recovered from the copy kept meanwhile.
import assert from 'node:assert/strict';
import { readFile, stat } from 'node:fs/promises';
import { setTimeout as sleep } from 'node:timers/promises';
import path from 'node:path';
import { test } from 'node:test';

import { KEY, freshHome, isAlive, programsStoppedAtEnd, waitFor } from './driver.mjs';
import {
  answerMessageDialog, editorLines, focusEditorEnd, isDialogShown, saveScreenshot, startWithDialogs, typeText, waitForTitle,
} from './writing.mjs';

const running = programsStoppedAtEnd();

const TITLE_SUFFIX = ' \u2014 Quorvallen Writer';

function readText(file) {
  return readFile(file, 'utf8').catch(() => null);
}

function editorText(program) {
  return editorLines(program).then((lines) => lines.map((line) => line.text).join('\n'));
}

/** The header's save state, as its class names it. */
function headerStatus(program) {
  return program.execute(`return document.querySelector('.writer-autosave')?.className.match(/--(\\w+)/)?.[1] ?? ''`);
}

test('new, save as, autosave, quit and discard, reopen, and recovery after a kill', async () => {
  const folders = await freshHome();
  const pilot = path.join(folders.home, 'Pilot.fountain');
  const recoveryCopy = path.join(folders.dataPath, 'recovery.json');

  // First run: New asks before letting typed text go; Keep editing keeps it, Discard empties it.
  const first = await startWithDialogs(running, folders);
  await focusEditorEnd(first);
  await typeText(first, 'Scratch.');
  await first.pressKeys([KEY.control, 'n']);
  await answerMessageDialog(first, 'Unsaved changes', 'Escape');
  assert.equal(await editorText(first), 'Scratch.');
  await first.pressKeys([KEY.control, 'n']);
  await answerMessageDialog(first, 'Unsaved changes', 'Return');
  await waitForTitle(first, `Untitled${TITLE_SUFFIX}`);
  assert.equal(await editorText(first), '');

  await focusEditorEnd(first);
  await typeText(first, 'INT. HOUSE - DAY\nMara waits.');
  await waitForTitle(first, `\u2022 Untitled${TITLE_SUFFIX}`);

  // Save As through the save dialog: a name without an extension becomes a Fountain file.
  await first.answerDialogs(`accept ${path.join(folders.home, 'Pilot')}`);
  await first.pressKeys([KEY.control, KEY.shift, 's']);
  await waitForTitle(first, `Pilot${TITLE_SUFFIX}`);
  assert.equal(await readText(pilot), 'INT. HOUSE - DAY\n\nMara waits.');
  assert.equal(await headerStatus(first), 'saved');

  // Autosave writes the file four seconds after the first change the file lacks.
  await focusEditorEnd(first);
  const typedFrom = Date.now();
  await typeText(first, '\nShe sits.');
  await waitForTitle(first, `\u2022 Pilot${TITLE_SUFFIX}`);
  await waitFor(async () => (await readText(pilot)) === 'INT. HOUSE - DAY\n\nMara waits.\n\nShe sits.', {
    intervalMs: 50,
    what: 'the autosave',
  });
  const autosavedAfterMs = Date.now() - typedFrom;
  assert.ok(autosavedAfterMs >= 3500, `autosaved ${autosavedAfterMs} ms after the first key`);
  await waitForTitle(first, `Pilot${TITLE_SUFFIX}`);

  // Quit with unsaved text: Keep editing keeps the program and its text, which autosave then takes
  // (at once when the question stayed open past the wait, as on a busy machine).
  await typeText(first, '\nThe phone rings.');
  await first.pressDesktopKeys(['Control_L', 'q']);
  await answerMessageDialog(first, 'Unsaved changes', 'Escape');
  assert.ok(isAlive(first.pid));
  const kept = 'INT. HOUSE - DAY\n\nMara waits.\n\nShe sits.\n\nThe phone rings.';
  await waitFor(async () => (await readText(pilot)) === kept, { what: 'the autosave after Keep editing' });
  await waitForTitle(first, `Pilot${TITLE_SUFFIX}`);
  const autosaved = await stat(pilot);

  // Discard ends the program and the file keeps only what was saved, however long the question
  // stayed open. Should autosave take the new line before the question is even up (a very busy
  // machine), nothing is unsaved, the program quits without asking, and the file holds every line.
  await typeText(first, '\nA knock.');
  await first.pressDesktopKeys(['Control_L', 'q']);
  const asked = await waitFor(
    async () => ((await isDialogShown('Unsaved changes')) ? 'asked' : isAlive(first.pid) ? null : 'quit'),
    { what: 'the quit question or the end of the program' },
  );
  if (asked === 'asked') await answerMessageDialog(first, 'Unsaved changes', 'Return', { pauseMs: 4500 });
  await first.waitForExit();
  await running.stop(first, { keepHome: true });
  if (asked === 'asked') {
    assert.equal(await readText(pilot), kept);
    assert.equal((await stat(pilot)).mtimeMs, autosaved.mtimeMs);
  } else {
    assert.equal(await readText(pilot), `${kept}\n\nA knock.`);
  }
  assert.equal(await readText(recoveryCopy), null);

  // Second run: the last script comes back; a new script's text is kept as a recovery copy
  // shortly after typing pauses, and then the program is killed.
  const second = await startWithDialogs(running, folders);
  await waitForTitle(second, `Pilot${TITLE_SUFFIX}`);
  assert.equal(await editorText(second), await readText(pilot));
  await focusEditorEnd(second);
  await second.pressKeys([KEY.control, 'n']);
  await waitForTitle(second, `Untitled${TITLE_SUFFIX}`);
  await focusEditorEnd(second);
  await typeText(second, 'EXT. ROOF - NIGHT\nWind.');
  const copy = await waitFor(
    async () => {
      const kept = JSON.parse((await readText(recoveryCopy)) ?? 'null');
      return kept?.contents === 'EXT. ROOF - NIGHT\n\nWind.' && kept;
    },
    { what: 'the recovery copy' },
  );
  assert.deepEqual({ ...copy, savedAtMs: 0 }, {
    contents: 'EXT. ROOF - NIGHT\n\nWind.', path: null, name: null, baseModifiedMs: null, savedAtMs: 0,
  });
  process.kill(second.pid, 'SIGKILL');
  await second.waitForExit();
  await running.stop(second, { keepHome: true });

  // Third run: the copy is offered before anything else; recovering puts the text back, unsaved.
  const third = await startWithDialogs(running, folders);
  try {
    await answerMessageDialog(third, 'Recover unsaved changes', 'Return');
    await waitFor(async () => (await editorText(third)) === 'EXT. ROOF - NIGHT\n\nWind.', { what: 'the recovered text' });
    await waitForTitle(third, `\u2022 Untitled${TITLE_SUFFIX}`);
    assert.equal(await headerStatus(third), 'unsaved');
    await saveScreenshot(third, 'document-recovered');
  } finally {
    // Unsaved text would hold up an ordinary close with its question.
    process.kill(third.pid, 'SIGKILL');
    await running.stop(third);
  }
});

test('a writer who types on without a pause loses at most the last five seconds to a kill', async () => {
  const folders = await freshHome();
  const recoveryCopy = path.join(folders.dataPath, 'recovery.json');

  const first = await startWithDialogs(running, folders);
  await first.answerDialogs(`accept ${path.join(folders.home, 'Steady')}`);
  await focusEditorEnd(first);
  await typeText(first, 'INT. HOUSE - DAY\nMara waits.');
  await first.pressKeys([KEY.control, KEY.shift, 's']);
  await waitForTitle(first, `Steady${TITLE_SUFFIX}`);
  const base = await editorText(first);

  // More than ten seconds of typing, a key about every 150 ms: never the pause of four seconds. A
  // busy machine may hold up a key press for seconds; the ten seconds then start again after it.
  const words = ' rain runs down the glass and somewhere below a car alarm starts and stops';
  const typed = [];
  let text = '';
  await focusEditorEnd(first);
  let stretchFrom = 0;
  for (let index = 0; typed.length === 0 || typed.at(-1).at - typed[stretchFrom].at < 11000; index += 1) {
    assert.ok(index < 2000, 'no ten seconds of typing without a long pause');
    const character = words[index % words.length];
    await first.pressKeys([character]);
    text += character;
    typed.push({ at: Date.now(), text });
    if (typed.length > 1 && typed.at(-1).at - typed.at(-2).at >= 3000) stretchFrom = typed.length - 1;
    await sleep(120);
  }
  const killedAt = Date.now();
  process.kill(first.pid, 'SIGKILL');
  await first.waitForExit();
  await running.stop(first, { keepHome: true });
  const stretch = typed.slice(stretchFrom);
  const longestPause = Math.max(...stretch.slice(1).map((key, index) => key.at - stretch[index].at));
  assert.ok(longestPause < 4000, `a pause of ${longestPause} ms`);

  // Everything typed up to five seconds before the kill (and half a second for the key to reach the
  // page) must come back, from the file or from the recovery copy.
  const safe = typed.filter((key) => key.at <= killedAt - 5500).at(-1)?.text ?? '';
  assert.ok(safe.length > 0);
  const second = await startWithDialogs(running, folders);
  try {
    if ((await readText(recoveryCopy)) !== null) {
      await answerMessageDialog(second, 'Recover unsaved changes', 'Return');
    }
    await waitFor(async () => (await editorText(second)).startsWith(`${base}${safe}`), {
      what: `the text typed until ${safe.length} keys`,
    });
  } finally {
    process.kill(second.pid, 'SIGKILL');
    await running.stop(second);
  }
});
