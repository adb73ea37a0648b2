import { describe, expect, it } from 'vitest';
import { maskForProofreading } from './mask';

/** The masked text with runs of blanks squeezed, so the cases read easily. */
function visible(text: string): string {
  return maskForProofreading(text)
    .split('\n')
    .map((line) => line.replace(/ +/g, ' ').trim())
    .join('\n');
}

describe('maskForProofreading', () => {
  it.each([
    ['a cue is hidden, its dialogue is kept', '\nMARA\nHelo there.', '\n\nHelo there.'],
    ['a forced cue is hidden', '\n@McNAB\nRight.', '\n\nRight.'],
    ['notes and boneyard are hidden', '[[a nte]]\n\n/* hidden\nstill */\nAction.', '\n\n\n\nAction.'],
    ['an inline note across lines is hidden', 'He waits [[long\nnote]] a bit.', 'He waits\na bit.'],
    ['emphasis marks and escapes become blanks', 'She *really* _means_ it\\.', 'She really means it .'],
    ['leading markers are hidden', '!Forced action.\n\n.hallway\n\n~La la la\n\n> BURN TO WHITE', 'Forced action.\n\nhallway\n\nLa la la\n\nBURN TO WHITE'],
    ['the centred marks are hidden', '> THE END <', 'THE END'],
    ['the title page is hidden up to the first blank line', 'Title: Big Fsh\n  Second line\nAuthor: Me\n\nAn actoin line.', '\n\n\n\nAn actoin line.'],
    ['a script without a key line has no title page', 'Notes about teh script\n\nMore.', 'Notes about teh script\n\nMore.'],
  ])('%s', (_name, text, expected) => {
    expect(visible(text)).toBe(expected);
  });

  it('keeps every offset: same length, line breaks in place, CR LF included', () => {
    const text = 'Title: X\r\n\r\nINT. HOUSE - DAY\r\n\r\nMARA\r\n(quietly)\r\nHi *there*.';
    const masked = maskForProofreading(text);
    expect(masked.length).toBe(text.length);
    expect([...masked.matchAll(/\r\n/g)].map((m) => m.index)).toEqual([...text.matchAll(/\r\n/g)].map((m) => m.index));
    expect(masked.slice(text.indexOf('Hi'), text.indexOf('Hi') + 2)).toBe('Hi');
  });

  it('counts in UTF-16 code units, so a word after an emoji keeps its offset', () => {
    const text = 'We go [[😀 note]] 😀 *helo*.';
    const masked = maskForProofreading(text);
    expect(masked.length).toBe(text.length);
    const at = text.indexOf('helo');
    expect(masked.slice(at, at + 4)).toBe('helo');
    // The emoji inside the note is two code units and becomes two blanks.
    expect(masked.slice(6, 6 + '[[😀 note]]'.length)).toBe(' '.repeat(11));
  });
});
