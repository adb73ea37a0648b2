// The read view and the PDF export in a real engine, built and served as the program serves its
// page (its own files, its security policy): sheets in the screenplay typeface, runs at their page
// positions, click to jump, highlight colours, opening at a line, and a PDF made with the served
// faces that a standard reader opens.
// Usage: node e2e/pages/checks.mjs [screenshot folder]

import { execFileSync } from 'node:child_process';
import { mkdir, mkdtemp, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, check, finish } from '../shared/checks.mjs';
import { buildPages, launchChromium, openWatchedPage, removeFolder, servePages } from '../shared/pages.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const SCREENSHOTS = process.argv[2] ?? null;
/** Geometry of the runs with the given texts, relative to their sheet, in sheet widths. */
function runGeometry(page, texts) {
  return page.evaluate((wanted) => {
    const runs = Array.from(document.querySelectorAll('.writer-read__run'));
    return wanted.map((text) => {
      const run = runs.find((candidate) => candidate.textContent === text);
      if (!run) return null;
      const sheet = run.closest('.writer-read__sheet').getBoundingClientRect();
      const box = run.getBoundingClientRect();
      return {
        left: (box.left - sheet.left) / sheet.width,
        width: box.width / sheet.width,
        top: (box.top - sheet.top) / sheet.height,
        background: getComputedStyle(run).backgroundColor,
        line: run.dataset.line,
      };
    });
  }, texts);
}

