import { it } from 'vitest';
import { parseFountainDocument } from './parse';
import { printedKinds, disagreements } from './testing/printAgreement';
import { classifyLines } from './classifier';
import { splitSourceLines } from './scriptModel';
const T = (process.env.PROBE ?? '').split('|||');
it('probe', () => {
  for (const t of T) {
    const text = t.replace(/\\n/g, '\n');
    console.log(JSON.stringify(text), '\n tokens', JSON.stringify(parseFountainDocument(text).tokens.map((x) => [x.type, x.text])), '\n editor', classifyLines(splitSourceLines(text)).join(','), '\n print ', printedKinds(text).join(','), '\n apart', disagreements(text).join('; '));
  }
});
