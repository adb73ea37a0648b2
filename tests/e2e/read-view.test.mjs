// The read view in the real window: a script opened from disk is shown as printed pages in the
// screenplay typeface, and a click on a line takes the writer back to it in the editor.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { KEY, Program, freshHome, programsStoppedAtEnd, waitFor } from './driver.mjs';
import { readSheetsOnceDrawn, saveScreenshot, startWithDialogs, waitForTitle } from './writing.mjs';

const running = programsStoppedAtEnd();

/** A title page and enough scenes for two body pages. */
function longScript() {
  const lines = ['Title: The Night Shift', 'Credit: Written by', 'Author: Ada Quill', ''];
  for (let scene = 1; scene <= 6; scene++) {
    lines.push(`INT. WARD ${scene} - NIGHT`, '');
    lines.push(`The lights hum over bed ${scene}. A monitor ticks, steady and slow, while rain runs down the tall windows.`, '');
    lines.push('NURSE HALE', '(quietly)', `Bed ${scene} is asleep at last. Keep the corridor dark until the doctor comes.`, '');
    lines.push('ORDERLY', 'Understood.', '');
  }
  lines.push('CUT TO:', '', 'EXT. CAR PARK - DAWN', '', 'The last car leaves.', '');
  return lines.join('\n');
}

