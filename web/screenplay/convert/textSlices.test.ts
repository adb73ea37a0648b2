import { describe, expect, it } from 'vitest';
import { joinSlices, sliceToHand } from './textSlices';

describe('export text slices', () => {
  it.each([
    ['a zero-width no-break space opening a slice', ['INT. HALL', '\uFEFFShe waits.', '\uFEFF']],
    ['characters of one to four bytes', ['a é', '€ 😀', '']],
    ['a lone half of a pair, kept as the string', ['x\ud83d', '\ude00y']],
  ])('join back to exactly the text: %s', (_name, parts) => {
    expect(joinSlices(parts.map(sliceToHand))).toBe(parts.join(''));
  });
});
