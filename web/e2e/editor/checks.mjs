// The screenplay editor in a real engine: typeface, layout styles, typing a short scene, and the
// spelling check reaching "ready" with its worker and WebAssembly under the program's policy.
// Usage: node e2e/editor/checks.mjs [screenshot folder]

import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, check, failOutside, finish } from '../shared/checks.mjs';
import { HANG_MS, buildPages, launchChromium, openWatchedPage, removeFolder, servePages } from '../shared/pages.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const SCREENSHOTS = process.argv[2] ?? null;

async function openHarness(context, origin, problems) {
  const page = await openWatchedPage(context, problems);
  await page.goto(`${origin}/e2e/editor/index.html`);
  await page.waitForFunction(() => window.editorHarness !== undefined && document.querySelector('.cm-editor') !== null);
  return page;
}

const SCENE = [
  'INT. KITCHEN - NIGHT',
  '',
  'Rain against the window.',
  '',
  'MARA',
  '(quietly)',
  'I made the helo cake.',
  '',
  'CUT TO:',
].join('\n');

async function fontSizeAt(page, width) {
  await page.setViewportSize({ width, height: 700 });
  return page.evaluate(
    () =>
      new Promise((resolve) =>
        requestAnimationFrame(() => resolve(parseFloat(getComputedStyle(document.querySelector('.cm-scroller')).fontSize))),
      ),
  );
}

/** Left padding of the cue line as a share of the content column. */
async function cueIndentShare(page, width) {
  await page.setViewportSize({ width, height: 700 });
  return page.evaluate(
    () =>
      new Promise((resolve) =>
        requestAnimationFrame(() => {
          const cue = document.querySelector('.cm-line.cm-character');
          const content = document.querySelector('.cm-content');
          const contentWidth = content.clientWidth - parseFloat(getComputedStyle(content).paddingLeft) * 2;
          resolve(parseFloat(getComputedStyle(cue).paddingLeft) / contentWidth);
        }),
      ),
  );
}

