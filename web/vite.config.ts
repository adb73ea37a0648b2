import { defineConfig } from 'vitest/config';
import type { HtmlTagDescriptor, Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { screenplayFontFiles } from './fonts/fontFiles.js';

const WRITING_SCREEN = '/workspace/app/writingScreen.tsx';

// The entry loads the writing screen only after it has asked for the last script; the page names
// the screen's chunk and styles itself, so they are fetched alongside the entry, not after it.
function fetchWritingScreenWithPage(): Plugin {
  return {
    name: 'fetch-writing-screen-with-page',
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
          { tag: 'link', attrs: { rel: 'modulepreload', href: `/${chunk.fileName}`, crossorigin: true }, injectTo: 'head' },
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

// The engine keeps each script's text for the page's life, in one byte a character only while every
// character fits in one: a single "…" in a chunk doubles its text in memory (the writing screen's
// 0.75 MB to 1.5 MB). Characters past ASCII are written as escapes, which strings, template literals,
// regular expressions and names all read as the same character; a tagged template's raw text would
// change, so a chunk with one there stops the build.
const PAST_ASCII = /[^\0-\x7f]/g;
const HAS_PAST_ASCII = /[^\0-\x7f]/;

/** Whether a tagged template anywhere under `node` has a character past ASCII in its raw text. */
function rawTextPastAscii(node: unknown): boolean {
  if (!node || typeof node !== 'object') return false;
  if (Array.isArray(node)) return node.some(rawTextPastAscii);
  const record = node as { type?: string; quasi?: { quasis: { value: { raw: string } }[] } };
  if (record.type === 'TaggedTemplateExpression' && record.quasi?.quasis.some((part) => HAS_PAST_ASCII.test(part.value.raw))) return true;
  return Object.values(record).some(rawTextPastAscii);
}

function asciiScripts(): Plugin {
  return {
    name: 'ascii-scripts',
    apply: 'build',
    // After minifying, which writes escaped characters back as themselves.
    generateBundle(_options, bundle) {
      for (const chunk of Object.values(bundle)) {
        if (chunk.type !== 'chunk' || !HAS_PAST_ASCII.test(chunk.code)) continue;
        if (rawTextPastAscii(this.parse(chunk.code))) {
          throw new Error(`${chunk.fileName}: a tagged template's raw text holds a character past ASCII`);
        }
        chunk.code = chunk.code.replace(PAST_ASCII, (character) => `\\u${character.charCodeAt(0).toString(16).padStart(4, '0')}`);
      }
    },
  };
}

// The built page is embedded into the executable and served from its own scheme,
// so every asset must be addressed relative to the page's root, and no inline
// script may appear (the content security policy allows only hashed or external scripts).
export default defineConfig({
  plugins: [react(), screenplayFontFiles(), fetchWritingScreenWithPage(), asciiScripts()],
  base: '/',
  worker: { plugins: () => [asciiScripts()] },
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
