#!/usr/bin/env node
// Runs the agreement measure (agreementFigures.ts) under the page's own build tool, without a build.
// Usage, from web/: node tools/agreement-figures.mjs <folder of .fountain scripts> [--seed 7] [--scripts 1000] [--lines 30] [--context 2]
import { fileURLToPath } from 'node:url';
import { createServer, createServerModuleRunner } from 'vite';

const root = fileURLToPath(new URL('..', import.meta.url));
const server = await createServer({
  root,
  configFile: false,
  logLevel: 'warn',
  appType: 'custom',
  server: { middlewareMode: true, hmr: false, ws: false },
});
const runner = createServerModuleRunner(server.environments.ssr, { hmr: false });
try {
  const tool = await runner.import('/tools/agreementFigures.ts');
  await tool.main(process.argv.slice(2));
} finally {
  await runner.close();
  await server.close();
}
