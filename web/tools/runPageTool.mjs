// Runs one of the page's TypeScript tools under the page's own build tool, without a build.
import { fileURLToPath } from 'node:url';
import { createServer, createServerModuleRunner } from 'vite';

/** Imports `modulePath` (from web/, e.g. '/tools/importFigures.ts') and calls its `main` with the arguments. */
export async function runPageTool(modulePath, args) {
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
    const tool = await runner.import(modulePath);
    await tool.main(args);
  } finally {
    await runner.close();
    await server.close();
  }
}