async function main() {
  const folder = await buildPages(path.join(here, 'vite.config.ts'), 'editor-pages');
  const server = await servePages(folder);
  const chromium = await launchChromium();
  try {
    const problems = [];
    const page = await openHarness(chromium.context, server.origin, problems);
    await page.evaluate((text) => window.editorHarness.setText(text), SCENE);

    await check('Courier Prime is loaded and used by the editor', async () => {
      const state = await page.evaluate(async () => {
        await document.fonts.ready;
        await document.fonts.load('16px "Courier Prime"');
        await document.fonts.load('bold 16px "Courier Prime"');
        const faces = [...document.fonts].filter((face) => face.family.replace(/"/g, '') === 'Courier Prime');
        return {
          loaded: faces.filter((face) => face.status === 'loaded').length,
          family: getComputedStyle(document.querySelector('.cm-content')).fontFamily,
        };
      });
      assert(state.loaded >= 2, `only ${state.loaded} Courier Prime faces loaded`);
      assert(state.family.startsWith('"Courier Prime"'), `editor font is ${state.family}`);
    });

    await check('fit width keeps the type between .95rem and 2rem', async () => {
      await page.evaluate(() => window.editorHarness.setProps({ fitWidth: true }));
      const narrow = await fontSizeAt(page, 420);
      const wide = await fontSizeAt(page, 2400);
      const middle = await fontSizeAt(page, 900);
      assert(Math.abs(narrow - 15.2) < 0.05, `narrow window: ${narrow}px, expected 15.2px`);
      assert(Math.abs(wide - 32) < 0.05, `wide window: ${wide}px, expected 32px`);
      assert(middle > 15.2 && middle < 32, `middle window: ${middle}px`);
      await page.evaluate(() => window.editorHarness.setProps({ fitWidth: false }));
      const plain = await fontSizeAt(page, 2400);
      assert(Math.abs(plain - 15.2) < 0.05, `fit width off: ${plain}px`);
    });

    await check('the cue indent halves in a narrow editor', async () => {
      const wide = await cueIndentShare(page, 1280);
      const narrow = await cueIndentShare(page, 480);
      assert(Math.abs(wide - 0.36667) < 0.01, `wide cue indent ${wide.toFixed(4)} of the column`);
      assert(Math.abs(narrow - wide / 2) < 0.01, `narrow cue indent ${narrow.toFixed(4)}, wide ${wide.toFixed(4)}`);
      await page.setViewportSize({ width: 1280, height: 860 });
    });

    await check('typing a short scene with Tab and Enter', async () => {
      await page.evaluate(() => window.editorHarness.setText(''));
      await page.click('.cm-content');
      const suggestion = (label) =>
        page.waitForFunction(
          (wanted) =>
            [...document.querySelectorAll('.cm-tooltip-autocomplete li[aria-selected] .cm-completionLabel')].some(
              (element) => element.textContent === wanted,
            ),
          label,
        ).catch(async () => {
          const text = await page.evaluate(() => window.editorHarness.text());
          throw new Error(`no suggestion ${label} after ${JSON.stringify(text)}`);
        }).then(() => page.waitForTimeout(120)); // a list just opened ignores Enter for a moment
      await page.keyboard.type('IN');
      await suggestion('INT.');
      await page.keyboard.press('Enter');
      await page.keyboard.type('KITCHEN - NI');
      await suggestion('NIGHT');
      await page.keyboard.press('Enter');
      await page.keyboard.press('Enter');
      await page.keyboard.type('Rain against the window.');
      await page.keyboard.press('Enter');
      await page.keyboard.press('Tab');
      await page.waitForSelector('.cm-cue-placeholder');
      await page.keyboard.type('mara');
      await page.keyboard.press('Enter');
      await page.keyboard.type('It stopped.');
      const text = await page.evaluate(() => window.editorHarness.text());
      const expected = 'INT. KITCHEN - NIGHT\n\nRain against the window.\n\nMARA\nIt stopped.';
      assert(text === expected, `typed ${JSON.stringify(text)}`);
      const kinds = await page.evaluate(() =>
        [...document.querySelectorAll('.cm-line')].map((line) => line.className.replace(/\bcm-line\b|\bcm-activeLine\b/g, '').trim()),
      );
      assert(
        JSON.stringify(kinds) === JSON.stringify(['cm-scene-heading', 'cm-empty', 'cm-action', 'cm-empty', 'cm-character', 'cm-dialogue']),
        `line classes ${JSON.stringify(kinds)}`,
      );
      if (SCREENSHOTS) await page.screenshot({ path: `${SCREENSHOTS}/editor-typed-scene.png` });
    });

    await check('the spelling check reaches "ready" and marks a misspelt word', async () => {
      await page.evaluate((text) => window.editorHarness.setText(text), SCENE);
      await page.evaluate(() => window.editorHarness.setProps({ proofreadingEnabled: true, theme: 'paper' }));
      await page.waitForFunction(
        () => window.editorHarness.statuses.some((status) => status.state === 'ready' || status.state === 'error'),
        null,
        { timeout: 2 * HANG_MS }, // the dictionary's download and start on top of the page's
      );
      const statuses = await page.evaluate(() => window.editorHarness.statuses.map((status) => status.state));
      assert(statuses[0] === 'downloading', `first status ${statuses[0]}`);
      assert(statuses.includes('ready'), `statuses ${statuses.join(', ')}`);
      const marked = await page.evaluate(() =>
        [...document.querySelectorAll('.cm-lintRange.writer-proofreading-spelling')].map((mark) => mark.textContent),
      );
      assert(marked.includes('helo'), `marked ${JSON.stringify(marked)}`);
      assert(!marked.includes('MARA'), 'the cue was checked');
      const gutterDots = await page.locator('.cm-gutter-lint .cm-lint-marker').count();
      assert(gutterDots >= 1, 'no mark in the spelling gutter');
      await page.hover('.cm-lintRange.writer-proofreading-spelling');
      await page.waitForSelector('.cm-tooltip-lint .writer-proofreading-apply');
      if (SCREENSHOTS) await page.screenshot({ path: `${SCREENSHOTS}/editor-spelling.png` });
    });

    await check('no script error and nothing blocked by the security policy', async () => {
      assert(problems.length === 0, problems.join(' | '));
    });
  } finally {
    await chromium.close();
    await server.close();
    await removeFolder(folder);
  }
}

try {
  await main();
} catch (error) {
  failOutside('setting up', error);
}
finish('browser-editor');
