// The four faces of the screenplay typeface, fetched from the page's own files for the PDF export,
// and the faces that stand in for the letters it lacks.

import type { ItemStyle } from './pageTypes';

/** Bytes of a fallback face, or null when this system has no such face. */
export type FallbackFaceSource = (file: FallbackFaceFile) => Promise<Uint8Array | null>;

export interface ScreenplayFonts {
  regular: Uint8Array;
  bold: Uint8Array;
  italic: Uint8Array;
  boldItalic: Uint8Array;
  /** Where the faces for letters the typeface lacks come from; without it such letters print as boxes. */
  fallback?: FallbackFaceSource;
}

export const SCREENPLAY_FONT_FOLDER = '/fonts/courier-prime';
/** The system's own faces, served under the page's font path by fixed names. */
export const FALLBACK_FONT_FOLDER = '/fonts/fallback';

export const SCREENPLAY_FONT_FILES: Readonly<Record<ItemStyle, string>> = {
  regular: 'CourierPrime-Regular.ttf',
  bold: 'CourierPrime-Bold.ttf',
  italic: 'CourierPrime-Italic.ttf',
  boldItalic: 'CourierPrime-BoldItalic.ttf',
};

export type FallbackFaceFile =
  | 'mono-regular.ttf'
  | 'mono-bold.ttf'
  | 'mono-italic.ttf'
  | 'mono-bolditalic.ttf'
  | 'sans.ttf'
  | 'devanagari.ttf'
  | 'bengali.ttf'
  | 'tamil.ttf'
  | 'thai.ttf'
  | 'ethiopic.ttf'
  | 'hebrew.ttf'
  | 'arabic.ttf'
  | 'tibetan.ttf'
  | 'cherokee.ttf'
  | 'khmer.ttf'
  | 'myanmar.ttf'
  | 'symbols.ttf'
  | 'cjk-ja.ttf'
  | 'cjk-zh.ttf'
  | 'cjk-ko.ttf'
  | 'cjk-forms.ttf'
  | 'hangul-jamo.ttf';

const MONO_FILES: Readonly<Record<ItemStyle, FallbackFaceFile>> = {
  regular: 'mono-regular.ttf',
  bold: 'mono-bold.ttf',
  italic: 'mono-italic.ttf',
  boldItalic: 'mono-bolditalic.ttf',
};

/** Ideographs, kana, Hangul and their punctuation and full-width forms. */
const EAST_ASIAN: readonly (readonly [number, number])[] = [
  [0x1100, 0x11ff],
  [0x2e80, 0x9fff],
  [0xa960, 0xa97f],
  [0xac00, 0xd7ff],
  [0xf900, 0xfaff],
  [0xfe30, 0xfe4f],
  [0xff00, 0xffef],
  [0x20000, 0x2ffff],
];
/**
 * The Chinese and Japanese faces have no Hangul: they are not asked for it, so Korean text fetches
 * neither. Ideographs, kana and their punctuation, the compatibility letters of Hangul left out.
 */
const IDEOGRAPHS_AND_KANA: readonly (readonly [number, number])[] = [
  [0x2e80, 0x312f],
  [0x3190, 0x9fff],
  [0xf900, 0xfaff],
  [0xfe30, 0xfe4f],
  [0xff00, 0xffef],
  [0x20000, 0x2ffff],
];
/**
 * The Chinese face maps the vertical brackets to glyphs with no outline: a page would show them
 * as nothing, so it is not asked for them.
 */
const IDEOGRAPHS_BUT_VERTICAL: readonly (readonly [number, number])[] = IDEOGRAPHS_AND_KANA.flatMap(([first, last]) =>
  first === 0xfe30 ? [] : [[first, last] as const],
);
/** Conjoining Hangul letters (old Hangul is written with them) and punctuation set for vertical lines. */
const HANGUL_LETTERS_AND_VERTICAL_FORMS: readonly (readonly [number, number])[] = [
  [0x1100, 0x11ff],
  [0xa960, 0xa97f],
  [0xd7b0, 0xd7ff],
  [0xfe10, 0xfe1f],
  [0xfe30, 0xfe4f],
];
const BEYOND_LATIN_1: readonly (readonly [number, number])[] = [[0x80, 0x10ffff]];

