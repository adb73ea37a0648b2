// Builds the editor's check and benchmark pages the way the program's page is built, into the
// folder named by EDITOR_PAGES_OUT.

import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { screenplayFontFiles } from '../../fonts/fontFiles.js';

const webRoot = fileURLToPath(new URL('../..', import.meta.url));

export default defineConfig({
  root: webRoot,
  plugins: [react(), screenplayFontFiles()],
  base: '/',
  logLevel: 'warn',
  build: {
    outDir: process.env.EDITOR_PAGES_OUT ?? 'dist-editor-pages',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      input: {
        checks: fileURLToPath(new URL('./index.html', import.meta.url)),
        bench: fileURLToPath(new URL('./bench.html', import.meta.url)),
      },
    },
  },
});
