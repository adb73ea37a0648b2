// Letters the screenplay typeface lacks, in the real window: the read view draws them from the
// system's fallback faces the program serves under the page's font path, and the PDF export embeds
// subsets of the same faces, so every letter prints as itself, shaped where a script joins its
// letters, and wide letters keep their column; one letter no face has is named in the export's notice.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { programsStoppedAtEnd, waitFor } from './driver.mjs';
import { clickNamed, editorText, noticeWith, run, runFileMenu, saveScreenshot, screenshotFolder, startWithDialogs } from './writing.mjs';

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

const WRITTEN_ITS_OWN_WAY = `INT. מטבח - לילה

שרה פותחת את הדלת ורואה שיש שלושה מכתבים על השולחן, ואחד מהם מ-John Smith משנת 1999.

שרה
(בשקט)
שלום לכולם, אני Mara והגעתי מ-London לפני 3 ימים.

はなこ
あなたが来るまでずっと待っていたの。それから「どうしたの」と聞いたら（小さな声で）答えた。

มาลีเปิดหน้าต่างแล้วมองออกไปข้างนอกเห็นผู้ชายสามคนยืนอยู่กลางสายฝนบนถนนที่มืดมิดเธอค่อยๆชงชาอย่างเงียบๆ
`;
const THAI = WRITTEN_ITS_OWN_WAY.trim().split('\n').at(-1);
const CLOSING_FIRST = /^[、。，）」？！]/;
const OPENING_LAST = /[「（]$/;

test('right-to-left paragraphs end at their column\'s right edge, and East Asian and Thai lines break where their writers break them', async () => {
  const program = await startWithDialogs(running);
  const { home } = program.folders;
  const script = path.join(home, 'Directions.fountain');
  await writeFile(script, WRITTEN_ITS_OWN_WAY);
  await program.answerDialogs(`accept ${script}`);
  await runFileMenu(program, 'Open…');
  await waitFor(async () => (await editorText(program)).includes('どうしたの'), { what: 'the script to open' });

  await clickNamed(program, '.writer-pane__tab', 'Read');
  const read = await waitFor(
    () =>
      program.execute(`
        const sheet = document.querySelector('.writer-read__sheet');
        const runs = [...document.querySelectorAll('.writer-read__run')];
        if (!sheet || runs.length < 10 || document.fonts.status !== 'loaded') return false;
        const box = sheet.getBoundingClientRect();
        const points = (x) => Math.round(((x - box.left) / box.width) * 612 * 10) / 10;
        return {
          segmenter: typeof Intl.Segmenter,
          runs: runs.map((run) => {
            const { left, right } = run.getBoundingClientRect();
            return { text: run.textContent, direction: getComputedStyle(run).direction, left: points(left), right: points(right) };
          }),
        };`),
    { what: 'the read view to draw its page' },
  );
  await saveScreenshot(program, 'print-letters-directions-read-view');
  assert.equal(read.segmenter, 'function', 'the engine breaks words');
  const runOf = (start) => read.runs.find((run) => run.text.startsWith(start));
  // Action, parenthetical and speech lines end at their column's right edge and read right to left,
  // a line that opens with a Latin name too; the cue and the heading stay where they stood.
  for (const [start, edge] of [['שרה פותחת', 540], ['מ-John', 540], ['(בשקט)', 367.2], ['שלום לכולם', 432], ['מ-London', 432]]) {
    const run = runOf(start);
    assert.ok(run, `${start} in ${JSON.stringify(read.runs)}`);
    assert.equal(run.direction, 'rtl', start);
    assert.ok(Math.abs(run.right - edge) < 1, `${start} ends at ${run.right}, not ${edge}`);
  }
  const cue = read.runs.find((run) => run.text === 'שרה');
  assert.ok(Math.abs(cue.left - 266.4) < 1, `the cue starts at ${cue.left}`);
  assert.ok(Math.abs(runOf('INT.').left - 108) < 1);
  const speech = read.runs.filter((run) => /[ぁ-ん]/.test(run.text) && run.text !== 'はなこ').map((run) => run.text);
  assert.ok(speech.length > 1, JSON.stringify(speech));
  for (const line of speech) assert.ok(!CLOSING_FIRST.test(line) && !OPENING_LAST.test(line), line);
  // Each Thai line ends between two of the words Node's own breaker finds.
  const thai = read.runs.filter((run) => /[\u0e00-\u0e7f]/.test(run.text)).map((run) => run.text);
  assert.equal(thai.join(''), THAI);
  assert.ok(thai.length > 1, JSON.stringify(thai));
  const wordEnds = new Set([...new Intl.Segmenter('th', { granularity: 'word' }).segment(THAI)].map((word) => word.index + word.segment.length));
  let at = 0;
  for (const line of thai) assert.ok(wordEnds.has((at += line.length)), `${line} ends inside a word`);

  await program.answerDialogs(`accept ${path.join(home, 'directions')}`);
  await runFileMenu(program, 'Export', 'PDF');
  await noticeWith(program, 'Exported directions.pdf.');
  const pdf = path.join(home, 'directions.pdf');
  await run('pdftoppm', ['-png', '-r', '100', '-f', '1', '-l', '1', '-singlefile', pdf, path.join(screenshotFolder(), 'print-letters-directions-pdf')]);
  const { stdout: boxes } = await run('pdftotext', ['-bbox', pdf, '-']);
  const words = [...boxes.matchAll(/yMin="([\d.]+)" xMax="([\d.]+)"[^>]*>([^<]*)</g)].map((word) => ({ y: Math.round(Number(word[1]) / 12), right: Number(word[2]), text: word[3] }));
  const lineEnd = (text) => Math.max(...words.filter((word) => word.y === words.find((w) => w.text === text).y).map((word) => word.right));
  // The text tool reads a right-to-left word as drawn, left to right.
  assert.ok(Math.abs(lineEnd('הרש') - 540) < 0.5, `the action ends at ${lineEnd('הרש')}`);
  assert.ok(Math.abs(lineEnd('John') - 540) < 0.5, `its second line ends at ${lineEnd('John')}`);
  assert.ok(Math.abs(lineEnd('םולש') - 432) < 0.5, `the speech ends at ${lineEnd('םולש')}`);
  const { stdout: printed } = await run('pdftotext', ['-enc', 'UTF-8', pdf, '-']);
  const printedSpeech = printed.split('\n').filter((line) => /[ぁ-ん]/.test(line) && line.trim() !== 'はなこ');
  assert.deepEqual(printedSpeech.map((line) => line.trim()), speech);
});