/**
 * The characters each fallback face is asked for. The faces for East Asian scripts are large, so
 * they are fetched only for those scripts; the read view's style sheet gives the same ranges.
 */
export const FALLBACK_RANGES: Readonly<Record<FallbackFaceFile, readonly (readonly [number, number])[]>> = {
  'mono-regular.ttf': BEYOND_LATIN_1,
  'mono-bold.ttf': BEYOND_LATIN_1,
  'mono-italic.ttf': BEYOND_LATIN_1,
  'mono-bolditalic.ttf': BEYOND_LATIN_1,
  'sans.ttf': BEYOND_LATIN_1,
  'devanagari.ttf': [[0x0900, 0x097f], [0x1cd0, 0x1cff], [0xa8e0, 0xa8ff]],
  'bengali.ttf': [[0x0980, 0x09ff]],
  'tamil.ttf': [[0x0b80, 0x0bff]],
  'thai.ttf': [[0x0e00, 0x0e7f]],
  'ethiopic.ttf': [[0x1200, 0x139f], [0x2d80, 0x2ddf], [0xab00, 0xab2f]],
  // All of Hebrew and all of Arabic, each script from its own face, so no word mixes two faces
  // (the others lack cantillation marks, and the letters Urdu adds).
  'hebrew.ttf': [[0x0590, 0x05ff], [0xfb1d, 0xfb4f]],
  'arabic.ttf': [[0x0600, 0x06ff], [0x0750, 0x077f], [0x08a0, 0x08ff], [0xfb50, 0xfdff], [0xfe70, 0xfeff]],
  'tibetan.ttf': [[0x0f00, 0x0fff]],
  'cherokee.ttf': [[0x13a0, 0x13ff], [0xab70, 0xabbf]],
  'khmer.ttf': [[0x1780, 0x17ff], [0x19e0, 0x19ff]],
  'myanmar.ttf': [[0x1000, 0x109f], [0xa9e0, 0xa9ff], [0xaa60, 0xaa7f]],
  // Also marks that stack on letters and the mathematical letters, which the faces before it lack.
  'symbols.ttf': [[0x0300, 0x036f], [0x1ab0, 0x1aff], [0x1dc0, 0x1dff], [0x2000, 0x2bff], [0xfe20, 0xfe2f], [0x1d400, 0x1d7ff], [0x1f000, 0x1faff]],
  'cjk-ja.ttf': IDEOGRAPHS_AND_KANA,
  'cjk-zh.ttf': IDEOGRAPHS_BUT_VERTICAL,
  'cjk-ko.ttf': EAST_ASIAN,
  'cjk-forms.ttf': HANGUL_LETTERS_AND_VERTICAL_FORMS,
  // The modern vowels as conjoining letters, which old Hangul sets after an old initial.
  'hangul-jamo.ttf': [[0x1100, 0x11ff]],
};

export function inFallbackRange(file: FallbackFaceFile, codePoint: number): boolean {
  return FALLBACK_RANGES[file].some(([first, last]) => codePoint >= first && codePoint <= last);
}

/** Whether a character is of the Japanese syllabaries, which mark a script as Japanese. */
export function isKana(codePoint: number): boolean {
  return codePoint >= 0x3040 && codePoint <= 0x30ff;
}

/** Faces of scripts whose letters change shape and join by their neighbours. */
const SCRIPT_FACES: readonly FallbackFaceFile[] = [
  'devanagari.ttf',
  'bengali.ttf',
  'tamil.ttf',
  'thai.ttf',
  'khmer.ttf',
  'myanmar.ttf',
  'tibetan.ttf',
  'ethiopic.ttf',
  'cherokee.ttf',
];

