// The writing screen in the real window: a script opened from the File menu, the menus walked with
// the keys, the four modes, the Fountain help, and two reading parts highlighted in the read view and
// in an exported PDF. Screenshots of each step go to QW_SCREENSHOT_DIR (by default workspace-shots in
// the binary's build folder). Page scripts answer false or "" rather than null: the driver reads a null
// answer as the whole reply.
import assert from 'node:assert/strict';
import { mkdir, readFile, readdir, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { KEY, defaultBinary, freshHome, programsStoppedAtEnd, setLastScript, waitFor } from './driver.mjs';
import { TAB, clickNamed, editorText, run, startWithDialogs } from './writing.mjs';

const ARROW = { left: '\uE012', up: '\uE013', right: '\uE014', down: '\uE015' };
const SHOTS = process.env.QW_SCREENSHOT_DIR ?? path.resolve(path.dirname(defaultBinary()), '../../workspace-shots');

const SCRIPT = `Title: Table Read
Author: Ann Writer

INT. KITCHEN - NIGHT

MARA, a tired woman in her forties, stands at the sink.

MARA
Where were you?

JOHN
(quietly)
Out.

MARA
All night?

EXT. STREET - DAY

John walks away. The rain has stopped.

JOHN
I'll be back.
`;

const running = programsStoppedAtEnd();

async function shot(program, name) {
  await mkdir(SHOTS, { recursive: true });
  const png = Buffer.from(await program.screenshot(), 'base64');
  await writeFile(path.join(SHOTS, `${name}.png`), png);
}

const openMenuLabel = (program) =>
  program.execute(`return document.querySelector('[role=menubar] [role=menu]')?.getAttribute('aria-label') ?? ''`);
const focusedText = (program) => program.execute(`return document.activeElement?.textContent?.trim() ?? ''`);

/** Pixels of a PPM image within a few steps of an RGB colour. */
function countColour(ppm, [r, g, b], tolerance = 6) {
  const header = ppm.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  assert.ok(header, 'a binary PPM');
  let count = 0;
  for (let at = header[0].length; at + 2 < ppm.length; at += 3) {
    if (Math.abs(ppm[at] - r) <= tolerance && Math.abs(ppm[at + 1] - g) <= tolerance && Math.abs(ppm[at + 2] - b) <= tolerance) {
      count += 1;
    }
  }
  return count;
}

test('a writer opens a script, walks the menus and modes, reads the help and exports a highlighted table read', async () => {
  const program = await startWithDialogs(running);
  const { home } = program.folders;
  const scriptPath = path.join(home, 'Table Read.fountain');
  await writeFile(scriptPath, SCRIPT);

  await waitFor(() => program.execute(`return !!document.querySelector('.writer-pane .cm-content')`), {
    what: 'the writing screen',
  });

  // Open the script through the in-window File menu and the native dialog.
  await program.answerDialogs(`accept ${scriptPath}`);
  await clickNamed(program, '[role=menubar] > * > [role=menuitem]', 'File');
  await clickNamed(program, '[role=menu] [role=menuitem]', 'Open…');
  await waitFor(async () => (await program.execute(`return document.querySelector('h1')?.textContent`)) === 'Table Read', {
    what: 'the opened script in the header',
  });
  assert.equal(await program.execute(`return document.querySelector('.writer-header__stage').textContent`), 'On this computer');
  assert.match(await editorText(program), /INT\. KITCHEN - NIGHT/);
  // The window is wide enough for the scene list to open at start; it fills once the script is parsed.
  const sceneList = await waitFor(
    () =>
      program.execute(`const headings = [...document.querySelectorAll('nav[aria-label=Scenes] .writer-scenes__heading')];
        return headings.length > 0 && headings.map((e) => e.textContent);`),
    { what: 'the scene list' },
  );
  assert.deepEqual(sceneList, ['INT. KITCHEN - NIGHT', 'EXT. STREET - DAY']);
  // A scene's text goes to the clipboard from its copy button.
  await clickNamed(program, '.writer-scenes__copy', 'Copy scene 2: EXT. STREET - DAY');
  await waitFor(() => program.execute(`return !!document.querySelector('.writer-scenes__copy[aria-label="Copied scene 2"]')`), {
    what: 'the copied mark on scene 2',
  });
  await shot(program, '1-write');

  // Walk the menus with the keys: Down opens with the first row focused, Right and Left wrap, Escape returns.
  await clickNamed(program, '[role=menubar] > * > [role=menuitem]', 'File');
  await clickNamed(program, '[role=menubar] > * > [role=menuitem]', 'File');
  assert.equal(await openMenuLabel(program), '');
  await program.pressKeys([ARROW.down]);
  assert.equal(await openMenuLabel(program), 'File');
  assert.match(await focusedText(program), /^.?New/);
  for (const expected of ['Edit', 'View', 'Help', 'File']) {
    await program.pressKeys([ARROW.right]);
    assert.equal(await openMenuLabel(program), expected);
  }
  await program.pressKeys([ARROW.left]);
  assert.equal(await openMenuLabel(program), 'Help');
  await program.pressKeys([ARROW.left]);
  assert.equal(await openMenuLabel(program), 'View');
  await program.pressKeys([ARROW.up]);
  assert.match(await focusedText(program), /^Editor theme/);
  await program.pressKeys([KEY.enter]);
  await program.pressKeys([ARROW.down]);
  assert.match(await focusedText(program), /^Light|Daylight/);
  await shot(program, '2-view-menu');
  await program.pressKeys([KEY.escape]);
  assert.equal(await openMenuLabel(program), '');
  assert.equal(await focusedText(program), 'View');

  // The four modes; typing while reading never reaches the hidden editor.
  const modes = [
    ['Read', 'preview', '.writer-read__sheet'],
    ['Cast', 'cast', '#cast-MARA'],
    ['Locations', 'locations', '.writer-pane__locations-layer .writer-card'],
    ['Write', 'write', '.writer-pane__editor-layer .cm-editor'],
  ];
  for (const [label, mode, probe] of modes) {
    await clickNamed(program, '.writer-pane__tabs button', label);
    await waitFor(() => program.execute(`return document.querySelector('.writer-pane').dataset.mode === arguments[0] && !!document.querySelector(arguments[1])`, [mode, probe]), {
      what: `${label} mode`,
    });
    await shot(program, `3-mode-${mode}`);
    if (mode === 'locations') {
      // The sheet lists each place with its scenes, and is not busy once drawn.
      const sheet = await program.execute(`const layer = document.querySelector('.writer-pane__locations-layer');
        return [layer.querySelector('.writer-sheet').getAttribute('aria-busy'), !!layer.querySelector('[role=status]'),
          [...layer.querySelectorAll('.writer-card')].map((card) => [card.querySelector('.writer-card__name').textContent,
            [...card.querySelectorAll('.writer-location__scene')].map((row) => row.getAttribute('aria-label'))])];`);
      assert.deepEqual(sheet, ['false', false, [
        ['KITCHEN', ['Go to scene 1: INT. KITCHEN - NIGHT']],
        ['STREET', ['Go to scene 2: EXT. STREET - DAY']],
      ]]);
    }
  }
  // Tabbing through the Read screen never lands in the hidden editor, so typing there changes nothing.
  const before = await editorText(program);
  await clickNamed(program, '.writer-pane__tabs button', 'Read');
  for (let press = 0; press < 25; press += 1) {
    await program.pressKeys(['\uE004']);
    assert.equal(
      await program.execute(`return !!document.activeElement?.closest('.writer-pane__editor-layer')`),
      false,
      `focus in the hidden editor after ${press + 1} Tab presses`,
    );
  }
  await program.pressKeys(['x', 'y']);
  await clickNamed(program, '.writer-pane__tabs button', 'Write');
  assert.equal(await editorText(program), before);

  // The Fountain help.
  await clickNamed(program, '[role=menubar] > * > [role=menuitem]', 'Help');
  await clickNamed(program, '[role=menu] [role=menuitem]', 'Fountain syntax reference…');
  await waitFor(() => program.execute(`return document.querySelector('[role=dialog] #writer-help-title')?.textContent`), {
    what: 'the help dialog',
  });
  assert.equal(await program.execute(`return document.querySelectorAll('.writer-help-card').length`), 10);
  await shot(program, '4-help');
  await program.pressKeys([KEY.escape]);
  assert.equal(await program.execute(`return !!document.querySelector('[role=dialog]')`), false);

  // Two reading parts: highlighted in the read view, named in the menu, and drawn into the PDF.
  await clickNamed(program, '.writer-pane__tabs button', 'Read');
  await clickNamed(program, '.writer-pane__read-bar button', 'Choose parts');
  await clickNamed(program, '.writer-parts-picker__label', 'MARA');
  await clickNamed(program, '.writer-parts-picker__label', 'JOHN');
  await waitFor(() => program.execute(`return document.querySelectorAll('[role=dialog] input[type=checkbox]:checked').length === 2`), {
    what: 'two parts ticked',
  });
  await shot(program, '5-parts-picker');
  await clickNamed(program, '[role=dialog] button', 'Close');
  assert.deepEqual(
    await program.execute(`return [...document.querySelectorAll('.writer-pane__read-chip')].map((chip) => chip.getAttribute('aria-label'))`),
    ['Stop highlighting MARA', 'Stop highlighting JOHN'],
  );
  const highlighted = await program.execute(`
    const runs = [...document.querySelectorAll('.writer-read__run[data-highlight-colour]')];
    return { one: runs.filter((r) => r.dataset.highlightColour === '1').map((r) => r.textContent),
             two: runs.filter((r) => r.dataset.highlightColour === '2').map((r) => r.textContent),
             background: runs[0] && getComputedStyle(runs[0]).backgroundColor };`);
  assert.ok(highlighted.one.includes('Where were you?'), JSON.stringify(highlighted));
  assert.ok(highlighted.two.includes('Out.'), JSON.stringify(highlighted));
  await shot(program, '6-read-highlighted');

  await clickNamed(program, '[role=menubar] > * > [role=menuitem]', 'File');
  await clickNamed(program, '[role=menu] [role=menuitem]', 'Export');
  assert.equal(
    await program.execute(`return [...document.querySelectorAll('[role=menu] [role=menuitem]')].some((e) => e.textContent.includes('PDF (MARA, JOHN highlighted)'))`),
    true,
  );
  await program.pressKeys([KEY.escape]);

  const exportBase = path.join(home, 'Highlighted read');
  await program.answerDialogs(`accept ${exportBase}`);
  await clickNamed(program, '.writer-pane__read-bar button', 'Download PDF');
  const notice = await waitFor(
    () => program.execute(`return [...document.querySelectorAll('[role=status]')].map((e) => e.textContent).find((t) => t.includes('Exported')) ?? false`),
    { what: 'the export notice' },
  );
  assert.match(notice, /Exported Highlighted read\.pdf\./);
  await shot(program, '7-exported');

  const pdf = `${exportBase}.pdf`;
  assert.ok((await stat(pdf)).size > 1000);
  const { stdout: text } = await run('pdftotext', ['-layout', pdf, '-']);
  assert.match(text, /INT\. KITCHEN - NIGHT/);
  assert.match(text, /Where were you\?/);
  const rendered = path.join(home, 'rendered');
  await mkdir(rendered);
  await run('pdftoppm', ['-r', '50', pdf, path.join(rendered, 'page')]);
  await run('pdftoppm', ['-png', '-r', '60', '-l', '2', pdf, path.join(SHOTS, '8-pdf')]);
  const pages = await Promise.all((await readdir(rendered)).map((name) => readFile(path.join(rendered, name))));
  // MARA's lines in the first colour, JOHN's in the second.
  const count = (colour) => pages.reduce((sum, page) => sum + countColour(page, colour), 0);
  assert.ok(count([255, 237, 115]) > 50, 'yellow highlights in the PDF');
  assert.ok(count([176, 240, 168]) > 50, 'green highlights in the PDF');

  await program.stop();
  running.delete(program);
});

test('the Locations sheet of a long script: rows drawn near the view, Tab walks on past them, and its last place shown and opened', async () => {
  // 3,000 scenes in two places, one after the other; scene n's heading stands on line 4(n - 1) + 1.
  const scenes = 3000;
  const lines = [];
  for (let n = 1; n <= scenes; n += 1) lines.push(n % 2 ? 'INT. KITCHEN - NIGHT' : 'EXT. STREET - DAY', '', `Beat ${n}.`, '');
  const folders = await freshHome();
  await setLastScript(folders, lines.join('\n'), 'Two Places.fountain');
  const program = await running.start({ folders });
  await waitFor(() => program.execute(`return document.querySelectorAll('nav[aria-label=Scenes] .writer-scenes__scene').length > 0`), {
    what: 'the script parsed',
  });
  await clickNamed(program, '.writer-pane__tabs button', 'Locations');
  const layer = `document.querySelector('.writer-pane__locations-layer')`;
  await waitFor(() => program.execute(`return ${layer}.querySelector('.writer-sheet[aria-busy=false] .writer-card')`), { what: 'the sheet drawn' });
  const sheet = await program.execute(`const layer = ${layer};
    return [layer.querySelector('.writer-sheet__summary').textContent, layer.querySelectorAll('.writer-card .writer-location__scene').length,
      layer.querySelector('.writer-card li[aria-posinset]').getAttribute('aria-setsize')];`);
  assert.equal(sheet[0], `2 locations · ${scenes} scenes`);
  assert.ok(sheet[1] > 0 && sheet[1] < 400, `scene rows drawn: ${sheet[1]}`);
  assert.equal(sheet[2], String(scenes / 2));

  // Tab from the first scene goes on row by row past the rows first drawn.
  const focused = `const row = document.activeElement.closest('li[aria-posinset]');
    return row ? [row.closest('.writer-card').querySelector('.writer-card__name').textContent, Number(row.getAttribute('aria-posinset'))] : document.activeElement.outerHTML.slice(0, 80);`;
  await program.execute(`${layer}.querySelector('.writer-location__scene[aria-label]').focus(); return true;`);
  const drawnFirst = await program.execute(`return ${layer}.querySelectorAll('.writer-card')[0].querySelectorAll('li[aria-posinset]').length`);
  for (let press = 0; press < drawnFirst + 5; press += 1) await program.pressKeys([TAB]);
  assert.deepEqual(await program.execute(focused), ['KITCHEN', drawnFirst + 6]);

  // Scrolled to the end, the last place's last scene is in view and opens at its heading.
  await program.execute(`const layer = ${layer}; layer.scrollTop = layer.scrollHeight; return true;`);
  const lastRow = `.writer-pane__locations-layer [aria-label="Go to scene ${scenes}: EXT. STREET - DAY"]`;
  await waitFor(() => program.execute(`const row = document.querySelector(arguments[0]); if (!row) return false;
    const box = row.getBoundingClientRect(); const view = ${layer}.getBoundingClientRect();
    return box.height > 0 && box.top >= view.top && box.bottom <= view.bottom;`, [lastRow]), { what: `scene ${scenes} in view` });
  await program.click(await program.find(lastRow));
  await waitFor(() => program.execute(`return document.querySelector('.writer-pane').dataset.mode === 'write'`), { what: 'Write mode' });
  const cursorLine = () => program.execute(`const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;
    return view.state.doc.lineAt(view.state.selection.main.head).number;`);
  await waitFor(async () => (await cursorLine()) === 4 * (scenes - 1) + 1, { what: `the cursor on scene ${scenes}'s heading` });
  await running.stop(program);
});
