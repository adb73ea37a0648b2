// The start with a last script: its first lines show before the editor has loaded, and keys typed
// at once, before the editor holds the script, end up in it, in the order they were typed.
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, test } from 'node:test';

import { Program, freshHome, waitFor } from './driver.mjs';

const running = new Set();
after(async () => {
  for (const program of running) await program.stop();
});

const ARROW_LEFT = '\uE012';
const ARROW_RIGHT = '\uE014';
const BACKSPACE = '\uE003';

/** A home whose last script is `text`. */
async function homeWithLastScript(text) {
  const folders = await freshHome();
  const script = path.join(folders.home, 'Held Keys.fountain');
  await mkdir(folders.dataPath, { recursive: true });
  await writeFile(script, text);
  await writeFile(path.join(folders.dataPath, 'recent-files.json'), JSON.stringify({ paths: [script] }));
  await writeFile(path.join(folders.dataPath, 'last-script.json'), JSON.stringify({ path: script }));
  return { folders, script };
}

test('keys typed while the first screen shows are typed into the script, in order, and saved', async (t) => {
  // Long enough that the editor takes a while to hold it after the first screen is up.
  const scene = 'INT. HOUSE - DAY\n\nRain on the windows, and a kettle that will not boil however long it is watched.\n\n';
  const text = scene.repeat(Math.ceil((4 * 1024 * 1024) / scene.length));
  const { folders, script } = await homeWithLastScript(text);
  const program = await Program.start({ folders, ready: `document.querySelector('[data-first-screen]') !== null` });
  running.add(program);

  // "Hex", Backspace, "d", Left, "l", Right, space: "Held " at the top of the script, where the
  // editor opens it, only if every key arrives, in order, and the editing keys do what they do.
  await program.typeKeys(['H', 'e', 'x', BACKSPACE, 'd', ARROW_LEFT, 'l', ARROW_RIGHT, ' ']);
  const heldAll = await program.execute(`return document.querySelector('[data-first-screen]') !== null`);
  t.diagnostic(heldAll ? 'every key came while the first screen was up' : 'the editor took over while the keys came');

  const saved = await waitFor(
    async () => {
      const now = await readFile(script, 'utf8');
      return now !== text && now;
    },
    { what: 'the typed keys to be saved' },
  );
  assert.equal(saved, `Held ${text}`);
  assert.equal(await program.execute(`return document.querySelector('[data-first-screen]')`), null);
});
