// Builds the browser check and benchmark pages and serves them the way the program does: from
// its own files, with the program's content security policy; launches headless Chromium and opens
// pages in it that report whatever goes wrong.

import { createServer } from 'node:http';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../../..');

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.ttf': 'font/ttf',
  '.txt': 'text/plain; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

async function contentSecurityPolicy() {
  const config = JSON.parse(await readFile(path.join(repoRoot, 'config/app.json'), 'utf8'));
  return config.security.csp.map(([directive, value]) => `${directive} ${value}`).join('; ');
}

/** Builds the pages of the Vite config `configFile` into a fresh folder named after `name`; answers the folder. */
export async function buildPages(configFile, name) {
  const out = await mkdtemp(path.join(tmpdir(), `${name}-`));
  await build({ configFile, logLevel: 'warn', build: { outDir: out } });
  return out;
}

/**
 * Serves a folder on a free local port with the program's policy on every answer. `isolated` adds
 * cross-origin isolation, which gives the page a finer clock for timing.
 */
export async function servePages(folder, { isolated = false } = {}) {
  const policy = await contentSecurityPolicy();
  const server = createServer(async (request, response) => {
    const url = new URL(request.url ?? '/', 'http://localhost');
    const file = path.normalize(path.join(folder, decodeURIComponent(url.pathname)));
    if (!file.startsWith(folder)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        'Content-Type': MIME[path.extname(file)] ?? 'application/octet-stream',
        'Content-Security-Policy': policy,
        ...(isolated
          ? { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' }
          : {}),
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

/**
 * How long a wait in a check may take before it is called a hang. Waits end as soon as what they
 * wait for holds; this is long because a busy machine may take many times as long as an idle one.
 */
export const HANG_MS = 120_000;

/** Headless Chromium with a fresh profile; answers its browser context. */
export async function launchChromium() {
  const userDataDir = await mkdtemp(path.join(tmpdir(), 'editor-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1280, height: 860 },
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  context.setDefaultTimeout(HANG_MS);
  context.setDefaultNavigationTimeout(HANG_MS);
  return {
    context,
    close: async () => {
      await context.close();
      await rm(userDataDir, { recursive: true, force: true });
    },
  };
}

/**
 * Opens a page in `context` that adds to `problems` every script error, every failed load with its
 * address, and everything the security policy blocked.
 */
export async function openWatchedPage(context, problems) {
  const page = await context.newPage();
  page.on('console', (message) => {
    // A failed load shows up again, with its address, in the response handler below.
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) {
      problems.push(`console: ${message.text()}`);
    }
  });
  page.on('response', (response) => {
    const url = new URL(response.url());
    if (response.status() >= 400 && url.pathname !== '/favicon.ico') problems.push(`HTTP ${response.status()} ${url.pathname}`);
  });
  page.on('pageerror', (error) => problems.push(`page: ${error.message}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`csp: blocked ${event.blockedURI} (${event.violatedDirective})`);
    });
  });
  return page;
}

export async function removeFolder(folder) {
  await rm(folder, { recursive: true, force: true });
}
