// Builds the import and export check page the way the program's page is built, into the folder
// named by CONVERT_PAGES_OUT.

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
    outDir: process.env.CONVERT_PAGES_OUT ?? 'dist-convert-pages',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    modulePreload: { polyfill: false },
    // The PDF reader is one large piece by nature; it is loaded only for a PDF import.
    chunkSizeWarningLimit: 4096,
    rolldownOptions: {
      input: { checks: fileURLToPath(new URL('./index.html', import.meta.url)) },
    },
  },
});
