import { readFileSync } from 'node:fs';
import path from 'node:path';
import type { Plugin } from 'vite';

// The screenplay typeface is fetched by fixed path (the PDF export loads the faces by
// name), so the build must keep these files at their own names instead of hashing them.
const FONT_FOLDER = 'fonts/courier-prime';
const FONT_FILES = [
  'CourierPrime-Regular.ttf',
  'CourierPrime-Bold.ttf',
  'CourierPrime-Italic.ttf',
  'CourierPrime-BoldItalic.ttf',
  'OFL.txt',
];

interface AssetNameInfo {
  readonly originalFileNames?: readonly string[];
}

function isFontFolderFile(original: string): boolean {
  const normal = original.replace(/\\/g, '/');
  return normal.startsWith(`${FONT_FOLDER}/`) || normal.includes(`/${FONT_FOLDER}/`);
}

/**
 * Keeps `fonts/courier-prime/*` at fixed paths in the built page, and ships every file of its list,
 * the licence included, even when nothing in the page refers to it.
 */
export function screenplayFontFiles(): Plugin {
  let root = process.cwd();
  return {
    name: 'quorvallen-screenplay-font-files',
    config() {
      return {
        build: {
          rolldownOptions: {
            output: {
              assetFileNames: (info: AssetNameInfo) =>
                (info.originalFileNames ?? []).some(isFontFolderFile)
                  ? `${FONT_FOLDER}/[name][extname]`
                  : 'assets/[name]-[hash][extname]',
            },
          },
        },
      };
    },
    configResolved(config) {
      root = config.root;
    },
    generateBundle(_options, bundle) {
      for (const name of FONT_FILES) {
        const fileName = `${FONT_FOLDER}/${name}`;
        if (fileName in bundle) continue;
        this.emitFile({
          type: 'asset',
          fileName,
          source: readFileSync(path.join(root, FONT_FOLDER, name)),
        });
      }
    },
  };
}
