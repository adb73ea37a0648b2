import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { screenplayFontFiles } from './fonts/fontFiles.js';

// The built page is embedded into the executable and served from its own scheme,
// so every asset must be addressed relative to the page's root, and no inline
// script may appear (the content security policy allows only hashed or external scripts).
export default defineConfig({
  plugins: [react(), screenplayFontFiles()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    benchmark: { include: ['bench/**/*.bench.ts'] },
    // Tests assert behaviour, not speed: a two-core or busy machine must not fail the slow ones
    // (PDF export, the 16 MiB import, whole-screen renders). The limits only bound a hang.
    testTimeout: 120_000,
    hookTimeout: 120_000,
    setupFiles: ['./vitest.setup.ts'],
  },
});