test('Read shows the opened script as pages and a click goes back to the line in the editor', async () => {
  const folders = await freshHome();
  const script = path.join(folders.home, 'Night Shift.fountain');
  const answers = path.join(folders.home, 'dialog-answers');
  await writeFile(script, longScript());
  await writeFile(answers, `accept ${script}\n`);
  const program = await Program.start({ folders, env: { QW_TEST_DIALOG_ANSWERS: answers } });
  running.add(program);
  try {
    await program.pressKeys([KEY.control, 'o']);
    await waitForTitle(program, 'Night Shift \u2014 Quorvallen Writer');

    const readTab = await program.find('.writer-pane__tab:nth-child(2)');
    assert.equal(await program.text(readTab), 'Read');
    await program.click(readTab);
    const sheets = await waitFor(
      () =>
        program.execute(`
          if (document.querySelector('.writer-pane')?.dataset.mode !== 'preview') return false;
          // The sheets are placed before their lines are drawn; the view is busy until then.
          if (document.querySelector('.writer-read')?.getAttribute('aria-busy') !== 'false') return false;
          const sheets = [...document.querySelectorAll('.writer-read__sheet')];
          return sheets.length > 0 && sheets.map((sheet) => {
            const box = sheet.getBoundingClientRect();
            return {
              label: sheet.getAttribute('aria-label'), width: box.width, height: box.height,
              runs: [...sheet.querySelectorAll('.writer-read__run')].map((run) => ({
                text: run.textContent, kind: run.dataset.kind,
              })),
            };
          });`),
      { what: 'the pages of the read view' },
    );
    assert.deepEqual(sheets.map((sheet) => sheet.label), ['Title page', 'Page 1', 'Page 2']);
    for (const sheet of sheets) {
      assert.ok(Math.abs(sheet.height / sheet.width - 792 / 612) < 0.01, `a US Letter sheet: ${JSON.stringify(sheet)}`);
    }
    const texts = (sheet) => sheet.runs.map((run) => run.text);
    assert.ok(texts(sheets[0]).includes('The Night Shift'), JSON.stringify(sheets[0]));
    assert.ok(texts(sheets[0]).includes('Ada Quill'), JSON.stringify(sheets[0]));
    assert.equal(texts(sheets[1])[0], 'INT. WARD 1 - NIGHT');
    assert.deepEqual(sheets[2].runs.filter((run) => run.kind === 'page_number').map((run) => run.text), ['2.']);
    assert.ok(texts(sheets[2]).includes('The last car leaves.'), JSON.stringify(sheets[2]));

    // Every face the sheets use is the screenplay typeface, loaded.
    const faces = await program.executeAsync(`
      const done = arguments[0];
      document.fonts.ready.then(() => {
        const runs = [...document.querySelectorAll('.writer-read__run')];
        const used = new Set(runs.map((run) => {
          const style = getComputedStyle(run);
          return style.fontFamily + '|' + style.fontWeight + '|' + style.fontStyle;
        }));
        const loaded = [...document.fonts].filter((face) => face.status === 'loaded')
          .map((face) => face.family.replaceAll('"', '') + '|' + face.weight + '|' + face.style);
        done({ used: [...used], loaded });
      });`);
    assert.ok(faces.used.length > 0);
    for (const face of faces.used) {
      const [family, weight, style] = face.split('|');
      assert.match(family, /^"?Courier Prime"?,/);
      assert.ok(faces.loaded.includes(`Courier Prime|${weight}|${style}`), `${face} is loaded: ${faces.loaded}`);
    }

    // A page's text lines keep the printed page's columns: a cue sits right of its speech.
    const columns = await program.execute(`
      const runs = [...document.querySelectorAll('.writer-read__sheet')[1].querySelectorAll('.writer-read__run')];
      const left = (text) => runs.find((run) => run.textContent === text).getBoundingClientRect().left;
      const sheet = document.querySelectorAll('.writer-read__sheet')[1].getBoundingClientRect();
      return { sheet: sheet.left, heading: left('INT. WARD 1 - NIGHT'), cue: left('NURSE HALE'),
               parenthetical: left('(quietly)'), width: sheet.width };`);
    assert.ok(columns.sheet < columns.heading && columns.heading < columns.parenthetical, JSON.stringify(columns));
    assert.ok(columns.parenthetical < columns.cue, JSON.stringify(columns));

    await saveScreenshot(program, 'read-view');
    await program.execute(`document.querySelectorAll('.writer-read__sheet')[2].scrollIntoView(); return true`);
    await saveScreenshot(program, 'read-view-page-2');

    // A click on a speech line opens the editor at that line.
    const orderly = '.writer-read__sheet:nth-of-type(2) .writer-read__run[data-line="12"]';
    // Sheets off screen are not laid out: bring the line back into view before clicking it.
    await waitFor(
      () =>
        program.execute(`
          const run = document.querySelector('${orderly}');
          run.scrollIntoView({ block: 'center' });
          const box = run.getBoundingClientRect();
          return box.height > 0 && box.top >= 0 && box.bottom <= innerHeight;`),
      { what: 'the clicked line in view' },
    );
    await program.click(await program.find(orderly));
    const editor = await waitFor(
      () =>
        program.execute(`
          const figures = document.querySelector('.writer-status__figures').textContent;
          if (document.querySelector('.writer-pane')?.dataset.mode !== 'write' || !/Line 13\\//.test(figures)) return false;
          const anchor = getSelection().anchorNode;
          const line = (anchor instanceof Element ? anchor : anchor?.parentElement)?.closest('.cm-line');
          return { focused: document.activeElement === document.querySelector('.cm-content'), line: line?.textContent };`),
      { what: 'the editor at the clicked line' },
    );
    assert.deepEqual(editor, { focused: true, line: 'ORDERLY' });
  } finally {
    running.delete(program);
    await program.stop();
  }
});

/** Sixty scenes of about a quarter of a page each: over ten pages. */
function manyScenes() {
  const scenes = [];
  for (let n = 1; n <= 60; n++) {
    scenes.push(
      `INT. ROOM ${n} - NIGHT`,
      '',
      `Rain on the window of room ${n}. The radio plays low while the kettle starts to sing on the stove.`,
      '',
      'MARA',
      `Room ${n} is quiet tonight. Too quiet, if you ask me, and nobody ever does.`,
      '',
      'BEN',
      'Then I will.',
      '',
    );
  }
  return scenes.join('\n');
}

