// What an update leaves alone: a tampered release is refused with the program file unchanged, and
// an unreachable release host gives the reach sentence.
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { closedPort, noticeMatching, openHelpItem, sha256, useReleaseHost } from './updating.mjs';
import { clickNamed } from './writing.mjs';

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
