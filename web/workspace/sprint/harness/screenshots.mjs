// Takes pictures of the timer in headless Chromium: every style idle, running at each heat and
// paused, every finale, both talent scenes and the reduced-motion card.
// Run from web/: node workspace/sprint/harness/screenshots.mjs [output folder]
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createServer } from 'vite';
import { chromium } from 'playwright-core';

const out = resolve(process.argv[2] ?? join(tmpdir(), 'sprint-shots'));
mkdirSync(out, { recursive: true });

const server = await createServer({ root: process.cwd(), logLevel: 'error', server: { port: 0, host: '127.0.0.1' } });
await server.listen();
const base = server.resolvedUrls.local[0];
const profile = mkdtempSync(join(tmpdir(), 'sprint-chromium-'));
// A persistent context is how a fresh profile folder is handed to the browser.
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  args: [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
  ],
  viewport: { width: 900, height: 420 },
  deviceScaleFactor: 2,
});

let failures = 0;

async function open(styles, reducedMotion = 'no-preference') {
  const page = await browser.newPage();
  await page.emulateMedia({ reducedMotion });
  page.on('pageerror', (error) => {
    failures += 1;
    console.error('page error:', error.message);
  });
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') console.error('console:', message.text());
  });
  await page.goto(`${base}workspace/sprint/harness/index.html?styles=${styles}`);
  await page.waitForSelector('.sprint-timer');
  return page;
}

const skip = (page, ms) => page.evaluate((by) => window.sprintHarness.skip(by), ms);
const shot = (page, name) => page.screenshot({ path: join(out, `${name}.png`) });

/** The whole page, then each timer on its own, larger. */
async function shotEach(page, name) {
  await shot(page, name);
  for (const row of await page.locator('[data-harness-style]').all()) {
    const style = await row.getAttribute('data-harness-style');
    await row.locator('.sprint-timer').screenshot({ path: join(out, `${name}-${style}.png`), scale: 'device' });
  }
}

async function finishSprint(page) {
  await page.getByRole('button', { name: 'Start sprint' }).click();
  await skip(page, 15 * 60_000);
  await page.waitForSelector('.sprint-timer--done');
}

try {
  const page = await open('classic,fuse,popcorn,talent');
  await shotEach(page, '01-idle');
  for (const button of await page.getByRole('button', { name: 'Start sprint' }).all()) await button.click();
  await page.waitForTimeout(500);
  await shot(page, '02-just-started');
  await skip(page, 9 * 60_000);
  await page.waitForTimeout(1300);
  await shotEach(page, '03-running-calm');
  await skip(page, 5 * 60_000);
  await page.waitForTimeout(1300);
  await shotEach(page, '04-running-hot');
  await skip(page, 45_000);
  await page.waitForTimeout(600);
  await shotEach(page, '05-running-critical');
  for (const button of await page.getByRole('button', { name: 'Pause sprint' }).all()) await button.click();
  await page.waitForTimeout(600);
  await shotEach(page, '06-paused');
  await page.close();

  for (const style of ['classic', 'fuse', 'popcorn']) {
    const one = await open(style);
    await finishSprint(one);
    await one.waitForTimeout(300);
    await shot(one, `07-${style}-finale`);
    await one.close();
  }

  const talent = await open('talent');
  for (const round of [1, 2]) {
    await finishSprint(talent);
    await talent.waitForTimeout(2_200);
    await shot(talent, `08-talent-${round}-title`);
    await talent.waitForSelector('.sprint-talent-card[data-stage="scene"]');
    await talent.waitForTimeout(2_300);
    await shot(talent, `09-talent-${round}-scene`);
    await talent.waitForSelector('.sprint-talent-card[data-stage="wrap"]');
    await talent.waitForTimeout(600);
    await shot(talent, `10-talent-${round}-wrap`);
    await talent.waitForSelector('.sprint-timer[data-phase="idle"]', { timeout: 5_000 });
  }
  await talent.close();

  const still = await open('talent', 'reduce');
  await finishSprint(still);
  await still.waitForSelector('.sprint-talent-card[data-stage="still"]');
  await shot(still, '11-talent-reduced-motion');
  await still.close();
  console.log(`screenshots written to ${out}`);
} finally {
  await browser.close();
  await server.close();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failures === 0 ? 0 : 1);
