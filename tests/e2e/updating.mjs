// What the update checks share: a release host (the stand-in) that can offer this build with bytes
// appended as version 0.3.0, signed by a key made for the run and trusted by the started program;
// copies of the program, each alone in a folder of its own, so the build's own executable is never
// replaced; and the Help menu and notice bar as the writer uses them.
import { createHash } from 'node:crypto';
import { chmod, copyFile, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';

import { startStandin } from '../standin/server.mjs';
import { HANG_MS, defaultBinary, programsStoppedAtEnd, waitFor } from './driver.mjs';
import { clickNamed, run, startWithDialogs } from './writing.mjs';

export const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

/**
 * Sets up, for the calling test file, the signing key, the release and the host, and stops every
 * program started through it at the end. Answers the fixture; its fields fill in before the tests.
 */
export function useReleaseHost() {
  const running = programsStoppedAtEnd();
  const fixture = {
    /** This build's bytes, and the release: the same with bytes appended. */
    original: undefined,
    release: undefined,
    host: undefined,

    /** Offers `fileName` (served from `bytes`, at `bytesPerSecond` when given) as `version`, signed as the release is. */
    offer(fileName, bytes, { version = '0.3.0', bytesPerSecond = null } = {}) {
      fixture.host.releases.setFile(fileName, bytes, bytesPerSecond);
      fixture.host.releases.setManifest({
        version,
        notes: 'Faster pages.',
        pub_date: '2026-12-01T00:00:00Z',
        platforms: { 'linux-x86_64': { url: `${fixture.host.url}/writer/files/${fileName}`, signature } },
      });
    },

    /** A fresh copy of the program, mode 0755, alone in a folder of its own. */
    async installCopy() {
      const folder = await mkdtemp(path.join(work, 'installed-'));
      const copy = path.join(folder, 'quorvallen-writer');
      await copyFile(defaultBinary(), copy);
      await chmod(copy, 0o755);
      return copy;
    },

    /** Starts `copy` trusting the run's key, asking `manifestAddress` (the host's by default), with `env` besides. */
    startCopy(copy, manifestAddress = `${fixture.host.url}/writer/latest.json`, env = {}) {
      return startWithDialogs(running, undefined, {
        binary: copy,
        env: { QW_TEST_RELEASE_ENDPOINT: manifestAddress, QW_TEST_RELEASE_PUBKEY: publicKey, ...env },
      });
    },

    async stop(program) {
      running.delete(program);
      await program.stop();
    },
  };

  let work;
  let publicKey;
  let signature;
  before(async () => {
    work = await mkdtemp(path.join(tmpdir(), 'qw-updates-'));
    const pub = path.join(work, 'release.pub');
    const key = path.join(work, 'release.key');
    await run('minisign', ['-G', '-W', '-p', pub, '-s', key]);
    publicKey = (await readFile(pub)).toString('base64');
    fixture.original = await readFile(defaultBinary());
    fixture.release = Buffer.concat([fixture.original, Buffer.from('\n# Quorvallen Writer 0.3.0\n')]);
    const releasePath = path.join(work, 'quorvallen-writer-0.3.0');
    await writeFile(releasePath, fixture.release);
    await run('minisign', ['-S', '-s', key, '-m', releasePath, '-x', `${releasePath}.minisig`, '-t', 'version:0.3.0']);
    signature = await readFile(`${releasePath}.minisig`, 'utf8');
    fixture.host = await startStandin();
  });
  after(async () => {
    await fixture.host?.close();
    if (work) await rm(work, { recursive: true, force: true });
  });
  return fixture;
}

export async function openHelpItem(program, item) {
  await clickNamed(program, '[role=menubar] > * > [role=menuitem]', 'Help');
  await clickNamed(program, '[role=menu] [role=menuitem]', item);
}

/**
 * The text of the notice that matches `pattern`, once one does. From its first call the page notes
 * every notice it shows, so one that is gone again by the next look (a download's progress on a
 * busy machine) still counts.
 */
export function noticeMatching(program, pattern, timeoutMs = HANG_MS) {
  return waitFor(
    async () => {
      const texts = await program.execute(
        `const shown = () => [...document.querySelectorAll('.writer-notice__message')].map((e) => e.textContent);
         if (!window.__qwNotices) {
           const notices = (window.__qwNotices = new Set());
           const note = () => shown().forEach((text) => notices.add(text));
           new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
         }
         return [...window.__qwNotices, ...shown()];`,
      );
      return texts.find((text) => pattern.test(text));
    },
    { timeoutMs, intervalMs: 50, what: `a notice matching ${pattern}` },
  );
}

/** A loopback port nothing listens on. */
export function closedPort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}
