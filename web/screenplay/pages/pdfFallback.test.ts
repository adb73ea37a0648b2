// @vitest-environment node
// Letters the screenplay typeface lacks, printed from the fallback faces the program finds on the
// system; read back from the written file's own faces and by the system's PDF text tool.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { missingLettersWarning, renderScriptPdf } from './pdfExport';
import { diskFonts } from './testing/diskFonts';
import { drawnGlyphs } from './testing/embeddedGlyphs';

const fonts = diskFonts();

/** The text the system's PDF text tool reads out of the file. */
function pdfText(bytes: Uint8Array): string {
  const folder = mkdtempSync(path.join(tmpdir(), 'qw-fallback-'));
  try {
    const file = path.join(folder, 'script.pdf');
    writeFileSync(file, bytes);
    return execFileSync('pdftotext', ['-enc', 'UTF-8', file, '-'], { encoding: 'utf8' });
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const SCRIPTS: [language: string, script: string, face: string][] = [
  ['Russian', 'ИНТ. КУХНЯ - НОЧЬ\n\nМаша ставит чайник.\n\nМАША\nТы опять опоздал?\n', 'DejaVuSansMono'],
  ['Greek', 'ΕΣΩΤ. ΣΠΙΤΙ - ΝΥΧΤΑ\n\nΗ Ελένη ανοίγει το παράθυρο.\n\nΕΛΕΝΗ\nΚαλησπέρα.\n', 'DejaVuSansMono'],
  ['Hebrew', 'INT. KITCHEN - NIGHT\n\nשרה פותחת את הדלת.\n\nשרה\nשלום לכולם\n', 'DejaVuSans'],
  ['Japanese', 'INT. 台所 - 夜\n\nはなこはお茶をいれる。\n\nはなこ\nおかえりなさい。カタカナ\n', 'IPAGothic'],
  ['Chinese', 'INT. 厨房 - 夜\n\n小明打开了窗户。\n\n小明\n你好，世界。\n', 'BousungEG-Light-GB'],
  ['Korean', 'INT. 부엌 - 밤\n\n민수가 문을 연다.\n\n민수\n안녕하세요.\n', 'NanumGothicCoding'],
];

describe('letters the screenplay typeface lacks', () => {
  it.each(SCRIPTS)('prints every letter of a script in %s as a real glyph', async (language, script, face) => {
    const { bytes, warning } = await renderScriptPdf(script, language, fonts);
    expect(warning).toBeNull();
    const glyphs = await drawnGlyphs(bytes);
    expect(glyphs.filter((glyph) => glyph.text.trim() !== '' && !glyph.outlined)).toEqual([]);
    const drawn = new Set(glyphs.map((glyph) => glyph.text).join(''));
    for (const char of script.replace(/\s/g, '')) expect(drawn.has(char), char).toBe(true);
    expect(glyphs.some((glyph) => glyph.face.startsWith(face))).toBe(true);
    // Left-to-right scripts copy out line for line.
    if (language !== 'Hebrew') {
      const text = pdfText(bytes);
      for (const line of script.split('\n').filter((l) => l.trim() !== '')) {
        expect(text).toContain(line.trim());
      }
    }
  });

  it('keeps the column: a monospaced fallback face takes the page’s character width', async () => {
    const { bytes } = await renderScriptPdf('INT. HALL - NIGHT\n\nЖдёт.\n', 'x', fonts);
    const content = execFileSync('pdftotext', ['-bbox', '-', '-'], { input: Buffer.from(bytes), encoding: 'utf8' });
    const word = content.match(/xMin="([\d.]+)"[^>]*xMax="([\d.]+)"[^>]*>Ждёт\.</);
    expect(word).not.toBeNull();
    expect(Number(word![2]) - Number(word![1])).toBeCloseTo(5 * 7.2, 0);
  });

  it.each([
    ['English', 'INT. HALL - NIGHT\n\nCafé au lait.\n', []],
    ['Russian', 'Маша ждёт.\n', ['mono-regular.ttf']],
    ['Japanese', 'はなこ、台所。\n', ['mono-regular.ttf', 'sans.ttf', 'cjk-ja.ttf']],
    ['Chinese', '小明，厨房。\n', ['mono-regular.ttf', 'sans.ttf', 'cjk-zh.ttf']],
  ])('fetches, for a script in %s, only the fallback faces it needs', async (_language, script, expected) => {
    const asked: string[] = [];
    const source = fonts.fallback!;
    await renderScriptPdf(script, 'x', { ...fonts, fallback: (file) => (asked.push(file), source(file)) });
    expect(asked).toEqual(expected);
  });

  it('reports a letter no face has once, draws it as a box, and copies it out as itself', async () => {
    const { bytes, warning } = await renderScriptPdf('A clapper 🎬 and 🎬 again.\n', 'x', fonts);
    expect(warning).toBe(missingLettersWarning(['🎬']));
    expect(warning).toContain('🎬 (U+1F3AC)');
    expect(pdfText(bytes)).toContain('A clapper 🎬 and 🎬 again.');
    expect((await drawnGlyphs(bytes)).filter((glyph) => !glyph.outlined && glyph.text.trim() !== '').length).toBeGreaterThan(0);
  });

  it('without fallback faces, prints such letters as boxes and says which', async () => {
    const { warning } = await renderScriptPdf('Маша.\n', 'x', diskFonts({ fallback: false }));
    expect(warning).toBe(missingLettersWarning(['М', 'а', 'ш']));
  });

  it.each([
    [['ж'], 'This character has no typeface to print it and shows as an empty box: ж (U+0436).'],
    [
      Array.from('abcdefghij'),
      'These characters have no typeface to print them and show as empty boxes: a (U+0061), b (U+0062), c (U+0063), ' +
        'd (U+0064), e (U+0065), f (U+0066), g (U+0067), h (U+0068) and 2 more.',
    ],
  ])('warns of %j', (missing, expected) => {
    expect(missingLettersWarning(missing)).toBe(expected);
  });
});
