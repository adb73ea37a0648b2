// The screenplay faces read straight from the source tree, for tests that write PDFs.

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { SCREENPLAY_FONT_FILES, type ScreenplayFonts } from '../screenplayFonts';

const folder = path.resolve(__dirname, '../../../fonts/courier-prime');

export function diskFonts(): ScreenplayFonts {
  const read = (file: string) => new Uint8Array(readFileSync(path.join(folder, file)));
  return {
    regular: read(SCREENPLAY_FONT_FILES.regular),
    bold: read(SCREENPLAY_FONT_FILES.bold),
    italic: read(SCREENPLAY_FONT_FILES.italic),
    boldItalic: read(SCREENPLAY_FONT_FILES.boldItalic),
  };
}
