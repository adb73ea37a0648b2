// A copy of the program finds a signed release, installs it with progress, saves the open script
// and comes back running the new file.
import assert from 'node:assert/strict';
import { readFile, readdir, readlink, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { readLog, startedPids, waitFor } from './driver.mjs';
import { noticeMatching, openHelpItem, sha256, useReleaseHost } from './updating.mjs';
import { clickNamed, focusEditorEnd, typeText } from './writing.mjs';

const releases = useReleaseHost();

test('a signed release downloads with progress, the script is saved and the new file runs', async () => {
  releases.offer('quorvallen-writer-0.3.0', releases.release);
  const copy = await releases.installCopy();
  // What an update killed midway left beside the program: cleared once the program starts.
  const leftover = '.quorvallen-writer.update-Kd93Xa';
  await writeFile(path.join(path.dirname(copy), leftover), 'half a program');
  const program = await releases.startCopy(copy);
  try {
    await waitFor(async () => !(await readdir(path.dirname(copy))).includes(leftover), {
      what: 'the unfinished download to be cleared',
    });
    const script = path.join(program.folders.home, 'Pilot.fountain');
    await writeFile(script, 'INT. HOUSE - DAY\n\nMara waits.\n');
    await program.answerDialogs(`accept ${script}`);
    await clickNamed(program, '[role=menubar] > * > [role=menuitem]', 'File');
    await clickNamed(program, '[role=menu] [role=menuitem]', 'Open…');
    await waitFor(async () => (await program.execute(`return document.querySelector('h1')?.textContent`)) === 'Pilot', {
      what: 'the opened script',
    });
    await focusEditorEnd(program);
    await typeText(program, '\nShe opens the door.');

    await openHelpItem(program, 'Check for Updates…');
    await noticeMatching(program, /^Quorvallen Writer 0\.3\.0 is ready to install\.$/);
    const asked = releases.host.releases.requests;
    assert.ok(asked.includes('/writer/latest.json?version=0.2.6&os=linux&arch=x86_64'), asked.join('\n'));

    await clickNamed(program, '.writer-notice__action', 'Restart to update');
    await noticeMatching(program, /^Downloading Quorvallen Writer 0\.3\.0… \d+%$/);

    const logPath = program.folders.logPath;
    const pids = await waitFor(
      async () => {
        const started = startedPids(await readLog(logPath));
        return started.length === 2 && started;
      },
      { what: 'the program to start again' },
    );
    program.pid = pids[1];
    assert.match(await readFile(script, 'utf8'), /She opens the door\./);
    // The process runs the installed file, not the one it replaced.
    assert.equal(await readlink(`/proc/${pids[1]}/exe`), copy);
    assert.equal(sha256(await readFile(`/proc/${pids[1]}/exe`)), sha256(releases.release));
    assert.equal(sha256(await readFile(copy)), sha256(releases.release));
    assert.equal((await stat(copy)).mode & 0o777, 0o755);
    assert.deepEqual(await readdir(path.dirname(copy)), ['quorvallen-writer']);
    assert.match(await readLog(logPath), /installed Quorvallen Writer 0\.3\.0 at [^\n]*\n[\s\S]*restarting\n/);
  } finally {
    await releases.stop(program);
  }
});
