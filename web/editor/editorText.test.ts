import { describe, expect, it } from 'vitest';
import { Text } from '@codemirror/state';
import { buildEditorText, countedWords, editorTextOf } from './editorText';
import { countDocWords } from './liveFigures';
import { contentString, sameContent } from '../screenplay/textSource';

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
