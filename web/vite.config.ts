import { defineConfig } from 'vitest/config';
import type { HtmlTagDescriptor, Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { screenplayFontFiles } from './fonts/fontFiles.js';
import { binaryParts } from './binaryParts.plugin';

const WRITING_SCREEN = '/workspace/app/writingScreen.tsx';

// The entry loads the writing screen only after the first screen is painted; the page links the
// screen's styles itself, as the first screen wears them. Its chunk is not named: a module
// preloaded is compiled on the page's main thread as soon as it arrives, which held up the
// answers and the drawing the first screen waits for, and the chunk comes at once when asked.
function linkWritingScreenStyles(): Plugin {
  return {
    name: 'link-writing-screen-styles',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, context): HtmlTagDescriptor[] {
        const chunk = Object.values(context.bundle ?? {}).find(
          (output) => output.type === 'chunk' && output.facadeModuleId?.endsWith(WRITING_SCREEN),
        );
        if (!chunk || chunk.type !== 'chunk') throw new Error(`the page has no chunk for ${WRITING_SCREEN}`);
        const styles = [...(chunk.viteMetadata?.importedCss ?? [])];
        return [
          ...styles.map((file): HtmlTagDescriptor => ({
            tag: 'link',
            attrs: { rel: 'stylesheet', href: `/${file}`, crossorigin: true },
            injectTo: 'head',
          })),
        ];
      },
    },
  };
}

// The built page is embedded into the executable and served from its own scheme,
// so every asset must be addressed relative to the page's root, and no inline
// script may appear (the content security policy allows only hashed or external scripts).
export default defineConfig({
  plugins: [react(), screenplayFontFiles(), linkWritingScreenStyles(), binaryParts()],
  base: '/',
  // Scripts in ASCII, other characters escaped: the engine holds a script's text for the page's
  // life at one byte a character only while every character fits in one.
  worker: { rolldownOptions: { output: { charset: 'ascii' } } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    modulePreload: { polyfill: false },
    rolldownOptions: { output: { charset: 'ascii' } },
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
