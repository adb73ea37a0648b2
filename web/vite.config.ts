import { defineConfig } from 'vitest/config';
import type { HtmlTagDescriptor, Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { screenplayFontFiles } from './fonts/fontFiles.js';
import { binaryParts } from './binaryParts.plugin';
import { FIRST_SCREEN_STYLE_MARK, firstScreenRules } from './shell/firstScreenRules';
import { FIRST_SCREEN_EDITOR_STYLE } from './shell/firstScreenStyle';
import { firstScreenClasses } from './workspace/app/firstScreenClasses';

const WRITING_SCREEN = '/workspace/app/writingScreen.tsx';

// The entry loads the writing screen only after the first screen is painted; the page links the
// screen's styles itself, as the first screen wears them. Its chunk is not named: a module
// preloaded is compiled on the page's main thread as soon as it arrives, which held up the
// answers and the drawing the first screen waits for, and the chunk comes at once when asked.
// The first screen's style text is put in the entry: the editor's base rules and, of the sheets the
// page links, the rules that can style what it draws, worked out here once rather than read out of
// the page's sheets at every start. In the entry rather than the document: the document is read in
// pieces of 8 KB, and the entry runs only once the whole of it is in.
function pageStartStyles(): Plugin {
  return {
    name: 'page-start-styles',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, context): HtmlTagDescriptor[] {
        const bundle = context.bundle ?? {};
        const chunks = Object.values(bundle).filter((output) => output.type === 'chunk');
        const chunk = chunks.find((output) => output.facadeModuleId?.endsWith(WRITING_SCREEN));
        if (!chunk) throw new Error(`the page has no chunk for ${WRITING_SCREEN}`);
        // The entry's own sheets are linked by the build before these.
        const entrySheets = chunks.filter((output) => output.isEntry).flatMap((entry) => [...(entry.viteMetadata?.importedCss ?? [])]);
        const screenSheets = [...(chunk.viteMetadata?.importedCss ?? [])].filter((file) => !entrySheets.includes(file));
        const linkedText = [...entrySheets, ...screenSheets].map((file) => {
          const sheet = bundle[file];
          if (sheet?.type !== 'asset') throw new Error(`the page has no style sheet ${file}`);
          return typeof sheet.source === 'string' ? sheet.source : new TextDecoder().decode(sheet.source);
        });
        const style = `${FIRST_SCREEN_EDITOR_STYLE}\n${firstScreenRules(linkedText.join('\n'), firstScreenClasses())}`;
        // As a string in the entry's code, in ASCII as the rest of it.
        const literal = JSON.stringify(style).replace(/[\u007f-\uffff]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
        const mark = new RegExp(`(["'\`])${FIRST_SCREEN_STYLE_MARK}\\1`, 'g');
        const places = chunks.filter((output) => output.isEntry).flatMap((entry) => Array.from(entry.code.matchAll(mark), () => entry));
        if (places.length !== 1) throw new Error(`the first screen's style text has ${places.length} places in the entry, not one`);
        places[0].code = places[0].code.replace(mark, () => literal);
        return screenSheets.map((file): HtmlTagDescriptor => ({
          tag: 'link',
          attrs: { rel: 'stylesheet', href: `/${file}`, crossorigin: true },
          injectTo: 'head',
        }));
      },
    },
  };
}

// The built page is embedded into the executable and served from its own scheme,
// so every asset must be addressed relative to the page's root, and no inline
// script may appear (the content security policy allows only hashed or external scripts).
export default defineConfig({
  plugins: [react(), screenplayFontFiles(), pageStartStyles(), binaryParts()],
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
