// Builds the read view's check page the way the program's page is built, into the folder
// named by READ_PAGES_OUT.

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
    outDir: process.env.READ_PAGES_OUT ?? 'dist-read-pages',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    modulePreload: { polyfill: false },
    // The check page bundles the PDF writer and its fonts library in one piece on purpose.
    chunkSizeWarningLimit: 4096,
    rolldownOptions: {
      input: { checks: fileURLToPath(new URL('./index.html', import.meta.url)) },
    },
  },
});
