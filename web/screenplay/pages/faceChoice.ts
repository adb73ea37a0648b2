// Which face draws each letter of a laid-out script: the screenplay face of the line's style when
// it has the letter, else the first fallback face that has it. Letters no face has are listed, so
// the export can say so instead of printing boxes without a word.

import fontkit from '@pdf-lib/fontkit';
import type { ItemStyle, LayoutPage } from './pageTypes';
import { fallbackChain, inFallbackRange, isKana, unorderedInPdf, type FallbackFaceFile, type ScreenplayFonts } from './screenplayFonts';
import { hasRightToLeft, lineOrder, mirroredAt } from './lineOrder';
import { charCells, PLAIN, printedLetters } from './textLayout';

/** The face that draws a letter: a style's screenplay face, a fallback face, or none at all. */
export type FaceKey = ItemStyle | FallbackFaceFile | null;

interface Coverage {
  hasGlyphForCodePoint(codePoint: number): boolean;
  glyphForCodePoint(codePoint: number): { bbox: { minX: number; maxX: number; minY: number; maxY: number } };
  postscriptName: string | null;
  unitsPerEm: number;
  layout(text: string): {
    glyphs: { advanceWidth: number; bbox: { minX: number; maxX: number } }[];
    positions: { xAdvance: number; xOffset: number }[];
    direction: string | null;
  };
}

const coverages = new WeakMap<Uint8Array, Coverage>();

/** The face's character map, read once per file for as long as the file is kept. */
function coverage(bytes: Uint8Array): Coverage {
  let found = coverages.get(bytes);
  if (!found) {
    found = fontkit.create(bytes);
    coverages.set(bytes, found);
  }
  return found;
}

/** Where a face's shaper puts each glyph of a stretch, against the advance the glyph declares. */
export interface ShapedSpacing {
  /** Font units per em of the face. */
  unitsPerEm: number;
  /**
   * Each glyph's declared advance, its advance once placed, and how far it is moved right; `after`
   * marks a glyph of no width whose outline stands after the pen (a Tibetan vowel): only the move
   * puts it on its letter. A face that draws its marks back over the letter leaves it unset.
   */
  glyphs: { declared: number; advance: number; offset: number; after: boolean }[];
}

/** A face read for laying out stretches: the shaper keeps state between stretches. */
export type Shaper = Coverage;

/**
 * A face of its own for one document's stretches. The shaper's results depend on the stretches it
 * laid out before (an Arabic face shaped an Urdu line then a Persian one two points wider), so the
 * stretch is laid out by a face that has seen exactly what the document's embedded copy has.
 */
export function newShaper(bytes: Uint8Array): Shaper {
  return fontkit.create(bytes);
}

/** The placing of a stretch by the face's own rules (marks over their letters, kerning). */
export function shapedSpacing(shaper: Uint8Array | Shaper, text: string): ShapedSpacing {
  const face = shaper instanceof Uint8Array ? coverage(shaper) : shaper;
  const { glyphs, positions, direction } = face.layout(text);
  const placed = glyphs.map((glyph, index) => ({
    declared: glyph.advanceWidth,
    advance: positions[index].xAdvance,
    offset: positions[index].xOffset,
    after: glyph.advanceWidth === 0 && positions[index].xAdvance === 0 && glyph.bbox.maxX > glyph.bbox.minX && glyph.bbox.minX >= 0,
  }));
  // The shaper sets a mark over its letter while the marks still have the widths their face gives
  // them, and only then takes those widths away: in a face that gives a mark a cell (a monospaced
  // one), each mark lands that many cells off. Moved back by the widths it counted: in a line
  // read left to right, those of the marks between it and its letter; right to left (the glyphs
  // come in drawing order, the mark before its letter), its own and those between.
  const zeroed = (index: number) => placed[index] !== undefined && placed[index].advance === 0 && placed[index].declared !== 0;
  placed.forEach((glyph, index) => {
    if (!zeroed(index)) return;
    const step = direction === 'rtl' ? 1 : -1;
    let counted = direction === 'rtl' ? glyph.declared : 0;
    for (let k = index + step; zeroed(k); k += step) counted += placed[k].declared;
    glyph.offset += direction === 'rtl' ? -counted : counted;
  });
  return { unitsPerEm: face.unitsPerEm, glyphs: placed };
}

