// The file commands in the real window: scripts opened, saved and exported through the GTK dialogs
// (answered from a script file in test builds), the recovery copy and the last script across a restart.
import assert from 'node:assert/strict';
import { readFile, stat, utimes, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { describe, test } from 'node:test';

import { freshHome, programsStoppedAtEnd } from './driver.mjs';
import { startWithDialogs } from './writing.mjs';

const running = programsStoppedAtEnd();

/** The answer of a command: its value, or a thrown error holding its failure value. */
async function call(program, name, args = {}) {
  const answer = await program.invoke(name, args);
  if (!answer.ok) throw Object.assign(new Error(`${name} failed: ${JSON.stringify(answer.value)}`), { value: answer.value });
  return answer.value;
}

async function failure(program, name, args = {}) {
  const answer = await program.invoke(name, args);
  assert.equal(answer.ok, false, `${name} should fail`);
  return answer.value;
}

describe('scripts on disk through the window', () => {
  test('open, save with the changed-on-disk check, save as and the recent list', async () => {
    const program = await startWithDialogs(running);
    const { home } = program.folders;
    try {
      const act1 = path.join(home, 'Act 1.fountain');
      await writeFile(act1, '\uFEFFINT. HOUSE - DAY\n\nMara waits.\n');

      await program.answerDialogs(`accept ${act1}`);
      const opened = await call(program, 'open_file_dialog');
      assert.deepEqual(opened, {
        path: act1,
        name: 'Act 1.fountain',
        contents: 'INT. HOUSE - DAY\n\nMara waits.\n',
        modifiedMs: Math.floor((await stat(act1)).mtimeMs),
      });

      const saved = await call(program, 'save_file', {
        path: act1, contents: 'INT. HOUSE - NIGHT\n', expectedModifiedMs: opened.modifiedMs, overwriteChanged: false,
      });
      assert.equal(saved.kind, 'saved');
      assert.equal(saved.name, 'Act 1.fountain');
      assert.equal(await readFile(act1, 'utf8'), 'INT. HOUSE - NIGHT\n');

      // Another program changes the file: the next save is refused until the writer says so.
      await writeFile(act1, 'their text');
      await utimes(act1, new Date(1_600_000_000_000), new Date(1_600_000_000_000));
      assert.deepEqual(
        await call(program, 'save_file', {
          path: act1, contents: 'mine', expectedModifiedMs: saved.modifiedMs, overwriteChanged: false,
        }),
        { kind: 'changedOnDisk', diskModifiedMs: 1_600_000_000_000 },
      );
      assert.equal(await readFile(act1, 'utf8'), 'their text');
      assert.equal((await call(program, 'save_file', { path: act1, contents: 'mine', overwriteChanged: true })).kind, 'saved');
      assert.equal(await readFile(act1, 'utf8'), 'mine');
      assert.equal(await call(program, 'file_modified', { path: act1 }), Math.floor((await stat(act1)).mtimeMs));

      // Save As: a name typed without an extension becomes a Fountain file.
      await program.answerDialogs(`accept ${path.join(home, 'Act 2')}`);
      const savedAs = await call(program, 'save_file_as', { contents: 'EXT. ROAD - DAY\n', suggestedName: 'Act 2.fountain' });
      assert.equal(savedAs.path, path.join(home, 'Act 2.fountain'));
      assert.equal(await readFile(savedAs.path, 'utf8'), 'EXT. ROAD - DAY\n');

      assert.deepEqual(await call(program, 'recent_files'), [
        { path: savedAs.path, name: 'Act 2.fountain' },
        { path: act1, name: 'Act 1.fountain' },
      ]);
      assert.equal((await call(program, 'open_recent_file', { path: act1 })).contents, 'mine');

      await program.answerDialogs('cancel');
      assert.equal(await call(program, 'open_file_dialog'), null);
      assert.equal(
        await failure(program, 'save_file', { path: path.join(home, 'never.fountain'), contents: 'x', overwriteChanged: true }),
        'Choose where to save this script first.',
      );
      assert.equal(
        await failure(program, 'open_recent_file', { path: path.join(home, 'never.fountain') }),
        'That file is not in your recent files.',
      );
    } finally {
      await running.stop(program);
    }
  });

  test('exports are saved beside scripts but never over one', async () => {
    const program = await startWithDialogs(running);
    const { home } = program.folders;
    const bytes = (text) => [...Buffer.from(text)];
    try {
      const script = path.join(home, 'Pilot.fountain');
      await writeFile(script, 'FADE IN:\n');
      await program.answerDialogs(`accept ${script}`);
      await call(program, 'open_file_dialog');

      await program.answerDialogs(`accept ${script}`);
      const refused = await program.invokeRaw('save_export', bytes('exported'), {
        'x-export-kind': 'fountain', 'x-export-name': encodeURIComponent('Pilot.fountain'),
      });
      assert.deepEqual(refused.value,
        '\u201CPilot.fountain\u201D is one of your scripts. Use Save or Save As to write it, or export under another name.');
      assert.equal(await readFile(script, 'utf8'), 'FADE IN:\n');

      await program.answerDialogs(`accept ${path.join(home, 'Draft')}`);
      const exported = await program.invokeRaw('save_export', bytes('%PDF-1.7 one'), {
        'x-export-kind': 'pdf', 'x-export-name': encodeURIComponent('Pilot 1 & 2.pdf'),
      });
      assert.deepEqual(exported, { ok: true, status: 200, value: 'Draft.pdf' });
      assert.equal(await readFile(path.join(home, 'Draft.pdf'), 'utf8'), '%PDF-1.7 one');

      // The extension was added and Draft.pdf exists now: the replace question comes first, and
      // Cancel there brings the chooser back, which is cancelled in turn.
      await program.answerDialogs(`accept ${path.join(home, 'Draft')}`, 'cancel', 'cancel');
      const declined = await program.invokeRaw('save_export', bytes('%PDF-1.7 two'), { 'x-export-kind': 'pdf' });
      assert.deepEqual(declined, { ok: true, status: 200, value: null });
      assert.equal(await readFile(path.join(home, 'Draft.pdf'), 'utf8'), '%PDF-1.7 one');

      await program.answerDialogs(`accept ${path.join(home, 'Draft')}`, 'accept');
      const replaced = await program.invokeRaw('save_export', bytes('%PDF-1.7 two'), { 'x-export-kind': 'pdf' });
      assert.equal(replaced.value, 'Draft.pdf');
      assert.equal(await readFile(path.join(home, 'Draft.pdf'), 'utf8'), '%PDF-1.7 two');

      assert.deepEqual((await call(program, 'recent_files')).map((file) => file.name), ['Pilot.fountain']);
    } finally {
      await running.stop(program);
    }
  });

  test('the recovery copy and the last script outlive the program', async () => {
    const folders = await freshHome();
    const script = path.join(folders.home, 'Feature.fountain');
    await writeFile(script, 'FADE IN:\n\nA long road.\n');

    const first = await startWithDialogs(running, folders);
    await first.answerDialogs(`accept ${script}`);
    const opened = await call(first, 'open_file_dialog');
    assert.equal(await call(first, 'set_last_script', { path: script }), null);
    assert.equal(await call(first, 'write_recovery', {
      contents: 'FADE IN:\n\nA longer road.\n', path: script, name: 'Feature.fountain',
      baseModifiedMs: opened.modifiedMs, savedAtMs: 1_700_000_000_000,
    }), null);
    await first.sendWithoutAnswer('quit');
    await first.waitForExit();
    await running.stop(first, { keepHome: true });

    const second = await startWithDialogs(running, folders);
    try {
      assert.deepEqual(await call(second, 'read_recovery'), {
        contents: 'FADE IN:\n\nA longer road.\n', path: script, name: 'Feature.fountain',
        baseModifiedMs: opened.modifiedMs, savedAtMs: 1_700_000_000_000,
      });
      assert.deepEqual(await call(second, 'reopen_last_script'), {
        kind: 'opened', path: script, name: 'Feature.fountain', contents: 'FADE IN:\n\nA long road.\n',
        modifiedMs: opened.modifiedMs,
      });
      assert.deepEqual(await call(second, 'recent_files'), [{ path: script, name: 'Feature.fountain' }]);
      assert.equal(await call(second, 'clear_recovery'), null);
      assert.equal(await call(second, 'read_recovery'), null);
      assert.equal(await failure(second, 'set_last_script', { path: path.join(folders.home, 'other.fountain') }),
        'That file is not open.');
    } finally {
      await running.stop(second);
    }
  });
});
