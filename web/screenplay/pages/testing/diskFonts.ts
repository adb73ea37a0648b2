// The screenplay faces read straight from the source tree, and the fallback faces from the
// system's fonts as the program's font route finds them, for tests that write PDFs.

import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SCREENPLAY_FONT_FILES, type FallbackFaceFile, type ScreenplayFonts } from '../screenplayFonts';

// Test runs define __dirname; the figures tool runs this as a plain module, which does not.
const here = typeof __dirname === 'string' ? __dirname : path.dirname(fileURLToPath(import.meta.url));
const folder = path.resolve(here, '../../../fonts/courier-prime');

/** The family and style each fallback file is, as the native font route asks the system for it. */
export const FALLBACK_FACE_PATTERNS: Readonly<Record<FallbackFaceFile, [family: string, style: string]>> = {
  'mono-regular.ttf': ['DejaVu Sans Mono', 'Book'],
  'mono-bold.ttf': ['DejaVu Sans Mono', 'Bold'],
  'mono-italic.ttf': ['DejaVu Sans Mono', 'Oblique'],
  'mono-bolditalic.ttf': ['DejaVu Sans Mono', 'Bold Oblique'],
  'sans.ttf': ['DejaVu Sans', 'Book'],
  'devanagari.ttf': ['Lohit Devanagari', 'Regular'],
  'bengali.ttf': ['Lohit Bengali', 'Regular'],
  'tamil.ttf': ['Lohit Tamil', 'Regular'],
  'thai.ttf': ['Loma', 'Regular'],
  'ethiopic.ttf': ['Abyssinica SIL', 'Regular'],
  'hebrew.ttf': ['Noto Sans Hebrew', 'Regular'],
  'arabic.ttf': ['Noto Naskh Arabic', 'Regular'],
  'tibetan.ttf': ['Noto Serif Tibetan', 'Regular'],
  'cherokee.ttf': ['Noto Sans Cherokee', 'Regular'],
  'khmer.ttf': ['Khmer OS System', 'Regular'],
  'myanmar.ttf': ['Padauk', 'Regular'],
  'symbols.ttf': ['Symbola', 'Regular'],
  'cjk-ja.ttf': ['IPAGothic', 'Regular'],
  'cjk-zh.ttf': ['AR PL SungtiL GB', 'Regular'],
  'cjk-ko.ttf': ['NanumGothicCoding', 'Regular'],
  'cjk-forms.ttf': ['Droid Sans Fallback', 'Regular'],
  'hangul-jamo.ttf': ['NanumGothic', 'Regular'],
};

/** The system's file of a fallback face, or null when it has no face of that family and style. */
export function systemFallbackFile(file: FallbackFaceFile): string | null {
  const [family, style] = FALLBACK_FACE_PATTERNS[file];
  try {
    const found = execFileSync('fc-match', ['--format', '%{family}\n%{style}\n%{file}', `${family}:style=${style}`], {
      encoding: 'utf8',
    }).split('\n');
    return found[0].split(',').includes(family) && found[1].split(',').includes(style) ? found[2] : null;
  } catch {
    return null;
  }
}

export function diskFonts(options: { fallback?: boolean } = {}): ScreenplayFonts {
  const read = (file: string) => new Uint8Array(readFileSync(path.join(folder, file)));
  const fonts: ScreenplayFonts = {
    regular: read(SCREENPLAY_FONT_FILES.regular),
    bold: read(SCREENPLAY_FONT_FILES.bold),
    italic: read(SCREENPLAY_FONT_FILES.italic),
    boldItalic: read(SCREENPLAY_FONT_FILES.boldItalic),
  };
  if (options.fallback !== false) {
    const cache = new Map<FallbackFaceFile, Uint8Array | null>();
    fonts.fallback = async (file) => {
      if (!cache.has(file)) {
        const found = systemFallbackFile(file);
        cache.set(file, found === null ? null : new Uint8Array(readFileSync(found)));
      }
      return cache.get(file)!;
    };
  }
  return fonts;
}
