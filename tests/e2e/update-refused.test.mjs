// What an update leaves alone: a tampered release is refused with the program file unchanged, and
// an unreachable release host gives the reach sentence.
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { waitFor } from './driver.mjs';
import { closedPort, noticeMatching, openHelpItem, sha256, useReleaseHost } from './updating.mjs';
import { clickNamed, editorText } from './writing.mjs';

const releases = useReleaseHost();

test('a tampered release is refused and the program file is unchanged', async () => {
  const tampered = Buffer.from(releases.release);
  tampered[tampered.length - 3] ^= 0x01;
  releases.offer('quorvallen-writer-0.3.0', tampered);
  const copy = await releases.installCopy();
  const program = await releases.startCopy(copy);
  try {
    await openHelpItem(program, 'Check for Updates…');
    await noticeMatching(program, /is ready to install/);
    await clickNamed(program, '.writer-notice__action', 'Restart to update');
    await noticeMatching(program, /^The update could not be verified, so it was not installed\.$/);
    assert.equal(sha256(await readFile(copy)), sha256(releases.original));
    assert.deepEqual(await readdir(path.dirname(copy)), ['quorvallen-writer']);
    assert.doesNotMatch(await program.log(), /restarting/);
  } finally {
    await releases.stop(program);
  }
});

test('an unreachable release host gives the reach sentence', async () => {
  const program = await releases.startCopy(await releases.installCopy(), `http://127.0.0.1:${await closedPort()}/writer/latest.json`);
  try {
    await openHelpItem(program, 'Check for Updates…');
    await noticeMatching(program, /^Could not reach releases\.quorvallen\.com\. Check your connection and try again\.$/);
  } finally {
    await releases.stop(program);
  }
});

// A host that keeps sending, just fast enough for any low-speed floor, holds the download until the
// bound on the whole transfer (hours in the program, seconds here) ends it as any failed download.
test('a release dripped out slowly ends at the bound on the whole download: the reach sentence, the page and the program file as they were', async () => {
  releases.offer('quorvallen-writer-0.3.0', releases.release, { bytesPerSecond: 16 * 1024 });
  const copy = await releases.installCopy();
  const program = await releases.startCopy(copy, undefined, { QW_TEST_RELEASE_TOTAL_MS: '6000' });
  try {
    await waitFor(() => program.execute(`return document.querySelector('.cm-content') !== null`), { what: 'the editor' });
    await program.execute(`document.querySelector('.cm-content').focus()`);
    await program.typeKeys([...'INT. DINER - NIGHT']);
    await waitFor(async () => (await editorText(program)).includes('INT. DINER - NIGHT'), { what: 'the typing' });
    const typed = await editorText(program);
    await openHelpItem(program, 'Check for Updates…');
    await noticeMatching(program, /is ready to install/);
    await clickNamed(program, '.writer-notice__action', 'Restart to update');
    await noticeMatching(program, /^Downloading Quorvallen Writer 0\.3\.0…/);
    await noticeMatching(program, /^Could not reach releases\.quorvallen\.com\. Check your connection and try again\.$/, 60_000);
    assert.equal(sha256(await readFile(copy)), sha256(releases.original));
    assert.deepEqual(await readdir(path.dirname(copy)), ['quorvallen-writer']);
    assert.equal(await editorText(program), typed);
    // The updater is free again: a check asked for now offers the release once more.
    await program.execute(`document.querySelectorAll('.writer-notice__dismiss').forEach((b) => b.click())`);
    await openHelpItem(program, 'Check for Updates…');
    await waitFor(
      async () => (await program.execute(`return [...document.querySelectorAll('.writer-notice__message')].map((e) => e.textContent)`)).some((t) => /is ready to install/.test(t)),
      { what: 'the release offered again' },
    );
  } finally {
    await releases.stop(program);
  }
});
