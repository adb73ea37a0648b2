// The order in which the letters of one printed line are laid left to right when it holds
// right-to-left letters: the direction of its first strong letter sets the line's, a phrase of the
// other direction inside it reads its own way, and numbers read left to right wherever they stand.
// A plain form of the bidirectional algorithm for one line without explicit embeddings.

const RIGHT_TO_LEFT = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc]/;
const LETTER = /\p{L}/u;
const NUMBER = /[\p{Nd}]/u;
/** Signs between two digits of one number: 1,000.5, 12:30, 3/4. */
const SEPARATOR = /^[.,:/]$/;
/** Signs before or after a number that belong to it: +3, -2, 20%, $5. */
const TERMINATOR = /^[+\-%#$€£¥°]$/;
const MIRRORED: Readonly<Record<string, string>> = {
  '(': ')', ')': '(', '[': ']', ']': '[', '{': '}', '}': '{', '<': '>', '>': '<', '«': '»', '»': '«', '‹': '›', '›': '‹',
};

type Kind = 'L' | 'R' | 'N' | 'EN';

function kindOf(char: string): Kind {
  if (RIGHT_TO_LEFT.test(char)) return NUMBER.test(char) ? 'EN' : 'R';
  if (NUMBER.test(char)) return 'EN';
  return LETTER.test(char) ? 'L' : 'N';
}

export interface LineOrder {
  /** Indices of the characters, left to right as drawn. */
  order: number[];
  /** Each character's level: odd reads right to left. */
  levels: number[];
}

/** Whether a line needs reordering: it holds a right-to-left letter. */
export function hasRightToLeft(text: string): boolean {
  return RIGHT_TO_LEFT.test(text);
}

/** The character as drawn at `level`: brackets face the other way in a right-to-left stretch. */
export function mirroredAt(char: string, level: number): string {
  return level % 2 === 1 ? (MIRRORED[char] ?? char) : char;
}

/** Whether the text's first strong letter reads right to left, which makes its paragraph read so. */
export function startsRightToLeft(text: string): boolean {
  if (!RIGHT_TO_LEFT.test(text)) return false;
  for (const char of text) {
    const kind = kindOf(char);
    if (kind === 'L' || kind === 'R') return kind === 'R';
  }
  return false;
}

/**
 * The drawing order of a line. Its direction is its paragraph's when given (a wrapped line of a
 * right-to-left paragraph reads right to left even when it starts with a Latin name), else that of
 * its own first strong letter.
 */
export function lineOrder(chars: readonly string[], rightToLeft?: boolean): LineOrder {
  const kinds = chars.map(kindOf);
  const first = kinds.find((kind) => kind === 'L' || kind === 'R');
  const base = (rightToLeft ?? first === 'R') ? 1 : 0;
  // A number after left-to-right letters (or at the start of a left-to-right line) is part of them.
  let strong: Kind = base === 1 ? 'R' : 'L';
  for (let i = 0; i < kinds.length; i += 1) {
    if (kinds[i] === 'L' || kinds[i] === 'R') strong = kinds[i];
    else if (kinds[i] === 'EN' && strong === 'L') kinds[i] = 'L';
  }
  // A separator between two digits, or a sign beside one, belongs to the number.
  for (let i = 0; i < kinds.length; i += 1) {
    if (kinds[i] !== 'N') continue;
    const around = [kinds[i - 1], kinds[i + 1]];
    if (SEPARATOR.test(chars[i]) ? around.every((kind) => kind === 'EN') : TERMINATOR.test(chars[i]) && around.includes('EN')) {
      kinds[i] = 'EN';
    }
  }
  // Neutrals between two of one direction take it (a number counts as right to left); others the line's.
  const direction = (kind: Kind | undefined): 'L' | 'R' => (kind === 'L' ? 'L' : kind === undefined ? (base === 1 ? 'R' : 'L') : 'R');
  for (let i = 0; i < kinds.length; ) {
    if (kinds[i] !== 'N') {
      i += 1;
      continue;
    }
    let end = i;
    while (end < kinds.length && kinds[end] === 'N') end += 1;
    const before = direction(i > 0 ? kinds[i - 1] : undefined);
    const after = direction(end < kinds.length ? kinds[end] : undefined);
    const resolved: Kind = before === after ? before : base === 1 ? 'R' : 'L';
    for (let j = i; j < end; j += 1) kinds[j] = resolved;
    i = end;
  }
  const levels = kinds.map((kind) => {
    if (base === 0) return kind === 'L' ? 0 : kind === 'R' ? 1 : 2;
    return kind === 'R' ? 1 : 2;
  });
  const order = chars.map((_char, index) => index);
  const highest = Math.max(base, ...levels);
  for (let level = highest; level >= 1; level -= 1) {
    for (let i = 0; i < order.length; ) {
      if (levels[order[i]] < level) {
        i += 1;
        continue;
      }
      let end = i;
      while (end < order.length && levels[order[end]] >= level) end += 1;
      const reversed = order.slice(i, end).reverse();
      for (let j = i; j < end; j += 1) order[j] = reversed[j - i];
      i = end;
    }
  }
  return { order, levels };
}