/**
 * Scripts whose own face has every letter, asked before the general faces: a word drawn from two
 * faces falls apart (its letters no longer join, their sizes differ), and the general faces each
 * lack some letters a writer uses (Hebrew cantillation, the letters Urdu adds to Arabic).
 */
const WHOLE_SCRIPT_FACES: readonly FallbackFaceFile[] = ['hebrew.ttf', 'arabic.ttf'];

/**
 * Faces whose script the PDF's shaper cannot put in order: it leaves a Myanmar vowel written
 * before its consonant after it. Read and the editor draw these letters; the PDF prints them as
 * boxes and says why, rather than print them out of order.
 */
const UNORDERED_IN_PDF: ReadonlySet<FallbackFaceFile> = new Set(['myanmar.ttf']);

/** Whether the PDF prints a letter as a box because its script would come out in the wrong order. */
export function unorderedInPdf(codePoint: number): boolean {
  for (const file of UNORDERED_IN_PDF) if (inFallbackRange(file, codePoint)) return true;
  return false;
}

/**
 * The faces asked, in order, for a letter the screenplay face lacks: Hebrew and Arabic each from a
 * face of its own that has all its letters, so a word stays whole; then a monospaced face of the
 * same style (Latin, Greek, Cyrillic, Armenian, Georgian), so columns stay aligned; then a
 * proportional one; then one face each for the scripts of India, Thai, Khmer, Myanmar, Tibetan,
 * Ethiopic and Cherokee; then faces for Chinese, Japanese and Korean, the Japanese one ahead of the Chinese one
 * in a script written with kana, so its ideographs take Japanese forms; then one with the
 * conjoining Hangul letters and vertical punctuation those lack, and one with the conjoining
 * vowels that one lacks; last, symbols and emoji.
 * The read view's style sheet names the same faces in the same order.
 */
export function fallbackChain(style: ItemStyle, japanese: boolean): readonly FallbackFaceFile[] {
  const ideographs: FallbackFaceFile[] = japanese ? ['cjk-ja.ttf', 'cjk-zh.ttf'] : ['cjk-zh.ttf', 'cjk-ja.ttf'];
  return [...WHOLE_SCRIPT_FACES, MONO_FILES[style], 'sans.ttf', ...SCRIPT_FACES, ...ideographs, 'cjk-ko.ttf', 'cjk-forms.ttf', 'hangul-jamo.ttf', 'symbols.ttf'];
}

export const FONT_LOAD_ERROR = 'Unable to load the screenplay font for PDF export.';

async function fetchFace(base: string, file: string): Promise<Uint8Array> {
  const response = await fetch(`${base}/${file}`);
  if (!response.ok) throw new Error(FONT_LOAD_ERROR);
  return new Uint8Array(await response.arrayBuffer());
}

/** Each fallback face fetched once, when a script first needs it; a face the system lacks is null. */
export function fetchedFallbackFaces(base: string = FALLBACK_FONT_FOLDER): FallbackFaceSource {
  const fetched = new Map<FallbackFaceFile, Promise<Uint8Array | null>>();
  return (file) => {
    let bytes = fetched.get(file);
    if (bytes === undefined) {
      bytes = fetch(`${base}/${file}`)
        .then(async (response) => (response.ok ? new Uint8Array(await response.arrayBuffer()) : null))
        .catch(() => null);
      fetched.set(file, bytes);
    }
    return bytes;
  };
}

/** Fetches all four faces at once; any unsuccessful answer fails the whole load. */
export async function loadScreenplayFonts(base: string = SCREENPLAY_FONT_FOLDER): Promise<ScreenplayFonts> {
  const [regular, bold, italic, boldItalic] = await Promise.all([
    fetchFace(base, SCREENPLAY_FONT_FILES.regular),
    fetchFace(base, SCREENPLAY_FONT_FILES.bold),
    fetchFace(base, SCREENPLAY_FONT_FILES.italic),
    fetchFace(base, SCREENPLAY_FONT_FILES.boldItalic),
  ]);
  return { regular, bold, italic, boldItalic, fallback: fetchedFallbackFaces() };
}
