import { describe, expect, it } from 'vitest';
import { paginate } from './paginate';
import type { PageItem, PageLayout } from './pageTypes';
import { action, dual, element, heading, pageBreak, script, speech, titlePage, unit } from './testing/blocks';
import { cellCount, pageUpperCase, printedLetters, stripMarkup, wrapText } from './textLayout';

/** Body pages as "line:text" rows (line index on the page), page numbers as "page N.". */
function rows(layout: PageLayout): string[][] {
  return layout.pages
    .filter((page) => page.kind === 'body')
    .map((page) =>
      page.items.map((item) =>
        item.kind === 'page_number' ? `page ${item.text}` : `${Math.round((708 - item.y) / 12)}:${item.text}`,
      ),
    );
}

const lines = (count: number, prefix = 'a') =>
  Array.from({ length: count }, (_, i) => `${prefix}${i + 1}`).join('\n');

describe('wrapText and stripMarkup', () => {
  it.each([
    ['plain words wrap at the width', 'one two three four', 9, ['one two', 'three', 'four']],
    ['white space collapses', '  one \t  two  ', 20, ['one two']],
    ['an empty line stays one empty line', 'a\n\nb', 10, ['a', '', 'b']],
    ['a long word is cut, its rest goes on as a word', 'ab abcdefghij k', 4, ['ab', 'abcd', 'efgh', 'ij k']],
    ['a word of exactly twice the width', 'abcdefgh', 4, ['abcd', 'efgh']],
    ['a note between words leaves one blank', 'one [[note]] two', 20, ['one two']],
    ['emphasis runs are dropped', '***bold** _under_ snake_case', 30, ['bold under snakecase']],
    ['an escaped star stays', 'a \\* b \\_c', 30, ['a * b _c']],
    ['an unclosed note stays as text', 'a [[b', 30, ['a [[b']],
    ['soft hyphens are dropped and take no room', 'co\u00adop\u00ader\u00adate now', 14, ['cooperate now']],
    // Cells of the page's monospaced type: a Chinese, Japanese or Korean letter (or an emoji) takes two.
    ['ideographs take two cells each', '小明打开了窗户看见', 10, ['小明打开了', '窗户看见']],
    ['kana and full-width stops too', 'はなこおかえり', 6, ['はなこ', 'おかえ', 'り']],
    // A Chinese or Japanese line breaks between any two letters, but never opens with a closing mark
    // nor ends with an opening one: the letter beside the mark goes with it.
    ['a full stop stays with the letter before it', 'はなこ。おかえり', 6, ['はな', 'こ。お', 'かえり']],
    ['a comma and a closing bracket too', '你好，世界。（他）', 8, ['你好，世', '界。', '（他）']],
    ['an opening bracket goes with the letter after it', '彼は言った「はい」', 12, ['彼は言った', '「はい」']],
    ['a question mark and a closing quote after it stay together', 'あ何だ？」と彼', 8, ['あ何', 'だ？」と', '彼']],
    ['a Latin name inside Japanese stays whole', '私はJohnです。', 6, ['私は', 'Johnで', 'す。']],
    // Thai words are found by the engine's word breaker; a line breaks between them.
    ['Thai breaks between words', 'มาลีเปิดหน้าต่างแล้วมองออกไปข้างนอก', 10, ['มาลีเปิด', 'หน้าต่างแล้ว', 'มองออกไป', 'ข้างนอก']],
    ['Korean words wrap by their width', '안녕 친구 나는', 8, ['안녕', '친구', '나는']],
    ['an ideograph never splits across the edge', 'ab小明', 3, ['ab', '小', '明']],
    ['emoji take two cells', 'a 🎂🎂 b', 5, ['a', '🎂🎂', 'b']],
    ['marks on the letter before take none', 'cafe\u0301 cafe\u0301', 9, ['cafe\u0301 cafe\u0301']],
    ['a letter keeps the marks typed after it when a word is cut', 'abe\u0301\u0323cd', 3, ['abe\u0301\u0323', 'cd']],
    ['Thai vowel and tone marks sit on their letter', 'สวัสดีเพื่อน', 4, ['สวัสดี', 'เพื่อน']],
    ['Latin letters beyond ASCII take one cell', 'Ærø “quoted” — Ďábel', 12, ['Ærø “quoted”', '— Ďábel']],
    // A word wider than its column is cut between letters as the reader sees them, and by the marks' rules.
    ['a cut word keeps its closing mark with its last letter', 'abcdefgh.', 4, ['abcd', 'efg', 'h.']],
    ['a cut word keeps an opening mark with the letter after it', 'abc(defgh', 4, ['abc', '(def', 'gh']],
    ['a cut Hebrew word keeps its closing stop', 'אבגדהוזח.', 4, ['אבגד', 'הוז', 'ח.']],
    ['a conjunct of Devanagari is never cut apart', 'क्षत्रियक्षत्रिय', 3, ['क्ष', 'त्रि', 'यक्ष', 'त्रि', 'य']],
    ['an emoji family is never cut apart', '👨‍👩‍👧‍👦👨‍👩‍👧‍👦', 10, ['👨‍👩‍👧‍👦', '👨‍👩‍👧‍👦']],
    ['a skin tone stays with its hand', '👋🏽👋🏽👋🏽', 6, ['👋🏽', '👋🏽', '👋🏽']],
    ['a flag keeps its two letters', '🇫🇷🇩🇪🇮🇹', 3, ['🇫🇷', '🇩🇪', '🇮🇹']],
    ['a letter keeps its stacked marks and variation selector', 'z̷̢a̶l̸g̴o̵ ❤️❤️❤️', 3, ['z̷̢a̶l̸', 'g̴o̵', '❤️❤️❤️']],
    ['a Thai word longer than its column is cut between letters, not off their vowels', 'ประชาธิปไตย', 4, ['ประ', 'ชาธิป', 'ไตย']],
  ])('%s', (_name, text, width, expected) => {
    expect(wrapText(text, width).map((line) => line.text)).toEqual(expected);
  });

  it.each([
    ['INT. kitchen - night', 'INT. KITCHEN - NIGHT'],
    ['int. кухня', 'INT. КУХНЯ'],
    ['INT. სამზარეულო - ღამე', 'INT. სამზარეულო - ღამე'],
    ['ext. ბაღი / garden', 'EXT. ბაღი / GARDEN'],
  ])('capitalises %s for a heading as %s', (text, expected) => {
    expect(pageUpperCase(text)).toBe(expected);
  });

  it('keeps source line numbers across a note that spans lines', () => {
    expect(wrapText('Before [[a\nnote]] after\nNext', 60)).toEqual([
      { text: 'Before after', offset: 0 },
      { text: 'Next', offset: 2 },
    ]);
    expect(stripMarkup('x [[a\nb]] y')).toBe('x  y');
  });
});

