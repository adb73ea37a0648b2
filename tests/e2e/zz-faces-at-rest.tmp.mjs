// Ad hoc: which faces the page fetches with the real scripts open, in the editor and in Read.
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { programsStoppedAtEnd, waitFor } from './driver.mjs';
import { clickNamed, editorText, runFileMenu, startWithDialogs } from './writing.mjs';
import { realScriptOfBytes } from './bench/realScripts.mjs';

const running = programsStoppedAtEnd();
const FACES = `return { loaded: [...new Set([...document.fonts].filter((f) => f.status !== 'unloaded').map((f) => f.family.replace(/["']/g, '') + ':' + f.status))].sort(),
  fetched: performance.getEntriesByType('resource').map((e) => e.name).filter((n) => n.includes('/fonts/')).map((n) => n.replace(/^.*\\/fonts\\//, '')) };`;
test('faces fetched at rest', async () => {
  const program = await startWithDialogs(running);
  const script = path.join(program.folders.home, 'Real.fountain');
  await writeFile(script, realScriptOfBytes(320_000));
  await program.answerDialogs(`accept ${script}`);
  await runFileMenu(program, 'Open…');
  await waitFor(async () => (await editorText(program)).length > 1000, { what: 'open' });
  await new Promise((r) => setTimeout(r, 4000));
  console.log('editor', JSON.stringify(await program.execute(FACES)));
  await clickNamed(program, '.writer-pane__tabs button', 'Read');
  await new Promise((r) => setTimeout(r, 6000));
  console.log('read', JSON.stringify(await program.execute(FACES)));
});
