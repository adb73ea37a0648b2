// Keystroke-to-update time of the screenplay editor against a plain editor on a 300-page script,
// in headless Chromium, on the page's own clock: the editor's own work and the browser's layout of
// it, not what the writer sees. The program's window is timed from the key sent to the pixels
// changed by tests/e2e/bench/speed.mjs (figure a). Usage: node bench/editor-typing.mjs [rounds]

import { fileURLToPath } from 'node:url';
import { buildPages, launchChromium, removeFolder, servePages } from '../e2e/shared/pages.mjs';

const editorPages = fileURLToPath(new URL('../e2e/editor/vite.config.ts', import.meta.url));
const rounds = Number(process.argv[2] ?? 5);
const folder = await buildPages(editorPages, 'editor-pages');
const server = await servePages(folder, { isolated: true });
const chromium = await launchChromium();
try {
  const page = await chromium.context.newPage();
  await page.goto(`${server.origin}/e2e/editor/bench.html`);
  await page.waitForFunction(() => typeof window.runTypingBenchmark === 'function');
  const result = await page.evaluate((count) => window.runTypingBenchmark(count), rounds);
  const row = (name, figures) =>
    `${name.padEnd(18)} median ${figures.medianMs.toFixed(3)} ms   p95 ${figures.p95Ms.toFixed(3)} ms   mean ${figures.meanMs.toFixed(3)} ms`;
  console.log(`script: ${result.pages} pages, ${result.characters} characters, ${result.lines} lines; ${rounds} rounds`);
  console.log(row('screenplay editor', result.screenplay));
  console.log(row('plain editor', result.plain));
  console.log(`ratio (median): ${result.ratio.toFixed(2)}   ratio (mean): ${(result.screenplay.meanMs / result.plain.meanMs).toFixed(2)}`);
  console.log(`clock: ${result.isolated ? 'fine (cross-origin isolated)' : 'coarse'}`);
} finally {
  await chromium.close();
  await server.close();
  await removeFolder(folder);
}
