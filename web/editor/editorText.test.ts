import { describe, expect, it } from 'vitest';
import { Text } from '@codemirror/state';
import { buildEditorText, countedWords, editorTextOf } from './editorText';
import { countDocWords } from './liveFigures';
import { contentReader, contentString, givenString, sameContent } from '../screenplay/textSource';

const now = async () => undefined;

function lines(count: number, lineBreak: string): string {
  return Array.from({ length: count }, (_, at) => (at % 4 === 3 ? '' : `INT. ROOM ${at} - DAY  and  some words`)).join(lineBreak);
}

describe('the editor text built in slices', () => {
  it.each([
    ['lines ending in "\\n"', lines(500, '\n')],
    ['a final line break kept', lines(500, '\n') + '\n'],
    ['"\\r\\n" line breaks, slices cut around them', lines(500, '\r\n') + '\r\n'],
    ['lone "\\r" line breaks and mixed ones', lines(300, '\r') + '\n' + lines(300, '\r\n')],
    ['one huge line', 'word '.repeat(20_000)],
    ['blank lines only', '\n'.repeat(3000)],
    ['nothing', ''],
  ])('equals the text built at once, with %s', async (_name, text) => {
    let pauses = 0;
    // Slices of every size, so that a cut falls on and right beside each kind of line break.
    for (const sliceChars of [1, 7, 64, 1000]) {
      const doc = await buildEditorText(text, { sliceChars, stepMs: 0, atOnce: 0, pause: async () => void pauses++ });
      const whole = Text.of(text.split(/\r\n?|\n/));
      expect(doc.eq(whole)).toBe(true);
      expect(doc.lines).toBe(whole.lines);
      expect(countedWords(doc)).toBe(countDocWords(whole));
      // It reads as the very string it was built from, line breaks and all.
      expect(contentString(doc)).toBe(text);
      expect(editorTextOf(text)).toBe(doc);
    }
    if (text.length > 1000 && text.includes('\n')) expect(pauses).toBeGreaterThan(8);
  });

  it('builds a short text without a pause', async () => {
    let pauses = 0;
    await buildEditorText('INT. HALL - DAY\n'.repeat(100), { sliceChars: 64, pause: async () => void pauses++ });
    expect(pauses).toBe(0);
  });

  it('is handed to the editor once; a string built for nobody is built again at once', async () => {
    const text = lines(50, '\r\n');
    const built = await buildEditorText(text, { pause: now });
    expect(editorTextOf(text)).toBe(built);
    const again = editorTextOf(text);
    expect(again).not.toBe(built);
    expect(sameContent(again, text)).toBe(true);
    expect(countedWords(again)).toBeUndefined();
    const other = await buildEditorText('other', { pause: now });
    expect(editorTextOf('something else').toString()).toBe('something else');
    expect(editorTextOf('other')).toBe(other);
  });
});

describe('the editor text built from the parts a file was read in', () => {
  const build = (parts: string[], sliceChars: number) =>
    buildEditorText(parts, { sliceChars, stepMs: 0, atOnce: 0, pause: now });

  it.each([
    ['lines cut anywhere', ['INT. HALL - DAY\n\nMA', 'RA\nHello', ' there.\n', '\nEnd.']],
    ['a CR LF cut between its two characters', ['INT. HALL\r', '\nMARA\r\nHi.\r', '\n']],
    ['a lone CR closing a part, and the last', ['One\r', 'Two\r', '\r']],
    ['empty parts between, a CR held across one', ['', 'One\r', '', '\nTwo', '']],
    ['a word and a pair of surrogates cut in two', ['rain dro', 'ps \uD83D', '\uDE00 fall']],
    ['one line over every part', ['word ', 'word', 'word ', 'word']],
  ])('reads as the parts joined, with %s', async (_name, parts) => {
    const text = parts.join('');
    for (const sliceChars of [1, 3, 1000]) {
      const doc = await build(parts, sliceChars);
      const whole = Text.of(text.split(/\r\n?|\n/));
      expect(doc.eq(whole)).toBe(true);
      expect(countedWords(doc)).toBe(countDocWords(whole));
      // It reads as given, line breaks and all, a slice at a time too; no string of it is made until asked.
      expect(givenString(doc)).toBeUndefined();
      const reader = contentReader(doc);
      expect(Array.from({ length: text.length }, (_, at) => reader.slice(at, at + 3)).join('|')).toBe(
        Array.from({ length: text.length }, (_, at) => text.slice(at, at + 3)).join('|'),
      );
      expect(contentString(doc)).toBe(text);
      expect(editorTextOf(doc)).toBe(doc);
    }
  });

  it('never splits or searches a string longer than a part', async () => {
    const line = 'INT. HALL - NIGHT. Rain on the windows, and the caf\u00e9 shut.\n';
    const parts = Array.from({ length: 6 }, (_, i) => (i % 2 ? '\r\n' : '') + line.repeat(2000) + 'half a li\r');
    const partChars = Math.max(...parts.map((part) => part.length));
    let longest = 0;
    const watched = ['split', 'includes', 'indexOf', 'slice'] as const;
    const originals = watched.map((name) => String.prototype[name] as (...args: unknown[]) => unknown);
    watched.forEach((name, i) => {
      Object.assign(String.prototype, {
        [name](this: string, ...args: unknown[]) {
          longest = Math.max(longest, this.length);
          return originals[i].apply(this, args);
        },
      });
    });
    let doc: Text;
    try {
      doc = await build(parts, 4096);
    } finally {
      watched.forEach((name, i) => Object.assign(String.prototype, { [name]: originals[i] }));
    }
    expect(longest).toBeLessThanOrEqual(partChars);
    expect(doc.eq(Text.of(parts.join('').split(/\r\n?|\n/)))).toBe(true);
  });
});
