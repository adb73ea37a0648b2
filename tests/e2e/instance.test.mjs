// One program per data folder: a second start with the same folders hands over to the running
// program, which brings its window to the front, and ends without touching any of its files; a
// start with folders of its own runs beside it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdir, mkdtemp, readdir, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, describe, test } from 'node:test';

import { HANG_MS, defaultBinary, freshHome, Program, programsStoppedAtEnd, readLog, startedPids, waitFor } from './driver.mjs';

const running = programsStoppedAtEnd();
const buses = new Set();
after(async () => {
  for (const bus of buses) bus.kill('SIGTERM');
});

async function start(options) {
  const program = await Program.start(options);
  running.add(program);
  return program;
}

/**
 * A session bus of the test's own, so that the programs under test find each other on it. It starts
 * no services of its own (the desktop's accessibility bus and the like).
 */
async function privateBus(folder) {
  const config = path.join(folder, 'bus.conf');
  await writeFile(
    config,
    `<busconfig>
       <type>session</type>
       <listen>unix:dir=${folder}</listen>
       <policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy>
     </busconfig>`,
  );
  const bus = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  buses.add(bus);
  let printed = '';
  bus.stdout.on('data', (d) => (printed += d));
  const address = await waitFor(() => printed.includes('\n') && printed.trim(), { what: 'the session bus' });
  return { DBUS_SESSION_BUS_ADDRESS: address };
}

/** Starts the program plainly (no automation) and waits for it to end: its exit status and output. */
function startAgain(folders, env, timeoutMs = HANG_MS) {
  return new Promise((resolve, reject) => {
    const child = spawn(defaultBinary(), [], {
      env: { ...process.env, ...folders.env, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`the second start did not end within ${timeoutMs} ms:\n${output.slice(-2000)}`));
    }, timeoutMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, output, pid: child.pid });
    });
  });
}

/** Every file under the folder with its size, times and contents. */
async function snapshot(folder) {
  const found = {};
  for (const name of await readdir(folder, { recursive: true })) {
    const file = path.join(folder, name);
    const details = await stat(file);
    if (!details.isFile()) continue;
    found[name] = { size: details.size, mtimeMs: details.mtimeMs, ino: details.ino, text: await readFile(file, 'latin1') };
  }
  return found;
}

/** The running program's state files as a first program leaves them, among them a live recovery copy. */
async function stateFiles(folders) {
  await mkdir(folders.dataPath, { recursive: true });
  const script = path.join(folders.home, 'Act 1.fountain');
  await writeFile(script, 'INT. HOUSE - DAY\n');
  await writeFile(path.join(folders.dataPath, 'recent-files.json'), JSON.stringify({ paths: [script] }));
  await writeFile(path.join(folders.dataPath, 'last-script.json'), JSON.stringify({ path: script }));
  await writeFile(
    path.join(folders.dataPath, 'recovery.json'),
    JSON.stringify({ contents: 'typed since', path: script, name: 'Act 1.fountain', baseModifiedMs: 1, savedAtMs: 2 }),
  );
  // The web view's own storage changes as the page runs; everything else must stay as it is.
  return async () =>
    Object.fromEntries(Object.entries(await snapshot(folders.dataPath)).filter(([name]) => !name.startsWith('webview')));
}

describe('one program per data folder', () => {
  test('a second start hands over to the first, which comes to the front; other folders run apart', async () => {
    const busFolder = await mkdtemp(path.join(tmpdir(), 'qw-bus-'));
    after(() => rm(busFolder, { recursive: true, force: true }));
    const bus = await privateBus(busFolder);
    const first = await start({ env: bus });
    const files = await stateFiles(first.folders);
    const before = await files();

    // A program with folders of its own starts beside it, its window on top.
    const other = await start({ env: bus });
    await waitFor(() => other.isTopWindow(), { what: "the other program's window on top" });

    const second = await startAgain(first.folders, bus);
    assert.equal(second.code, 0, second.output);
    await waitFor(() => first.isTopWindow(), { what: 'the first window to come to the front' });

    assert.deepEqual(await files(), before);
    const log = await readLog(first.folders.logPath);
    assert.deepEqual(startedPids(log), [first.pid], 'the second start wrote to the log');
    assert.match(log, /another start with this data folder: showing the window/);
    assert.equal(await first.execute('return document.title.length > 0'), true);
  });

  test('without a session bus, a lock in the data folder keeps a second start out', async () => {
    const noBus = { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' };
    const first = await start({ env: noBus });
    const files = await stateFiles(first.folders);
    const before = await files();

    const second = await startAgain(first.folders, noBus);
    assert.equal(second.code, 0, second.output);
    assert.match(second.output, /already running with this data folder/);
    assert.deepEqual(await files(), before);
    assert.deepEqual(startedPids(await readLog(first.folders.logPath)), [first.pid]);

    // Folders of its own: a program of its own.
    const apart = await freshHome();
    const other = await start({ folders: apart, env: noBus });
    assert.notEqual(other.pid, first.pid);
  });
});
