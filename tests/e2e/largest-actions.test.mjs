// The largest script the program opens (just under the file commands' 16 MiB), read as pages in
// the real window: the switch to Read keeps the window drawing frames while the pages come, the
// whole script stands as pages (the sheets near the view as elements, the rest as gaps of their
// height), and a jump from the scene list to the last scene shows its heading and the script's end.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { descendants, freshHome, isAlive, setLastScript, waitFor } from './driver.mjs';
import { startWithDialogs } from './writing.mjs';

const running = new Set();
after(async () => {
  for (const program of running) {
    const helpers = program.pid ? await descendants(program.pid, 'WebKit') : [];
    await program.stop();
    for (const pid of helpers) if (isAlive(pid)) process.kill(pid, 'SIGKILL');
  }
});

const BYTES = 16 * 1024 * 1024 - 64 * 1024;

/** Numbered scenes of plain ASCII up to `bytes`, the last one followed by THE END. */
function scriptOfBytes(bytes) {
  const parts = ['Title: Pages Enough\n\n'];
  let length = parts[0].length;
  let scenes = 0;
  for (;;) {
    const n = scenes + 1;
    const part = `EXT. PIER ${n} - DAWN\n\nGulls wheel over the pier while the nets are hauled in, one after another, for scene ${n}.\n\nIDA\nWe sail when the tide turns, not a minute later.\n\n`;
    if (length + part.length + 16 > bytes) break;
    parts.push(part);
    length += part.length;
    scenes = n;
  }
  parts.push('> THE END <\n');
  return { text: parts.join(''), scenes };
}

const inPage = (program, check, what) => waitFor(() => program.execute(`return Boolean(${check})`), { intervalMs: 250, what });

test('the 16 MiB script reads as pages: frames keep coming, every page stands, the last scene and the end show', async () => {
  const { text, scenes } = scriptOfBytes(BYTES);
  const folders = await freshHome();
  await setLastScript(folders, text, 'Pages Enough.fountain');
  const program = await startWithDialogs(running, folders);

  await inPage(program, `document.querySelector('.writer-pane .cm-content')?.cmTile.root.view.state.doc.length === ${text.length}`, 'the script in the editor');
  await inPage(program, `document.querySelector('nav[aria-label=Scenes] .writer-scenes__row')?.getAttribute('aria-setsize') === '${scenes}'`, 'the scene list');
  const pages = await waitFor(
    () => program.execute(`return Number(/Page \\d+\\/(\\d+)/.exec(document.querySelector('.writer-status__figures')?.textContent ?? '')?.[1] ?? 0)`),
    { what: 'the page count in the status bar' },
  );
  assert.ok(pages > 10000, `${pages} pages`);

  // Frames drawn while the read view says it is busy: the pages come without holding the window.
  await program.execute(`
    const seen = (window.__qwRead = { framesWhileBusy: 0, stop: false });
    const frame = () => {
      if (document.querySelector('.writer-read[aria-busy=true]')) seen.framesWhileBusy++;
      if (!seen.stop) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    [...document.querySelectorAll('.writer-pane__tab')].find((tab) => tab.textContent.trim() === 'Read').click();
    return true;`);
  await inPage(program, `document.querySelector('.writer-read[aria-busy=false] .writer-read__run')`, 'the read view');
  const framesWhileBusy = await program.execute(`window.__qwRead.stop = true; return window.__qwRead.framesWhileBusy`);
  assert.ok(framesWhileBusy > 0, 'no frame was drawn while the read view was busy');

  // Every page stands, most as gaps: sheets as elements and the sheets the gaps stand for add up.
  const [elements, inGaps, first] = await program.execute(`
    const body = document.querySelector('.writer-read__body');
    const sheets = body.querySelectorAll(':scope > .writer-read__sheet');
    const gaps = [...body.querySelectorAll(':scope > .writer-read__gap')].map((gap) => Number(gap.style.getPropertyValue('--sheets')));
    return [sheets.length, gaps.reduce((sum, n) => sum + n, 0), sheets[0].querySelector('.writer-read__run')?.textContent ?? ''];`);
  assert.equal(elements + inGaps, pages + 1, `${elements} sheets and ${inGaps} in gaps for a title page and ${pages} pages`);
  assert.ok(elements < 500, `${elements} sheets are elements`);
  assert.equal(first, 'Pages Enough');

  // The last scene from the scene list: its heading at the top of the view, the end below it.
  await program.execute(`const rail = document.querySelector('nav[aria-label=Scenes]'); rail.scrollTop = rail.scrollHeight; return true;`);
  await inPage(program, `document.querySelector('nav[aria-label=Scenes] li[data-index="${scenes - 1}"]')`, 'the last scene in the list');
  await program.execute(`document.querySelector('nav[aria-label=Scenes] li[data-index="${scenes - 1}"] .writer-scenes__scene').click(); return true;`);
  const heading = `EXT. PIER ${scenes} - DAWN`;
  await inPage(
    program,
    `(() => {
      const body = document.querySelector('.writer-read__body');
      const run = [...body.querySelectorAll('.writer-read__run')].find((r) => r.textContent === ${JSON.stringify(heading)});
      if (!run) return false;
      const top = run.getBoundingClientRect().top - body.getBoundingClientRect().top;
      return top >= 0 && top < body.clientHeight / 2;
    })()`,
    'the last scene at the top of the read view',
  );
  const end = await program.execute(`return [...document.querySelectorAll('.writer-read__run')].some((r) => r.textContent === 'THE END')`);
  assert.ok(end, 'THE END is drawn below the last scene');
});
