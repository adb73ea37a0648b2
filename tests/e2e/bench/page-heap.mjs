// What the page keeps over a session of use: the program's page, built as the program builds it,
// run in headless Chromium with a stand-in for the native half, driven through the rounds of
// speed.mjs's session (typing in the middle of the script, Read, Cast, Locations, Write, a PDF
// export every third round), with the page's heap counted after chosen rounds.
//   node tests/e2e/bench/page-heap.mjs [--rounds 30] [--at 1,10,20,30] [--snapshots DIR] [--spelling] [--typing-only]
// Round 0 is the page just opened, before any use. With --typing-only a round is the typing alone
// (as figure c's typed-into memory), without the modes and the export.
// After each chosen round (with the heap collected first) it prints the heap in use, the DOM's
// nodes and listeners, and the constructors that grew most since the first reading, by count and
// by size. With --snapshots it also writes each heap snapshot there; heap-snapshot.mjs reads them
// (what grew between two, and what keeps an object alive).
// This engine's own editing undo list keeps each typed-into text node of the editor, and through
// the editor's marks on its nodes the lines around it as they were; with spelling on, the DOM's
// node count climbs by that. The program's engine lets such a node's script objects go (checked
// in the window: a typed line's objects are collected once it leaves the document), so that climb
// is this engine's, not the program's.

