// Letters the screenplay typeface lacks, in the real window: the read view draws them from the
// system's fallback faces the program serves under the page's font path, and the PDF export embeds
// subsets of the same faces, so every letter prints as itself, shaped where a script joins its
// letters, and wide letters keep their column; one letter no face has is named in the export's notice.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { programsStoppedAtEnd, waitFor } from './driver.mjs';
import { clickNamed, editorText, noticeWith, run, runFileMenu, saveScreenshot, startWithDialogs } from './writing.mjs';

const SCRIPT = `INT. КУХНЯ - НОЧЬ

Маша ставит чайник. Ελένη ανοίγει το παράθυρο.

MARA
שלום לכולם

はなこ
おかえりなさい。台所は寒い。

小明打开窗户，看见三个男人站在黑暗的街道上，雨一直下个不停。他慢慢地泡了一杯茶。

प्रिया खिड़की खोलती है। มาลีเปิดหน้าต่าง አልማዝ ሰላም ወዳጄ።

A clapper 🎬 and an eye 𓂀 on the table.
`;

const running = programsStoppedAtEnd();

test('letters the screenplay typeface lacks read and print as themselves', async () => {
  const program = await startWithDialogs(running);
  const { home } = program.folders;
  const script = path.join(home, 'Letters.fountain');
  await writeFile(script, SCRIPT);
  await program.answerDialogs(`accept ${script}`);
  await runFileMenu(program, 'Open…');
  await waitFor(async () => (await editorText(program)).includes('おかえりなさい'), { what: 'the script to open' });

  // The read view fetches the faces its letters need, and only those.
  await clickNamed(program, '.writer-pane__tab', 'Read');
  const loaded = await waitFor(
    () =>
      program.execute(`
        const faces = [...document.fonts].filter((face) => face.family.includes('Screenplay Fallback'));
        const done = faces.filter((face) => face.status === 'loaded').map((face) => face.family.replace(/["']/g, ''));
        const wanted = ['Japanese', 'Chinese', 'Sans', 'Devanagari', 'Thai', 'Ethiopic', 'Symbols'];
        return wanted.every((name) => done.includes('Screenplay Fallback ' + name)) ? [...new Set(done)].sort() : false;`),
    { what: 'the fallback faces of the read view' },
  );
  assert.deepEqual(
    loaded,
    ['Chinese', 'Devanagari', 'Ethiopic', 'Japanese', 'Mono', 'Sans', 'Symbols', 'Thai'].map((name) => `Screenplay Fallback ${name}`),
  );
  assert.equal(await program.execute(`return document.querySelector('.writer-read__body').lang`), 'ja');
  await saveScreenshot(program, 'print-letters-read-view');
  // A name off the fixed list is not served, whatever it names.
  const refused = await program.executeAsync(
    `const done = arguments[arguments.length - 1];
     Promise.all(['/fonts/fallback/..%2F..%2Fetc%2Fpasswd', '/fonts/fallback/DejaVuSans.ttf'].map((url) => fetch(url).then((r) => r.status)))
       .then(done, (error) => done([String(error)]));`,
  );
  assert.ok(refused.every((status) => status === 404), `refused with ${refused}`);

  await program.answerDialogs(`accept ${path.join(home, 'letters')}`);
  await runFileMenu(program, 'Export', 'PDF');
  const notice = await noticeWith(program, 'Exported letters.pdf.');
  assert.match(notice, /no typeface to print it and shows as an empty box: 𓂀 \(U\+13080\)/);
  const pdf = path.join(home, 'letters.pdf');
  const { stdout: fonts } = await run('pdffonts', [pdf]);
  for (const face of ['CourierPrime-Regular', 'DejaVuSansMono', 'DejaVuSans', 'IPAGothic', 'Lohit-Devanagari', 'Loma', 'AbyssinicaSIL-Regular', 'Symbola']) {
    // Subsets carry their tag; a face embedded whole does not.
    const tag = face === 'AbyssinicaSIL-Regular' ? '' : '[A-Z]{6}\\+';
    const subset = face === 'AbyssinicaSIL-Regular' ? 'no' : 'yes';
    assert.match(fonts, new RegExp(`${tag}${face}\\s+CID TrueType\\s+Identity-H\\s+yes\\s+${subset}\\s+yes`), `${face} in ${fonts}`);
  }
  const { stdout: printed } = await run('pdftotext', ['-enc', 'UTF-8', pdf, '-']);
  for (const wanted of ['INT. КУХНЯ - НОЧЬ', 'Маша ставит чайник. Ελένη ανοίγει το παράθυρο.', 'おかえりなさい。台所は寒い。', 'A clapper 🎬 and an eye 𓂀 on the table.']) {
    assert.ok(printed.includes(wanted), `${wanted} in ${printed}`);
  }
  // Chinese letters take two cells each, so the action wraps inside its column.
  const { stdout: boxes } = await run('pdftotext', ['-bbox', pdf, '-']);
  const right = Math.max(...[...boxes.matchAll(/xMax="([\d.]+)"/g)].map((word) => Number(word[1])));
  assert.ok(right <= 540.5, `text reaches ${right} pt, past the right edge of the action column at 540`);
  assert.ok(printed.includes('小明打开窗户'), printed);
});
