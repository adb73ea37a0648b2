// Bundles the reparse benchmark's Node work (reparseTasks.ts) into one file, its packages included.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

export default defineConfig({
  root: fileURLToPath(new URL('..', import.meta.url)),
  logLevel: 'warn',
  build: {
    ssr: fileURLToPath(new URL('./reparseTasks.ts', import.meta.url)),
    emptyOutDir: true,
    rolldownOptions: { output: { entryFileNames: 'reparseTasks.mjs' } },
  },
  ssr: { noExternal: true },
});