import { mkdir, mkdtemp, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';
import { pathToFileURL } from 'node:url';
import { launchChromium, openWatchedPage, removeFolder, servePages } from '../../../web/e2e/shared/pages.mjs';

const here = import.meta.dirname;
const root = path.resolve(here, '../../..');
// The page's own build tool, from the page's packages.
const { build, createServer } = await import(pathToFileURL(path.join(root, 'web/node_modules/vite/dist/node/index.js')).href);
const { values: options } = parseArgs({
  options: {
    rounds: { type: 'string', default: '30' },
    at: { type: 'string', default: '1,10,20,30' },
    snapshots: { type: 'string' },
    spelling: { type: 'boolean', default: false },
    'typing-only': { type: 'boolean', default: false },
    keys: { type: 'string', default: '20' },
    top: { type: 'string', default: '25' },
  },
});
const ROUNDS = Number(options.rounds);
const AT = new Set(options.at.split(',').map(Number));
const TYPED = 'and then she said that it would rain tomorrow '.repeat(4).slice(0, Number(options.keys));

/** The generated long script, loaded from the page's own source through Vite. */
async function longScriptText() {
  const server = await createServer({ root: path.join(root, 'web'), logLevel: 'silent', server: { middlewareMode: true } });
  try {
    const module = await server.ssrLoadModule('/screenplay/testing/longScript.ts');
    return module.longScript();
  } finally {
    await server.close();
  }
}

/**
 * The native half as far as this session needs it: the last script is the long one, saves and
 * copies succeed, an export is saved under its name, and anything else answers null. Every
 * command asked is counted in `window.__standInCalls`.
 */
function standIn(script) {
  window.__QUORVALLEN_DESKTOP__ = true;
  const calls = (window.__standInCalls = {});
  const realFetch = window.fetch.bind(window);
  let uploads = 0;
  const answers = {
    read_recovery: () => null,
    reopen_last_script: () => ({ kind: 'opened', path: '/stand-in/The Long Night.fountain', name: 'The Long Night.fountain', contents: script, modifiedMs: 1 }),
    recent_files: () => [],
    file_modified: () => 1,
    save_file: () => ({ kind: 'saved', path: '/stand-in/The Long Night.fountain', name: 'The Long Night.fountain', modifiedMs: 1 }),
    save_export: (_body, headers) => decodeURIComponent(headers['x-export-name'] ?? 'export'),
    text_upload_begin: () => ++uploads,
  };
  window.fetch = async (input, init = {}) => {
    const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    if (!url.startsWith('ipc://localhost/')) return realFetch(input, init);
    const command = decodeURIComponent(url.slice('ipc://localhost/'.length));
    calls[command] = (calls[command] ?? 0) + 1;
    const headers = Object.fromEntries(new Headers(init.headers ?? {}).entries());
    const value = answers[command]?.(init.body, headers) ?? null;
    return new Response(JSON.stringify(value), { status: 200, headers: { 'Content-Type': 'application/json' } });
  };
}

async function clickByText(page, selector, text) {
  await page.waitForFunction(
    ([selector, text]) => {
      const found = [...document.querySelectorAll(selector)].find(
        (e) =>
          e.textContent.trim() === text ||
          e.getAttribute('aria-label') === text ||
          e.querySelector('.writer-menu__label')?.textContent === text,
      );
      if (!found) return false;
      found.click();
      return true;
    },
    [selector, text],
  );
}

/** Puts the cursor on a line in the middle of the script, as the session does, and types there. */
async function typeMidScript(page) {
  const box = await page.evaluate(() => {
    const view = document.querySelector('.writer-pane .cm-content').cmTile.root.view;
    const line = view.state.doc.line(Math.floor(view.state.doc.lines / 2));
    view.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
    view.focus();
    return true;
  });
  if (!box) throw new Error('no editor');
  await sleep(500);
  for (const key of TYPED) {
    await page.keyboard.type(key);
    await sleep(120);
  }
}

async function exportPdf(page, round) {
  const before = await page.evaluate(() => window.__standInCalls.save_export ?? 0);
  await clickByText(page, '[role=menubar] [role=menuitem]', 'File');
  await clickByText(page, '[role=menu] [role=menuitem]', 'Export');
  await clickByText(page, '[role=menu] [role=menuitem]', 'PDF');
  await page.waitForFunction((before) => (window.__standInCalls.save_export ?? 0) > before, before, { timeout: 120000 });
  if (round === 1) await sleep(500);
}

/** Reads a heap snapshot into counts and self sizes by constructor name. */
function heapByConstructor(json) {
  const snapshot = JSON.parse(json);
  const meta = snapshot.snapshot.meta;
  const fields = meta.node_fields;
  const types = meta.node_types[0];
  const width = fields.length;
  const typeAt = fields.indexOf('type');
  const nameAt = fields.indexOf('name');
  const sizeAt = fields.indexOf('self_size');
  const { nodes, strings } = snapshot;
  const byName = new Map();
  for (let i = 0; i < nodes.length; i += width) {
    const type = types[nodes[i + typeAt]];
    let name = strings[nodes[i + nameAt]];
    if (type === 'string' || type === 'concatenated string' || type === 'sliced string') name = '(string)';
    else if (type === 'code') name = '(code)';
    else if (type === 'array') name = `(array) ${name}`;
    else if (type === 'hidden' || type === 'object shape') name = `(${type}) ${name}`;
    else if (type === 'closure') name = `(closure) ${name}`;
    else if (type === 'native') name = `(native) ${name}`;
    else if (type !== 'object') name = `(${type})`;
    if (name.length > 90) name = `${name.slice(0, 87)}...`;
    const entry = byName.get(name) ?? { count: 0, size: 0 };
    entry.count += 1;
    entry.size += nodes[i + sizeAt];
    byName.set(name, entry);
  }
  return byName;
}

async function takeSnapshot(cdp) {
  const chunks = [];
  const onChunk = ({ chunk }) => chunks.push(chunk);
  cdp.on('HeapProfiler.addHeapSnapshotChunk', onChunk);
  await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
  cdp.off('HeapProfiler.addHeapSnapshotChunk', onChunk);
  return chunks.join('');
}

const kb = (bytes) => `${(bytes / 1024).toFixed(0)} KB`;

function printGrowth(first, now, top) {
  const rows = [];
  for (const [name, entry] of now) {
    const before = first.get(name) ?? { count: 0, size: 0 };
    rows.push({ name, count: entry.count - before.count, size: entry.size - before.size, total: entry.size });
  }
  for (const [name, before] of first) if (!now.has(name)) rows.push({ name, count: -before.count, size: -before.size, total: 0 });
  rows.sort((a, b) => b.size - a.size);
  console.log('    grown most by size since the first reading (Δcount, Δsize, now):');
  for (const row of rows.slice(0, top)) console.log(`      ${String(row.count).padStart(7)} ${kb(row.size).padStart(9)} ${kb(row.total).padStart(9)}  ${row.name}`);
  const counted = rows.filter((row) => row.count > 0).sort((a, b) => b.count - a.count);
  console.log('    grown most by count:');
  for (const row of counted.slice(0, top)) console.log(`      ${String(row.count).padStart(7)} ${kb(row.size).padStart(9)}  ${row.name}`);
}

const script = await longScriptText();
// Built as the program's page is, but unminified, so the snapshots name the page's own classes.
const out = await mkdtemp(path.join(tmpdir(), 'page-heap-'));
await build({ mode: 'production', root: path.join(root, 'web'), configFile: path.join(root, 'web/vite.config.ts'), logLevel: 'error', build: { outDir: out, minify: false } });
const server = await servePages(out);
const browser = await launchChromium();
const problems = [];
try {
  const page = await openWatchedPage(browser.context, problems);
  await page.addInitScript(standIn, script);
  await page.goto(`${server.origin}/index.html`);
  await page.waitForFunction((length) => document.querySelector('.writer-pane .cm-content')?.cmTile?.root.view.state.doc.length === length, script.length, {
    timeout: 120000,
  });
  await page.waitForSelector('nav[aria-label=Scenes] .writer-scenes__scene');
  if (options.spelling) {
    await clickByText(page, '[role=menubar] [role=menuitem]', 'View');
    await clickByText(page, '[role=menu] [role=menuitemradio], [role=menu] [role=menuitem]', 'Check spelling');
    await page.waitForFunction(() => /misspelling/.test(document.querySelector('.writer-status__spelling')?.textContent ?? ''), null, { timeout: 120000 });
  }
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.enable');
  if (options.snapshots) await mkdir(options.snapshots, { recursive: true });
  let first = null;
  for (let round = 0; round <= ROUNDS; round++) {
    if (round > 0) {
      await typeMidScript(page);
      if (!options['typing-only']) {
        for (const mode of ['Read', 'Cast', 'Locations', 'Write']) {
          await clickByText(page, '.writer-pane__tab', mode);
          await sleep(700);
        }
        if (round % 3 === 1) await exportPdf(page, round);
      }
    }
    if (!AT.has(round)) continue;
    // Left alone a moment, as a writer pauses: parses and timers due after the last action run first.
    await sleep(3000);
    for (let i = 0; i < 3; i++) await cdp.send('HeapProfiler.collectGarbage');
    const { usedSize, totalSize } = await cdp.send('Runtime.getHeapUsage');
    const dom = await cdp.send('Memory.getDOMCounters');
    const json = await takeSnapshot(cdp);
    if (options.snapshots) await writeFile(path.join(options.snapshots, `round-${round}.heapsnapshot`), json);
    const now = heapByConstructor(json);
    console.log(
      `round ${round}: heap used ${kb(usedSize)} of ${kb(totalSize)}; DOM documents ${dom.documents}, nodes ${dom.nodes}, listeners ${dom.jsEventListeners}; ` +
        `commands ${JSON.stringify(await page.evaluate(() => window.__standInCalls))}`,
    );
    if (first) printGrowth(first, now, Number(options.top));
    else first = now;
  }
  if (problems.length > 0) console.log(`problems on the page:\n  ${problems.join('\n  ')}`);
} finally {
  await browser.close();
  await server.close();
  await removeFolder(out);
}