const out = await buildPages(path.join(here, 'vite.config.ts'), 'read-pages');
const server = await servePages(out);
const browser = await launchChromium();
const problems = [];
const work = await mkdtemp(path.join(tmpdir(), 'read-checks-'));
try {
  const page = await openWatchedPage(browser.context, problems);
  await page.goto(`${server.origin}/e2e/pages/index.html`);
  await page.waitForFunction(() => window.readHarness !== undefined && document.querySelector('.writer-read__sheet'));

  await check('every page is a sheet, in the screenplay typeface from the fixed font paths', async () => {
    const found = await page.evaluate(async () => {
      await document.fonts.ready;
      const faces = await Promise.all(
        ['12px', 'bold 12px', 'italic 12px', 'italic bold 12px'].map(
          async (font) => (await document.fonts.load(`${font} "Courier Prime"`)).length,
        ),
      );
      return {
        sheets: document.querySelectorAll('.writer-read__sheet').length,
        expected: window.readHarness.pageCount,
        labels: Array.from(document.querySelectorAll('.writer-read__sheet'))
          .slice(0, 3)
          .map((sheet) => sheet.getAttribute('aria-label')),
        faces,
        family: getComputedStyle(document.querySelector('.writer-read__sheet')).fontFamily,
      };
    });
    assert(found.sheets === found.expected && found.sheets > 3, `${found.sheets} sheets for ${found.expected} pages`);
    assert(found.labels.join('|') === 'Title page|Page 1|Page 2', `labels ${found.labels}`);
    assert(found.faces.every((count) => count === 1), `faces loaded: ${found.faces}`);
    assert(found.family.startsWith('"Courier Prime"'), `family ${found.family}`);
  });

  await check('runs stand at their page positions, 7.2 points a character', async () => {
    const [first, heading, cue, pageNumber] = await runGeometry(page, ['FADE IN:', 'INT. KITCHEN - DAY', 'MARA', '2.']);
    const near = (value, expected, tolerance) => Math.abs(value - expected) <= tolerance;
    assert(near(heading.left, 108 / 612, 0.002), `heading left ${heading.left}`);
    assert(near(heading.width, (18 * 7.2) / 612, 0.004), `heading width ${heading.width}`);
    assert(near(cue.left, 266.4 / 612, 0.002), `cue left ${cue.left}`);
    assert(near(pageNumber.left + pageNumber.width, 540 / 612, 0.004), `page number ends at ${pageNumber.left + pageNumber.width}`);
    // The first body line's baseline is 84 points below the top edge, 0.8 em under the run's top.
    assert(near(first.top, (84 - 0.8 * 12) / 792, 0.002), `first line top ${first.top}`);
  });

  await check('a click on a line jumps to it; a click ending a selection does not', async () => {
    const action = page.locator('.writer-read__run', { hasText: /^MARA \(30s, restless\)/ }).first();
    await action.click();
    const [line] = await page.evaluate(() => window.readHarness.selectedLines.slice(-1));
    assert(line === Number(await action.getAttribute('data-line')), `jumped to ${line}`);
    const before = await page.evaluate(() => window.readHarness.selectedLines.length);
    const box = await action.boundingBox();
    await page.mouse.move(box.x + 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 2, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    const after = await page.evaluate(() => ({
      count: window.readHarness.selectedLines.length,
      selected: window.getSelection().toString(),
    }));
    assert(after.selected.length > 0, 'nothing was selected');
    assert(after.count === before, 'a selection jumped');
    await page.evaluate(() => window.getSelection().removeAllRanges());
  });

  await check('chosen parts are highlighted in the colours of their order', async () => {
    await page.evaluate(() => window.readHarness.set({ highlightParts: ['MARA', 'BEN'] }));
    const [mara, ben, action] = await runGeometry(page, ['MARA', 'BEN', 'Not tonight.']);
    assert(mara.background === 'rgb(253, 230, 138)', `MARA ${mara.background}`);
    assert(ben.background === 'rgb(176, 240, 168)', `BEN ${ben.background}`);
    assert(action.background === 'rgb(253, 230, 138)', `MARA's line ${action.background}`);
    await page.evaluate(() => window.readHarness.set({ highlightParts: ['BEN', 'MARA'] }));
    const [swapped] = await runGeometry(page, ['MARA']);
    assert(swapped.background === 'rgb(176, 240, 168)', `MARA second ${swapped.background}`);
  });

  await check('opening at a line brings its run into view', async () => {
    // Only sheets near the view are drawn: read the target's line there, then go back to the top.
    await page.evaluate(() => document.querySelector('.writer-read__sheet[aria-label="Page 6"]').scrollIntoView());
    await page.waitForFunction(() => document.querySelector('.writer-read__sheet[aria-label="Page 6"] .writer-read__run[data-line]'));
    const target = await page.evaluate(() => {
      const runs = Array.from(document.querySelectorAll('.writer-read__sheet[aria-label="Page 6"] .writer-read__run[data-line]'));
      document.querySelector('.writer-read__body').scrollTop = 0;
      return Number(runs[runs.length - 1].dataset.line);
    });
    await page.waitForFunction(() => !document.querySelector('.writer-read__sheet[aria-label="Page 6"] .writer-read__run'));
    await page.evaluate((line) => window.readHarness.set({ openAt: { line, key: 1 } }), target);
    const visible = await page.evaluate((line) => {
      const run = document.querySelector(`.writer-read__run[data-line="${line}"]`);
      const body = document.querySelector('.writer-read__body').getBoundingClientRect();
      const box = run.getBoundingClientRect();
      return box.top >= body.top && box.bottom <= body.bottom;
    }, target);
    assert(visible, `line ${target} is not in view`);
  });

  if (SCREENSHOTS) {
    await mkdir(SCREENSHOTS, { recursive: true });
    await page.evaluate(() => window.readHarness.set({ openAt: { line: 0, key: 2 }, highlightParts: ['MARA', 'BEN'] }));
    await page.screenshot({ path: path.join(SCREENSHOTS, 'read-view-dark.png') });
    await page.evaluate(() => window.readHarness.set({ theme: 'paper' }));
    await page.screenshot({ path: path.join(SCREENSHOTS, 'read-view-paper.png') });
  }

  await check('the PDF export, with the served faces, opens in a standard reader', async () => {
    const { base64, warning } = await page.evaluate(() => window.readHarness.exportPdf(['MARA', '@directions']));
    assert(warning === null, `warning ${warning}`);
    const file = path.join(work, 'export.pdf');
    await writeFile(file, Buffer.from(base64, 'base64'));
    const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
    const pages = Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]);
    const expected = await page.evaluate(() => window.readHarness.pageCount);
    assert(pages === expected, `${pages} PDF pages for ${expected} laid out`);
    assert(/^Title:\s+The Long Night - MARA, Stage directions$/m.test(info), `title in ${info}`);
    assert(/^Page size:\s+612 x 792 pts/m.test(info), `size in ${info}`);
    const text = execFileSync('pdftotext', ['-f', '2', '-l', '2', '-layout', file, '-'], { encoding: 'utf8' });
    assert(text.includes('INT. KITCHEN - DAY') && text.includes('MARA'), `page 2 reads ${text.slice(0, 200)}`);
    const fonts = execFileSync('pdffonts', [file], { encoding: 'utf8' });
    assert(/CourierPrime-Regular\S*\s+CID TrueType\s+Identity-H\s+yes/.test(fonts), `fonts ${fonts}`);
    if (SCREENSHOTS) await writeFile(path.join(SCREENSHOTS, 'export.pdf'), Buffer.from(base64, 'base64'));
  });

  await check('nothing failed to load, broke the policy or threw', async () => {
    assert(problems.length === 0, problems.join('; '));
  });
} finally {
  await browser.close();
  await server.close();
  await removeFolder(out);
  await removeFolder(work);
}

finish('read view');
