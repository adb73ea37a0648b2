// A browser check page built the way the program's page is built: from the page's own sources and
// fonts, every asset a file of its own and large binaries in parts, no source maps and no preload
// polyfill.

import { fileURLToPath } from 'node:url';
import { defineConfig, type UserConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { screenplayFontFiles } from '../../fonts/fontFiles.js';
import { binaryParts } from '../../binaryParts.plugin';

const webRoot = fileURLToPath(new URL('../..', import.meta.url));

export interface CheckPageOptions {
  /** Where a build run by hand goes; the checks build into a fresh folder of their own. */
  outDir: string;
  /** The pages' HTML files by entry name, as absolute paths. */
  inputs: Record<string, string>;
  chunkSizeWarningLimit?: number;
}

export function checkPageConfig({ outDir, inputs, chunkSizeWarningLimit }: CheckPageOptions): UserConfig {
  return defineConfig({
    root: webRoot,
    plugins: [react(), screenplayFontFiles(), binaryParts()],
    base: '/',
    logLevel: 'warn',
    build: {
      outDir,
      emptyOutDir: true,
      assetsInlineLimit: 0,
      sourcemap: false,
      modulePreload: { polyfill: false },
      ...(chunkSizeWarningLimit === undefined ? {} : { chunkSizeWarningLimit }),
      rolldownOptions: { input: inputs },
    },
  });
}