test('a scene chosen from the list while reading a long script is drawn with its heading at the top', async () => {
  const folders = await freshHome();
  const script = path.join(folders.home, 'Rooms.fountain');
  const answers = path.join(folders.home, 'dialog-answers');
  await writeFile(script, manyScenes());
  await writeFile(answers, `accept ${script}\n`);
  const program = await Program.start({ folders, env: { QW_TEST_DIALOG_ANSWERS: answers } });
  running.add(program);
  try {
    await program.pressKeys([KEY.control, 'o']);
    await waitForTitle(program, 'Rooms \u2014 Quorvallen Writer');
    await waitFor(() => program.execute(`return document.querySelectorAll('nav[aria-label=Scenes] .writer-scenes__scene').length === 60`), {
      what: 'the scene list',
    });
    await program.click(await program.find('.writer-pane__tab:nth-child(2)'));
    await waitFor(() => program.execute(`return document.querySelectorAll('.writer-read__sheet').length > 10`), {
      what: 'the pages of the read view',
    });

    // Where a heading stands in the read view, and whether its sheet and the first one are drawn.
    const place = (n) =>
      program.execute(
        `const heading = [...document.querySelectorAll('.writer-read__run')].find((run) => run.textContent === arguments[0]);
         const body = document.querySelector('.writer-read__body').getBoundingClientRect();
         const first = document.querySelector('.writer-read__sheet');
         return {
           top: heading ? Math.round(heading.getBoundingClientRect().top - body.top) : null,
           height: body.height,
           runsOnItsSheet: heading ? heading.closest('.writer-read__sheet').querySelectorAll('.writer-read__run').length : 0,
           firstSheetRuns: first.querySelectorAll('.writer-read__run').length,
         };`,
        [`INT. ROOM ${n} - NIGHT`],
      );
    const atTop = (where) => where.top !== null && where.top >= 0 && where.top <= 0.15 * where.height && where.runsOnItsSheet > 3;

    for (const n of [55, 3, 30]) {
      await program.click(await program.find(`nav[aria-label=Scenes] .writer-scenes__row:nth-child(${n}) .writer-scenes__scene`));
      const where = await waitFor(async () => {
        const found = await place(n);
        return atTop(found) && found;
      }, { what: `scene ${n}'s heading at the top of the read view, its page drawn` });
      // The first page is far from scene 55 and so not drawn there; it is drawn again near scene 3.
      if (n === 55) assert.equal(where.firstSheetRuns, 0, JSON.stringify(where));
      if (n === 3) assert.ok(where.firstSheetRuns > 0, JSON.stringify(where));
    }
    await saveScreenshot(program, 'read-view-scene-30');

    // Scrolling draws the pages that come into view.
    await program.execute(`document.querySelector('.writer-read__body').scrollTop = 0; return true`);
    await waitFor(() => program.execute(`return document.querySelector('.writer-read__sheet').querySelectorAll('.writer-read__run').length > 0`), {
      what: 'the first page drawn again after scrolling to the top',
    });
  } finally {
    running.delete(program);
    await program.stop();
  }
});

test('a speech closing with a two-space line is shown in Read with its blank line', async () => {
  const folders = await freshHome();
  const script = path.join(folders.home, 'Kettle.fountain');
  // ANN's speech ends in a line of two spaces before the blank line; BEN's is the plain form.
  const text = 'INT. KITCHEN - NIGHT\n\nANN\nHidden no more.\n  \n\nThe kettle boils.\n\nBEN\nPlain speech.\n\nThe door shuts.\n';
  await writeFile(script, text);
  const program = await startWithDialogs(running, folders);
  await program.answerDialogs(`accept ${script}`);
  try {
    await program.pressKeys([KEY.control, 'o']);
    await waitForTitle(program, 'Kettle \u2014 Quorvallen Writer');
    await program.click(await program.find('.writer-pane__tab:nth-child(2)'));
    const sheets = await readSheetsOnceDrawn(program, 'The door shuts.');
    const tops = Object.fromEntries(sheets.flatMap((sheet) => sheet.runs).map(([text, , top]) => [text, top]));
    for (const line of ['INT. KITCHEN - NIGHT', 'ANN', 'Hidden no more.', 'The kettle boils.', 'BEN', 'Plain speech.']) {
      assert.ok(line in tops, `${line} is shown: ${JSON.stringify(tops)}`);
    }
    // The two-space line is a blank line of the speech: one line more before the action than after BEN's.
    const step = tops['The door shuts.'] - tops['Plain speech.'];
    assert.ok(step > 0, JSON.stringify(tops));
    assert.ok(Math.abs(tops['The kettle boils.'] - tops['Hidden no more.'] - 1.5 * step) < 1, JSON.stringify(tops));
  } finally {
    running.delete(program);
    await program.stop();
  }
});
