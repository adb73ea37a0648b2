// The screenplay editor on the largest script the program opens (the real scripts beside the
// checkout put end to end to just under 16 MiB), against a plain editor of the same library, in
// headless Chromium on the page's own clock: the block of opening, the longest task in the seconds
// after it (the screenplay editor's first long task is its opening), and Enter and a key in the
// middle of the script. Usage: node bench/editor-largest.mjs [real-scripts folder]

import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildPages, launchChromium, removeFolder, servePages } from '../e2e/shared/pages.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const folder =
  process.argv[2] ?? ['../shared/real-scripts', '../../shared/real-scripts'].map((p) => path.resolve(root, p)).find(existsSync);
const names = readdirSync(folder).filter((name) => name.endsWith('.fountain')).sort();
const once = names.map((name) => readFileSync(path.join(folder, name), 'utf8').replace(/\r\n?/g, '\n').trimEnd()).join('\n\n');
const copies = Math.floor((16 * 1024 * 1024 - 64 * 1024) / (Buffer.byteLength(once) + 2));
const text = Array(copies).fill(once).join('\n\n') + '\n';

const editorPages = fileURLToPath(new URL('../e2e/editor/vite.config.ts', import.meta.url));
const pages = await buildPages(editorPages, 'editor-largest-pages');
const server = await servePages(pages);
const chromium = await launchChromium();
try {
  const page = await chromium.context.newPage();
  await page.goto(`${server.origin}/e2e/editor/largest.html`);
  await page.waitForFunction(() => typeof window.runLargestBenchmark === 'function');
  const { screenplay, plain } = await page.evaluate((script) => window.runLargestBenchmark(script), text);
  const sorted = (values) => [...values].sort((a, b) => a - b);
  const median = (values) => sorted(values)[Math.floor((values.length - 1) / 2)];
  const p95 = (values) => sorted(values)[Math.min(values.length - 1, Math.ceil(0.95 * values.length) - 1)];
  const row = (name, ours, yard) => `${name.padEnd(34)} ${ours.toFixed(1).padStart(8)} ms  plain ${yard.toFixed(1).padStart(8)} ms  ratio ${(ours / yard).toFixed(2)}`;
  console.log(`script: ${Buffer.byteLength(text)} bytes, ${text.split('\n').length} lines (${copies} copies of ${names.length} real scripts)`);
  console.log(row('opening, one block', screenplay.openMs, plain.openMs));
  console.log(`${'longest task after opening'.padEnd(34)} ${screenplay.longestTaskMs.toFixed(1).padStart(8)} ms  plain ${plain.longestTaskMs.toFixed(1).padStart(8)} ms`);
  console.log(row('Enter in the middle, median', median(screenplay.enterMs), median(plain.enterMs)));
  console.log(row('Enter in the middle, p95', p95(screenplay.enterMs), p95(plain.enterMs)));
  console.log(row('a key in the middle, median', median(screenplay.keyMs), median(plain.keyMs)));
  console.log(row('a key in the middle, p95', p95(screenplay.keyMs), p95(plain.keyMs)));
} finally {
  await chromium.close();
  await server.close();
  await removeFolder(pages);
}
