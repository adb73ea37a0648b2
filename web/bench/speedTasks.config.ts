// Bundles the speed benchmark's Node work (speedTasks.ts) into one file, its packages included.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

export default defineConfig({
  root: fileURLToPath(new URL('..', import.meta.url)),
  logLevel: 'warn',
  build: {
    ssr: fileURLToPath(new URL('./speedTasks.ts', import.meta.url)),
    emptyOutDir: true,
    rolldownOptions: { output: { entryFileNames: 'speedTasks.mjs' } },
  },
  ssr: { noExternal: true },
});
