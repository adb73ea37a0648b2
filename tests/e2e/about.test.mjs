// The About dialog in the real window: its version line, the automatic-check switch stored at
// once, and "Check now" closing it and checking.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { waitFor } from './driver.mjs';
import { noticeMatching, openHelpItem, useReleaseHost } from './updating.mjs';
import { clickNamed } from './writing.mjs';

const releases = useReleaseHost();

test('About shows the version, stores the switch at once and checks now', async () => {
  releases.offer('quorvallen-writer-0.2.6', releases.original, { version: '0.2.6' });
  const program = await releases.startCopy(await releases.installCopy());
  try {
    await openHelpItem(program, 'About Quorvallen Writer…');
    await waitFor(
      async () => (await program.execute(`return document.querySelector('.writer-modal__subtitle')?.textContent`)) === 'Version 0.2.6',
      { what: 'the version line' },
    );
    await clickNamed(program, '.writer-about__switch', 'Check for updates automatically');
    assert.equal(await program.execute(`return localStorage.getItem('quorvallen:writer:update-check')`), 'false');
    await clickNamed(program, '.writer-about__check', 'Check now');
    await noticeMatching(program, /^You're up to date\. Quorvallen Writer 0\.2\.6 is the latest version\.$/);
    assert.equal(await program.execute(`return document.querySelector('[aria-labelledby=desktop-about-title]')`), null);
  } finally {
    await releases.stop(program);
  }
});