/** The face's own name, as a PDF font name may hold it. */
export function faceName(bytes: Uint8Array): string {
  return (coverage(bytes).postscriptName ?? 'Face').replace(/[^\x21-\x7e]|[()<>[\]{}/%#]/g, '');
}

/** Characters that draw nothing (joiners, direction marks, variation selectors): no face needs them. */
export function isInvisible(codePoint: number): boolean {
  return (
    codePoint === 0xad ||
    (codePoint >= 0x200b && codePoint <= 0x200f) ||
    (codePoint >= 0x202a && codePoint <= 0x202e) ||
    (codePoint >= 0x2060 && codePoint <= 0x2064) ||
    (codePoint >= 0xfe00 && codePoint <= 0xfe0f) ||
    codePoint === 0xfeff ||
    // Tags, which name a flag's region after its black flag.
    (codePoint >= 0xe0000 && codePoint <= 0xe007f) ||
    (codePoint >= 0xe0100 && codePoint <= 0xe01ef)
  );
}

export { PLAIN };

export interface FacePlan {
  /** Bytes of every face that draws something, by key. */
  readonly bytes: ReadonlyMap<Exclude<FaceKey, null>, Uint8Array>;
  /** The face of each letter a style's screenplay face lacks; null when no face has it. */
  readonly borrowed: ReadonlyMap<ItemStyle, ReadonlyMap<number, FaceKey>>;
  /** Letters no face has, once each, in the order first met. */
  readonly missing: readonly string[];
}

/**
 * Finds which faces the pages need. Fallback faces are fetched only for letters the screenplay
 * face lacks, and asked in their order until every such letter has one.
 */
export async function planFaces(pages: readonly LayoutPage[], fonts: ScreenplayFonts): Promise<FacePlan> {
  const bytes = new Map<Exclude<FaceKey, null>, Uint8Array>();
  const lacking = new Map<ItemStyle, Set<number>>();
  const known = new Map<ItemStyle, Map<number, boolean>>();
  for (const page of pages) {
    for (const item of page.items) {
      const style = item.style;
      if (!bytes.has(style)) bytes.set(style, fonts[style]);
      if (PLAIN.test(item.text)) continue;
      let has = known.get(style);
      if (!has) {
        has = new Map();
        known.set(style, has);
      }
      const face = coverage(fonts[style]);
      for (const char of printedLetters(item.text.normalize('NFC'))) {
        const point = char.codePointAt(0)!;
        let covered = has.get(point);
        if (covered === undefined) {
          covered = point < 0x7f || isInvisible(point) || face.hasGlyphForCodePoint(point);
          has.set(point, covered);
        }
        if (covered) continue;
        let set = lacking.get(style);
        if (!set) {
          set = new Set();
          lacking.set(style, set);
        }
        set.add(point);
      }
    }
  }

  const borrowed = new Map<ItemStyle, Map<number, FaceKey>>();
  const missing = new Set<number>();
  let japanese = false;
  for (const points of lacking.values()) for (const point of points) japanese ||= isKana(point);
  for (const [style, points] of lacking) {
    const chosen = new Map<number, FaceKey>();
    // Letters the PDF would print out of order are boxes, whichever face has them.
    let left = [...points].filter((point) => !unorderedInPdf(point));
    for (const file of fonts.fallback ? fallbackChain(style, japanese) : []) {
      if (left.length === 0) break;
      // A face is fetched only when some letter is in its range.
      if (!left.some((point) => inFallbackRange(file, point))) continue;
      const faceBytes = await fonts.fallback!(file);
      if (faceBytes === null) continue;
      const face = coverage(faceBytes);
      const still: number[] = [];
      for (const point of left) {
        if (inFallbackRange(file, point) && drawsLetter(face, point)) {
          chosen.set(point, file);
          bytes.set(file, faceBytes);
        } else {
          still.push(point);
        }
      }
      left = still;
    }
    for (const point of [...left, ...[...points].filter(unorderedInPdf)]) {
      chosen.set(point, null);
      missing.add(point);
    }
    borrowed.set(style, chosen);
  }
  return { bytes, borrowed, missing: [...missing].map((point) => String.fromCodePoint(point)) };
}

const SPACE = /^\p{Zs}$/u;

/**
 * Whether a fallback face draws the letter: some faces map a letter to a glyph with no outline
 * (vertical brackets in a Chinese face), which would print as nothing; a space draws nothing anyway.
 */
function drawsLetter(face: Coverage, point: number): boolean {
  if (!face.hasGlyphForCodePoint(point)) return false;
  if (SPACE.test(String.fromCodePoint(point))) return true;
  // An outline-less glyph's box has no extent (its bounds read as nothing at all).
  const { minX, maxX, minY, maxY } = face.glyphForCodePoint(point).bbox;
  return maxX > minX || maxY > minY;
}

/** A stretch of a line drawn in one face. */
export interface FaceRun {
  face: FaceKey;
  text: string;
  /** Characters in the stretch. */
  length: number;
  /** Cells the stretch takes on the page. */
  cells: number;
  /** Its level in the line's order: odd reads right to left. */
  level: number;
}

const RIGHT_TO_LEFT = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc]/;
/** Letters a face shapes by their neighbours: right-to-left scripts and those of India and South-East Asia. */
const SHAPED_SCRIPT = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc\u0900-\u0dff\u0e00-\u0fff\u1000-\u109f\u1780-\u17ff\ua8e0-\ua8ff\u1cd0-\u1cff]/;

