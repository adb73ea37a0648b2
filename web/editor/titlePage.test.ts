import { describe, expect, it } from 'vitest';
import { titlePageLineCount } from './titlePage';

const count = (text: string) => {
  const lines = text.split('\n');
  return titlePageLineCount((i) => lines[i], lines.length);
};

// The print reads a title page after blank lines at the top (screenplay/elementAgreement.test.ts).
describe('the title page in the editor', () => {
  it.each([
    ['at the top', 'Title: X\nAuthor: Y\n\nShe waits.', 2],
    ['after blank lines', '\n  \nTitle: X\nAuthor: Y\n\nShe waits.', 4],
    ['none without a key', '\n\nNotes without a colon\n\nShe waits.', 0],
    ['none in a text of blank lines', '\n \n', 0],
    ['to the end of a text without a blank line', '\nTitle: X', 2],
  ])('%s', (_, text, lines) => {
    expect(count(text)).toBe(lines);
  });
});
