// Capitals as the page prints them, for headings, transitions and the names the sheets list.

/**
 * Capitals no face the program has draws: Georgian Mtavruli (not how Georgian writes a heading
 * either) and a few Latin letters added to the standard late.
 */
const CAPITALS_NO_FACE_HAS = /[\u1c90-\u1cbf\ua7c4-\ua7c6\ua7cb\ua7dc]/;

/** The text in capitals, but for letters whose capitals no face has: those stay as typed. */
export function pageUpperCase(text: string): string {
  const upper = text.toUpperCase();
  if (!CAPITALS_NO_FACE_HAS.test(upper)) return upper;
  let out = '';
  for (const char of text) {
    const capital = char.toUpperCase();
    out += CAPITALS_NO_FACE_HAS.test(capital) ? char : capital;
  }
  return out;
}
