// What the checks that talk to the service share: a private session bus with an unlocked Secret
// Service for the key, and a fresh home whose default browser only notes the addresses it is asked
// to open.
import { spawn } from 'node:child_process';
import { chmod, mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';

import { standinControl } from '../standin/client.mjs';
import { startStandin } from '../standin/server.mjs';
import { freshHome, waitFor } from './driver.mjs';

const busConfig = path.resolve('tests/keyring/session-bus.conf');

/**
 * A private session bus with an unlocked Secret Service on it; ends with `stop`. `daemonBus` may
 * give the daemon another way to the bus (a check that makes the keyring answer late).
 */
export async function startKeyring({ daemonBus = (address) => address } = {}) {
  const home = await freshHome();
  const bus = spawn('dbus-daemon', [`--config-file=${busConfig}`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const address = await new Promise((resolve, reject) => {
    let out = '';
    bus.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out.trim());
    });
    bus.once('exit', () => reject(new Error('the session bus did not start')));
  });
  const env = { ...process.env, ...home.env, DBUS_SESSION_BUS_ADDRESS: address };
  const daemon = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env: { ...env, DBUS_SESSION_BUS_ADDRESS: daemonBus(address) },
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  daemon.stdin.end('throwaway-password');
  await waitFor(
    () =>
      new Promise((resolve) => {
        const ping = spawn('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.secrets',
          '/org/freedesktop/secrets', 'org.freedesktop.DBus.Peer.Ping'], { env, stdio: 'ignore' });
        ping.once('exit', (status) => resolve(status === 0));
      }),
    { what: 'the Secret Service' },
  );
  return {
    address,
    stop() {
      daemon.kill('SIGTERM');
      bus.kill('SIGTERM');
    },
  };
}

/** A home whose default browser writes each address it is asked to open into a file. */
export async function homeWithBrowser() {
  const folders = await freshHome();
  const opened = path.join(folders.home, 'opened.txt');
  const browser = path.join(folders.home, 'browser.sh');
  await writeFile(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  await chmod(browser, 0o755);
  const applications = path.join(folders.env.XDG_DATA_HOME, 'applications');
  await mkdir(applications, { recursive: true });
  await writeFile(
    path.join(applications, 'test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${browser} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  await mkdir(folders.env.XDG_CONFIG_HOME, { recursive: true });
  await writeFile(
    path.join(folders.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=test-browser.desktop\nx-scheme-handler/https=test-browser.desktop\n',
  );
  return { folders, opened };
}

/**
 * The service's stand-in and an unlocked keyring for a file's checks; `env` points the program at
 * both, `stop` ends them.
 */
export async function startService(keyringOptions = {}) {
  const standin = await startStandin();
  let keyring;
  try {
    keyring = await startKeyring(keyringOptions);
  } catch (error) {
    await standin.close();
    throw error;
  }
  return {
    standin,
    control: standinControl(standin.url),
    env: { QW_SERVICE_BASE: standin.url, DBUS_SESSION_BUS_ADDRESS: keyring.address },
    async stop() {
      keyring.stop();
      await standin.close();
    },
  };
}

/** The files under `folder` that hold `text` anywhere in their bytes. */
export async function filesHolding(folder, text) {
  const found = [];
  for (const entry of await readdir(folder, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    const content = await readFile(file).catch(() => Buffer.alloc(0));
    if (content.includes(text)) found.push(file);
  }
  return found;
}