describe('printedLetters', () => {
  it.each([
    ['a flag of two regional letters', 'Go 🇫🇷 team', 'Go FR team'],
    ['a flag named by tags', 'Go 🏴\u{e0067}\u{e0062}\u{e0073}\u{e0063}\u{e0074}\u{e007f} team', 'Go 🏴 team'],
    ['old Hangul, its letters apart', '말ᄊᆞ미 ᄫᅵ', '말ᄊ\u200bᆞ미 ᄫ\u200bᅵ'],
    ['modern Hangul typed as letters, joined', '한국'.normalize('NFD'), '한국'],
    // No face has a syllable and an old final together: drawn as one, the syllable was lost.
    ['an old final after a syllable, apart from it', '호\u11d9', '호\u200b\u11d9'],
    ['an old initial after a syllable, which starts its own', '말ᄊ', '말ᄊ'],
    // Marks no face has stand apart from their letter, which shows whole; one apart mark is enough.
    ['Hangul tone marks after a syllable', '부\u302e\u302f', '부\u200b\u302e\u302f'],
    ['an Arabic mark no face has after a letter with its vowel', 'بَ\u08d4', 'بَ\u200b\u08d4'],
    ['a mark no face has opening the text', '\u08d4ب', '\u08d4ب'],
    ['Hebrew with a cantillation mark, which a face has', 'שִׁ֖ית', 'שִׁ֖ית'],
    ['text with none of these', 'Маша ждёт.', 'Маша ждёт.'],
  ])('prints %s', (_name, text, printed) => {
    expect(printedLetters(text)).toBe(printed);
  });

  it.each([
    ['a mark a face has, on its letter', 'שִׁ֖', 1],
    ['a mark no face has, as a box beside its letter', 'بَ\u08d4', 2],
    // Wide as marks, but each prints as one box, as Read draws it.
    ['Hangul tone marks no face has, a box each', '부\u302e\u302f', 4],
    ['a Tibetan stack with its vowel, which its face sets as one letter', 'སྒྲུ', 1],
  ])('counts %s', (_name, text, cells) => {
    expect(cellCount(text)).toBe(cells);
  });
});