/**
 * Cuts a line into stretches by face, in the order they are drawn left to right, leaving out
 * characters that draw nothing. A letter and the marks typed after it are drawn as the one letter
 * where a face has it so. Blanks and ASCII punctuation between two letters of a right-to-left
 * script join that script's stretch, so a phrase is shaped as one. The line reads the way its
 * paragraph does: right to left when `rightToLeft` says so, else left to right, whatever opens it.
 */
export function faceRuns(text: string, style: ItemStyle, plan: FacePlan, rightToLeft: boolean): FaceRun[] {
  const borrowed = plan.borrowed.get(style);
  const chars: string[] = [];
  const faces: FaceKey[] = [];
  for (const char of printedLetters(text.normalize('NFC'))) {
    const point = char.codePointAt(0)!;
    if (isInvisible(point)) {
      // A joiner or non-joiner after a letter of a shaped script goes to the shaper with it: it
      // chooses the letters' forms (a Persian word's parts apart, a Hindi half form).
      const before = chars.length - 1;
      if ((point === 0x200c || point === 0x200d) && before >= 0 && SHAPED_SCRIPT.test(chars[before])) {
        chars.push(char);
        faces.push(faces[before]);
      }
      continue;
    }
    chars.push(char);
    const borrowedFace = borrowed?.get(point);
    faces.push(borrowedFace === undefined ? style : borrowedFace);
  }
  if (borrowed) {
    drawClustersWhole(chars, faces, plan);
    joinRightToLeftPhrases(chars, faces, style, plan);
  }
  const runs: FaceRun[] = [];
  const add = (char: string, face: FaceKey, level: number) => {
    const last = runs[runs.length - 1];
    const cells = charCells(char);
    if (last && last.face === face && last.level % 2 === level % 2) {
      last.text += char;
      last.length += 1;
      last.cells += cells;
    } else runs.push({ face, text: char, length: 1, cells, level });
  };
  if (!rightToLeft && !hasRightToLeft(text)) {
    for (let i = 0; i < chars.length; i += 1) add(chars[i], faces[i], 0);
    return runs;
  }
  const { order, levels } = lineOrder(chars, rightToLeft);
  for (const index of order) add(mirroredAt(chars[index], levels[index]), faces[index], levels[index]);
  // The faces lay out a stretch of right-to-left script right to left themselves: a phrase goes to
  // them in reading order, and digits of that script (left to right already) the other way round.
  for (const run of runs) {
    if (hasRightToLeft(run.text)) run.text = Array.from(run.text).reverse().join('');
  }
  return runs;
}

const MARK = /^\p{M}$/u;

/**
 * A letter and the marks after it drawn from two faces (a Hebrew letter from one, its cantillation
 * mark from another) are drawn whole from the first of those faces that has them all, as the
 * editor and Read draw them, so each mark sits on its letter. Left as they are when no face has
 * them all: a mark no face has prints as a box beside its letter.
 */
function drawClustersWhole(chars: readonly string[], faces: FaceKey[], plan: FacePlan): void {
  for (let base = 0; base < chars.length; ) {
    let end = base + 1;
    while (end < chars.length && MARK.test(chars[end])) end += 1;
    const used = end - base > 1 ? new Set(faces.slice(base, end)) : null;
    if (used && used.size > 1 && !used.has(null)) {
      for (const key of used) {
        const face = coverage(plan.bytes.get(key!)!);
        if (chars.slice(base, end).every((char) => face.hasGlyphForCodePoint(char.codePointAt(0)!))) {
          faces.fill(key, base, end);
          break;
        }
      }
    }
    base = end;
  }
}

const NEUTRAL = /^[\x20-\x2f\x3a-\x40\x5b-\x60\x7b-\x7e]$/;

function joinRightToLeftPhrases(chars: string[], faces: FaceKey[], style: ItemStyle, plan: FacePlan): void {
  let lastRtl = -1;
  for (let i = 0; i < chars.length; i += 1) {
    if (RIGHT_TO_LEFT.test(chars[i])) {
      if (lastRtl >= 0 && i - lastRtl > 1 && faces[lastRtl] === faces[i] && faces[i] !== null) {
        // Only what the script's face draws: a face of one script may lack brackets and stops.
        const face = coverage(plan.bytes.get(faces[i]!)!);
        let between = true;
        for (let j = lastRtl + 1; j < i && between; j += 1) {
          between = faces[j] === style && NEUTRAL.test(chars[j]) && face.hasGlyphForCodePoint(chars[j].codePointAt(0)!);
        }
        if (between) for (let j = lastRtl + 1; j < i; j += 1) faces[j] = faces[i];
      }
      lastRtl = i;
    } else if (!NEUTRAL.test(chars[i])) {
      lastRtl = -1;
    }
  }
}
