// A symbol inserted from a symbol font: Word stores the font and the font's own code, often moved
// into the private range (F000–F0FF), which no other font draws. For the common symbol fonts the
// character a reader sees is brought in; any other is kept as stored, never dropped.

/** The symbol font's letters and signs, by the font's own code. */
const SYMBOL: Readonly<Record<number, string>> = {
  0x22: '\u2200', 0x24: '\u2203', 0x27: '\u220B', 0x2a: '\u2217', 0x2d: '\u2212', 0x40: '\u2245',
  0x41: 'Α', 0x42: 'Β', 0x43: 'Χ', 0x44: 'Δ', 0x45: 'Ε', 0x46: 'Φ', 0x47: 'Γ', 0x48: 'Η', 0x49: 'Ι', 0x4a: 'ϑ',
  0x4b: 'Κ', 0x4c: 'Λ', 0x4d: 'Μ', 0x4e: 'Ν', 0x4f: 'Ο', 0x50: 'Π', 0x51: 'Θ', 0x52: 'Ρ', 0x53: 'Σ', 0x54: 'Τ',
  0x55: 'Υ', 0x56: 'ς', 0x57: 'Ω', 0x58: 'Ξ', 0x59: 'Ψ', 0x5a: 'Ζ', 0x5c: '\u2234', 0x5e: '\u22A5',
  0x61: 'α', 0x62: 'β', 0x63: 'χ', 0x64: 'δ', 0x65: 'ε', 0x66: 'φ', 0x67: 'γ', 0x68: 'η', 0x69: 'ι', 0x6a: 'ϕ',
  0x6b: 'κ', 0x6c: 'λ', 0x6d: 'μ', 0x6e: 'ν', 0x6f: 'ο', 0x70: 'π', 0x71: 'θ', 0x72: 'ρ', 0x73: 'σ', 0x74: 'τ',
  0x75: 'υ', 0x76: 'ϖ', 0x77: 'ω', 0x78: 'ξ', 0x79: 'ψ', 0x7a: 'ζ', 0x7e: '\u223C',
  0xa3: '≤', 0xa5: '∞', 0xa7: '♣', 0xa8: '♦', 0xa9: '♥', 0xaa: '♠', 0xab: '↔', 0xac: '←', 0xad: '↑', 0xae: '→',
  0xaf: '↓', 0xb0: '°', 0xb1: '±', 0xb3: '≥', 0xb4: '×', 0xb7: '•', 0xb8: '÷', 0xb9: '≠', 0xba: '≡', 0xbb: '≈',
  0xbc: '…', 0xc6: '∅', 0xd2: '®', 0xd3: '©', 0xd4: '™', 0xd6: '√', 0xdb: '⇔', 0xdc: '⇐', 0xde: '⇒', 0xe0: '◊',
  0xe2: '®', 0xe3: '©', 0xe4: '™', 0xe5: '∑',
};

/** The dingbat font's common marks: faces, bullets, boxes, ticks and arrows. */
const WINGDINGS: Readonly<Record<number, string>> = {
  0x4a: '☺', 0x4c: '☹', 0x6c: '●', 0x6e: '■', 0x6f: '□', 0x71: '❑', 0x75: '◆', 0x76: '❖', 0xa7: '▪', 0xd8: '➢',
  0xdf: '←', 0xe0: '→', 0xe1: '↑', 0xe2: '↓', 0xe8: '➔', 0xfb: '✗', 0xfc: '✓', 0xfd: '☒', 0xfe: '☑',
};

const FONTS: ReadonlyArray<[RegExp, Readonly<Record<number, string>>]> = [
  [/^symbol$/i, SYMBOL],
  [/^wingdings$/i, WINGDINGS],
];

/**
 * The text a `w:sym` stands for: `code` is its hexadecimal `w:char`. The symbol font's ASCII
 * punctuation and digits are themselves; a code the font's table lacks is kept as stored.
 */
export function symbolText(font: string | undefined, code: string | undefined): string {
  const value = code !== undefined && /^[0-9a-f]{1,6}$/i.test(code) ? parseInt(code, 16) : NaN;
  if (!Number.isFinite(value) || value === 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return '';
  const table = FONTS.find(([name]) => name.test((font ?? '').trim()))?.[1];
  // Symbol fonts' codes are stored as they are or moved into the private range.
  const own = value >= 0xf000 && value <= 0xf0ff ? value - 0xf000 : value;
  if (table && own < 0x100) {
    const mapped = table[own];
    if (mapped !== undefined) return mapped;
    if (table === SYMBOL && own >= 0x20 && own < 0x7f) return String.fromCharCode(own);
  }
  return String.fromCodePoint(value);
}