describe('paginate', () => {
  const three = ['dialogue', 'One.\nTwo.\nThree.'] as const;
  const four = ['dialogue', 'One.\nTwo.\nThree.\nFour.'] as const;

  it.each([
    {
      name: 'a heading with 2 lines left moves to the next page',
      linesPerPage: 6,
      blocks: [action(lines(4)), heading('INT. HALL'), action('b')],
      expected: [['0:a1', '1:a2', '2:a3', '3:a4'], ['page 2.', '0:INT. HALL', '2:b']],
    },
    {
      name: 'a heading with 3 lines left and action after it moves too',
      linesPerPage: 6,
      blocks: [action(lines(3)), heading('INT. HALL'), action('b')],
      expected: [['0:a1', '1:a2', '2:a3'], ['page 2.', '0:INT. HALL', '2:b']],
    },
    {
      name: 'a heading stays when it, a blank and the next line fit',
      linesPerPage: 6,
      blocks: [action(lines(1)), heading('INT. HALL'), action('b')],
      expected: [['0:a1', '3:INT. HALL', '5:b']],
    },
    {
      name: 'a heading needs only the cue and three lines of a long speech after it',
      linesPerPage: 9,
      blocks: [action(lines(1)), heading('INT. HALL'), speech('MARA', [['dialogue', lines(5, 'd')]])],
      expected: [
        ['0:a1', '3:INT. HALL', '5:MARA', '6:d1', '7:d2', '8:(MORE)'],
        ['page 2.', "0:MARA (CONT'D)", '1:d3', '2:d4', '3:d5'],
      ],
    },
    {
      name: 'a heading moves when the cue and three lines of the speech after it do not fit',
      linesPerPage: 8,
      blocks: [action(lines(1)), heading('INT. HALL'), speech('MARA', [['dialogue', lines(5, 'd')]])],
      expected: [
        ['0:a1'],
        ['page 2.', '0:INT. HALL', '2:MARA', '3:d1', '4:d2', '5:d3', '6:d4', '7:d5'],
      ],
    },
    {
      name: 'a speech of 3 speech lines at the foot moves whole',
      linesPerPage: 8,
      blocks: [action(lines(4)), speech('MARA', [[...three]])],
      expected: [['0:a1', '1:a2', '2:a3', '3:a4'], ['page 2.', '0:MARA', '1:One.', '2:Two.', '3:Three.']],
    },
    {
      name: 'a speech of 4 speech lines at the foot splits with (MORE) and the continued cue',
      linesPerPage: 8,
      blocks: [action(lines(3)), speech('MARA', [[...four]])],
      expected: [
        ['0:a1', '1:a2', '2:a3', '4:MARA', '5:One.', '6:Two.', '7:(MORE)'],
        ['page 2.', "0:MARA (CONT'D)", '1:Three.', '2:Four.'],
      ],
    },
    {
      name: 'a speech never splits right after a parenthetical',
      linesPerPage: 8,
      blocks: [
        action(lines(2)),
        speech('MARA', [['dialogue', 'One.\nTwo.'], ['parenthetical', '(beat)'], ['dialogue', 'Three.\nFour.']]),
      ],
      expected: [
        ['0:a1', '1:a2', '3:MARA', '4:One.', '5:Two.', '6:(MORE)'],
        ['page 2.', "0:MARA (CONT'D)", '1:(beat)', '2:Three.', '3:Four.'],
      ],
    },
    {
      name: "a cue already ending in (CONT'D) is not given a second one",
      linesPerPage: 8,
      blocks: [action(lines(3)), speech("MARA (CONT'D)", [[...four]])],
      expected: [
        ['0:a1', '1:a2', '2:a3', "4:MARA (CONT'D)", '5:One.', '6:Two.', '7:(MORE)'],
        ['page 2.', "0:MARA (CONT'D)", '1:Three.', '2:Four.'],
      ],
    },
    {
      name: 'a speech longer than a page splits again on every page',
      linesPerPage: 5,
      blocks: [speech('MARA', [['dialogue', lines(9, 'L')]])],
      expected: [
        ['0:MARA', '1:L1', '2:L2', '3:L3', '4:(MORE)'],
        ['page 2.', "0:MARA (CONT'D)", '1:L4', '2:L5', '3:L6', '4:(MORE)'],
        ['page 3.', "0:MARA (CONT'D)", '1:L7', '2:L8', '3:L9'],
      ],
    },
    {
      name: 'at the top of a page a split needs only one speech line on each side',
      linesPerPage: 3,
      blocks: [speech('MARA', [['dialogue', lines(4, 'L')]])],
      expected: [
        ['0:MARA', '1:L1', '2:(MORE)'],
        ['page 2.', "0:MARA (CONT'D)", '1:L2', '2:(MORE)'],
        ['page 3.', "0:MARA (CONT'D)", '1:L3', '2:L4'],
      ],
    },
    {
      name: 'a speech with no way to split at the top of a page runs on',
      linesPerPage: 2,
      blocks: [speech('MARA', [['dialogue', lines(3, 'L')]])],
      expected: [['0:MARA', '1:L1'], ['page 2.', '0:L2', '1:L3']],
    },
    {
      name: 'a double page break gives one new page',
      linesPerPage: 10,
      blocks: [action('a'), pageBreak(), pageBreak(), action('b')],
      expected: [['0:a'], ['page 2.', '0:b']],
    },
    {
      name: 'a page break at the top of a page or at the end adds no page',
      linesPerPage: 10,
      blocks: [pageBreak(), action('a'), pageBreak()],
      expected: [['0:a']],
    },
    {
      name: 'a note spanning lines joins the text around it',
      linesPerPage: 10,
      blocks: [action('Before [[a\nnote]] after\nNext')],
      expected: [['0:Before after', '1:Next']],
    },
  ])('$name', ({ linesPerPage, blocks, expected }) => {
    const layout = paginate(script(blocks), { linesPerPage });
    expect(rows(layout)).toEqual(expected);
    expect(layout.pageCount).toBe(expected.length);
  });

  it('numbers pages from 2 on, right-aligned at 540 on baseline 744', () => {
    const layout = paginate(script([action('a'), pageBreak(), action('b'), pageBreak(), action(lines(3))]), {
      linesPerPage: 2,
    });
    const numbers = layout.pages.map((page) => page.items.filter((item) => item.kind === 'page_number'));
    expect(numbers[0]).toEqual([]);
    expect(numbers[1]).toEqual([{ text: '2.', x: 525.6, y: 744, style: 'regular', kind: 'page_number' }]);
    expect(numbers.map((list) => list[0]?.text)).toEqual([undefined, '2.', '3.', '4.']);
  });

  it('places each element in its column with its source line and parts', () => {
    const layout = paginate(
      script([
        heading('int. hall', 1, 0),
        action('She waits.', 2),
        speech('MARA (V.O.)', [['parenthetical', '(softly)', 5], ['dialogue', 'Hello.', 6], ['lyrics', 'La la.', 7]], 4),
        element('transition', '> cut to:', 9),
        element('centered', 'THE END', 11),
        element('lyrics', 'Sung alone', 13),
        element('note', 'not shown', 15),
        element('section', 'Act one', 16),
        element('synopsis', 'Nor this', 17),
      ]),
    );
    const items = layout.pages[0].items.map(({ text, x, style, line, parts }) => ({ text, x, style, line, parts }));
    expect(items).toEqual([
      { text: 'INT. HALL', x: 108, style: 'regular', line: 0, parts: ['@directions'] },
      { text: 'She waits.', x: 108, style: 'regular', line: 2, parts: ['@directions'] },
      { text: 'MARA (V.O.)', x: 266.4, style: 'regular', line: 4, parts: ['MARA'] },
      { text: '(softly)', x: 223.2, style: 'regular', line: 5, parts: ['MARA'] },
      { text: 'Hello.', x: 180, style: 'regular', line: 6, parts: ['MARA'] },
      { text: 'La la.', x: 180, style: 'italic', line: 7, parts: ['MARA'] },
      { text: 'CUT TO:', x: 540 - 7 * 7.2, style: 'regular', line: 9, parts: ['@directions'] },
      { text: 'THE END', x: 108 + (432 - 7 * 7.2) / 2, style: 'regular', line: 11, parts: undefined },
      { text: 'Sung alone', x: 180, style: 'italic', line: 13, parts: undefined },
    ]);
  });

  it('lays out the very same lines without reading parts when they are not wanted', () => {
    const blocks = script([
      heading('int. hall', 1, 0),
      action('She waits.', 2),
      speech('MARA', [['dialogue', lines(8, 'Line ')]], 4),
      dual([unit('MARA AND BEN', [['dialogue', 'Together.']])], [unit('BEN', [['dialogue', 'Right.']])]),
      element('transition', '> cut to:', 9),
    ]);
    const withParts = paginate(blocks, { linesPerPage: 8 });
    const without = paginate(blocks, { linesPerPage: 8, readingParts: false });
    expect(withParts.pages.flatMap((page) => page.items).some((item) => item.parts)).toBe(true);
    const stripped = withParts.pages.map((page) => ({ ...page, items: page.items.map(({ parts: _parts, ...item }) => item) }));
    expect(without).toEqual({ ...withParts, pages: stripped });
  });

  it('sets dual dialogue side by side, with a blank row between speeches of one column', () => {
    const layout = paginate(
      script([
        dual(
          [unit('MARA', [['dialogue', 'Left one.']]), unit('MARA', [['dialogue', 'Again.']])],
          [unit('BEN', [['parenthetical', '(loud)'], ['dialogue', 'Right.']])],
        ),
      ]),
    );
    const placed = layout.pages[0].items.map((item) => `${(708 - item.y) / 12}@${item.x}:${item.text}`);
    expect(placed).toEqual([
      '0@180:MARA',
      '0@403.2:BEN',
      '1@108:Left one.',
      '1@367.2:(loud)',
      '2@331.2:Right.',
      '3@180:MARA',
      '4@108:Again.',
    ]);
  });

  it('wraps a cue too wide for its column, so no word of it runs off the page', () => {
    const long = 'THE VERY VERY VERY VERY LONG NAMED NEIGHBOUR (V.O.)';
    const layout = paginate(
      script([
        speech(long, [['dialogue', 'Hello.']]),
        dual([unit(long, [['dialogue', 'Left.']])], [unit('A MUCH LONGER NAME THAN THE RIGHT FITS', [['dialogue', 'Right.']])]),
      ]),
    );
    const placed = layout.pages[0].items.map((item) => `${(708 - item.y) / 12}@${item.x}:${item.text}`);
    expect(placed).toEqual([
      '0@266.4:THE VERY VERY VERY VERY LONG NAMED',
      '1@266.4:NEIGHBOUR (V.O.)',
      '2@180:Hello.',
      '4@180:THE VERY VERY VERY',
      '4@403.2:A MUCH LONGER NAME',
      '5@180:VERY LONG NAMED',
      '5@403.2:THAN THE RIGHT FITS',
      '6@180:NEIGHBOUR (V.O.)',
      '6@331.2:Right.',
      '7@108:Left.',
    ]);
  });

  // Every letter of a side-by-side speech on the sheet, each row inside the margins and clear of
  // the other side's row on its baseline (a left cue row of 26 cells ran over the right speech).
  it.each([
    ['a long left cue beside a short right one', 'ABCDEFGHIJKL ABCDEFGHIJKLMNOPQRSTUVW', 'BEN'],
    ['a long right cue', 'MARA', 'ABCDEFGHIJKLMNOPQRSTUVW ABCDEFGHIJKL'],
    ['a cue of one word too long for either side', 'ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ', 'ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ'],
    ['a long right-to-left cue on the right', 'MARA', 'שרה הגדולה מאוד מהעיר הגדולה בצפון'],
  ])('keeps %s inside its side', (_, leftCue, rightCue) => {
    const speechOf = (word: string): Parameters<typeof unit>[1] => [['dialogue', `${word} ${'ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ'} ${word}.`]];
    const layout = paginate(script([dual([unit(leftCue, speechOf('left'))], [unit(rightCue, speechOf('right'))])]));
    const items = layout.pages[0].items;
    const span = (item: PageItem) => [item.x, item.x + [...item.text].length * 7.2] as const;
    for (const item of items) {
      const [start, end] = span(item);
      expect(start, item.text).toBeGreaterThanOrEqual(108);
      expect(end, item.text).toBeLessThanOrEqual(540 + 1e-9);
    }
    for (const [index, item] of items.entries()) {
      const beside = items.find((other, at) => at > index && other.y === item.y);
      if (beside) expect(span(item)[1], `${item.text} | ${beside.text}`).toBeLessThan(span(beside)[0]);
    }
    const letters = (text: string) => [...text.replace(/\s/g, '')].sort().join('');
    const typed = [leftCue, rightCue, speechOf('left')[0][1], speechOf('right')[0][1]].join('');
    expect(letters(items.map((item) => item.text).join(''))).toBe(letters(typed));
  });

  it('sets a paragraph whose first strong letter reads right to left against its column\'s right edge', () => {
    const layout = paginate(
      script([
        action('שרה פותחת את הדלת ורואה שיש שלושה מכתבים על השולחן, ואחד מהם מ-John Smith משנת 1999.', 0),
        speech('שרה', [['parenthetical', '(בשקט)', 3], ['dialogue', 'שלום לכולם, אני Mara והגעתי מ-London לפני 3 ימים.', 4]], 2),
        action('Mara reads: שלום.', 6),
        dual([unit('דוד', [['dialogue', 'כן, אני בא מיד ואביא איתי את כל המכתבים.']])], [unit('BEN', [['dialogue', 'Right.']])]),
      ]),
    );
    // Each line's right end, in points, and its text; the paragraph's first words on its first line.
    const items = layout.pages[0].items.map(({ text, x, rightToLeft }) => ({
      text,
      end: Math.round((x + [...text].length * 7.2) * 10) / 10,
      ...(rightToLeft ? { rightToLeft } : { x }),
    }));
    expect(items).toEqual([
      { text: 'שרה פותחת את הדלת ורואה שיש שלושה מכתבים על השולחן, ואחד מהם', end: 540, rightToLeft: true },
      // A line of the paragraph that opens with a Latin name still reads right to left.
      { text: 'מ-John Smith משנת 1999.', end: 540, rightToLeft: true },
      // A cue keeps its place, reading right to left.
      { text: 'שרה', end: 288, rightToLeft: true },
      { text: '(בשקט)', end: 367.2, rightToLeft: true },
      { text: 'שלום לכולם, אני Mara והגעתי', end: 432, rightToLeft: true },
      { text: 'מ-London לפני 3 ימים.', end: 432, rightToLeft: true },
      // A paragraph that opens in English stays at the left edge.
      { text: 'Mara reads: שלום.', end: 230.4, x: 108 },
      { text: 'דוד', end: 201.6, rightToLeft: true },
      { text: 'BEN', end: 424.8, x: 403.2 },
      { text: 'כן, אני בא מיד ואביא איתי', end: 295.2, rightToLeft: true },
      { text: 'Right.', end: 374.4, x: 331.2 },
      { text: 'את כל המכתבים.', end: 295.2, rightToLeft: true },
    ]);
  });

  it.each([
    { name: 'a right-to-left speech ends its "(MORE)" where its parentheticals end', cue: 'שרה', said: 'שורה', more: { end: 367.2 } },
    { name: 'a left-to-right speech starts it at the parenthetical column', cue: 'MARA', said: 'Line', more: { x: 223.2 } },
    { name: 'a right-to-left speech under a Latin cue follows its lines', cue: 'MARA', said: 'שורה', more: { end: 367.2 } },
  ])('$name, and its continued cue reads the way its name does', ({ cue, said, more }) => {
    const speechLines = Array.from({ length: 4 }, (_, i) => `${said} ${i + 1}`).join('\n');
    const layout = paginate(script([speech(cue, [['dialogue', speechLines]])]), { linesPerPage: 4 });
    const [first, second] = layout.pages.map((page) => page.items.filter((item) => item.kind !== 'page_number'));
    const marker = first.at(-1)!;
    expect(marker.kind).toBe('more');
    expect(marker.text).toBe('(MORE)');
    expect('end' in more ? { end: Math.round((marker.x + 6 * 7.2) * 10) / 10 } : { x: marker.x }).toEqual(more);
    const continued = second[0];
    expect([continued.text, continued.x, continued.rightToLeft === true]).toEqual([`${cue} (CONT'D)`, 266.4, cue !== 'MARA']);
  });

  it('gives every line of a paragraph its paragraph\'s direction, whatever letter opens the line', () => {
    const layout = paginate(
      script([
        speech('הנהג של המשפחה מהעיר הגדולה בצפון Johnny Walker', [['dialogue', 'Yes.']], 0),
        element('transition', 'חתך ל: John', 3),
        action('Mara reads the letter aloud to everyone in the old kitchen: שלום לכולם, ואחד.', 5),
      ], titlePage({ title: 'הכותרת של Mara', contact: 'דוד כהן, John Street 5' })),
    );
    const lines = layout.pages.flatMap((page) => page.items).map(({ text, rightToLeft }) => [text, rightToLeft === true]);
    expect(lines).toEqual([
      ['הכותרת של Mara', true],
      ['דוד כהן, John Street 5', true],
      // A cue too wide for its column wraps, its second line still reading right to left.
      ['הנהג של המשפחה מהעיר הגדולה בצפון', true],
      ['Johnny Walker', true],
      ['Yes.', false],
      ['חתך ל: JOHN', true],
      // A left-to-right paragraph's line that opens with a Hebrew word reads left to right.
      ['Mara reads the letter aloud to everyone in the old kitchen:', false],
      ['שלום לכולם, ואחד.', false],
    ]);
  });

  it('maps scenes to pages and places scene numbers when asked', () => {
    const blocks = script([
      heading('INT. A', 1, 0, { scene_number: '1A' }),
      action('x'),
      pageBreak(),
      heading('EXT. B', 2, 4),
    ]);
    const plain = paginate(blocks, { linesPerPage: 10 });
    expect(plain.scenePages).toEqual({ 1: 1, 2: 2 });
    expect(plain.pages[0].items.some((item) => item.kind === 'scene_number')).toBe(false);
    const numbered = paginate(blocks, { linesPerPage: 10, sceneNumbers: true });
    expect(numbered.pages[0].items.filter((item) => item.kind === 'scene_number')).toEqual([
      { text: '1A', x: 72, y: 708, style: 'regular', kind: 'scene_number', line: 0 },
      { text: '1A', x: 550.8, y: 708, style: 'regular', kind: 'scene_number', line: 0 },
    ]);
  });

  it('lays out the title page on the standard grid, whatever the body page length', () => {
    const page = titlePage({
      title: 'The *Long* Night',
      credit: 'written by',
      authors: ['Ann Lee', 'Bo Park'],
      source: 'Based on a story',
      contact: 'Ann Lee\nann@example.com',
      draftDate: '1 May 2026',
      copyright: '(c) 2026',
    });
    const layout = paginate(script([action('a')], page), { linesPerPage: 5 });
    expect(layout.pageCount).toBe(1);
    expect(layout.pages[0].kind).toBe('title');
    expect(layout.pages[0].number).toBeUndefined();
    const placed = layout.pages[0].items.map((item) => `${(708 - item.y) / 12}@${item.x.toFixed(1)}:${item.text}`);
    const centred = (text: string) => (108 + (432 - 7.2 * text.length) / 2).toFixed(1);
    const right = (text: string) => (540 - 7.2 * text.length).toFixed(1);
    expect(placed).toEqual([
      `16@${centred('The Long Night')}:The Long Night`,
      `19@${centred('written by')}:written by`,
      `21@${centred('Ann Lee')}:Ann Lee`,
      `22@${centred('Bo Park')}:Bo Park`,
      `25@${centred('Based on a story')}:Based on a story`,
      '53@108.0:Ann Lee',
      '54@108.0:ann@example.com',
      `53@${right('1 May 2026')}:1 May 2026`,
      `54@${right('(c) 2026')}:(c) 2026`,
    ]);
    expect(layout.pages[0].items.every((item) => item.kind === 'title')).toBe(true);
    expect(paginate(script([action('a')], page), { includeTitlePage: false }).pages.map((p) => p.kind)).toEqual([
      'body',
    ]);
  });

  it('gives no body pages for blocks with nothing to lay out', () => {
    const empty = paginate(script([element('note', 'n'), element('spaces')]));
    expect(empty).toEqual({ pages: [], pageCount: 0, scenePages: {} });
    const onlyTitle = paginate(script([], titlePage({ title: 'T' })));
    expect(onlyTitle.pageCount).toBe(0);
    expect(onlyTitle.pages.map((page) => page.kind)).toEqual(['title']);
  });
});
