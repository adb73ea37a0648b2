// @vitest-environment node
// Letters the screenplay typeface lacks, printed from the fallback faces the program finds on the
// system; read back from the written file's own faces and by the system's PDF text tool.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { isInvisible } from './faceChoice';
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

/** Words as the system's PDF text tool places them: line by line, left to right. */
function pdfWords(bytes: Uint8Array): { y: number; xMin: number; xMax: number; text: string }[] {
  const boxes = execFileSync('pdftotext', ['-bbox', '-', '-'], { input: Buffer.from(bytes), encoding: 'utf8' });
  return [...boxes.matchAll(/xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)"[^>]*>([^<]*)</g)].map((word) => ({
    xMin: Number(word[1]),
    y: Number(word[2]),
    xMax: Number(word[3]),
    text: word[4],
  }));
}

/** The first and last columns of a page rendered in grey with any ink in them (at 72 dpi, points). */
function inkedColumns(pgm: Buffer): { first: number; last: number } {
  const header = /^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(pgm.toString('latin1', 0, 64))!;
  const [width, height] = [Number(header[1]), Number(header[2])];
  const pixels = pgm.subarray(header[0].length);
  let first = width;
  let last = -1;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      if (pixels[y * width + x] < 128) {
        first = Math.min(first, x);
        last = Math.max(last, x);
      }
    }
  }
  return { first, last };
}

// [language, script, face, whether the text tool reads its lines back as typed]
const SCRIPTS: [language: string, script: string, face: string, copies: boolean][] = [
  ['Russian', 'ИНТ. КУХНЯ - НОЧЬ\n\nМаша ставит чайник.\n\nМАША\nТы опять опоздал?\n', 'DejaVuSansMono', true],
  ['Greek', 'ΕΣΩΤ. ΣΠΙΤΙ - ΝΥΧΤΑ\n\nΗ Ελένη ανοίγει το παράθυρο.\n\nΕΛΕΝΗ\nΚαλησπέρα.\n', 'DejaVuSansMono', true],
  ['Hebrew', 'INT. KITCHEN - NIGHT\n\nשרה פותחת את הדלת.\n\nשרה\nשלום לכולם\n', 'NotoSansHebrew', false],
  ['Japanese', 'INT. 台所 - 夜\n\nはなこはお茶をいれる。\n\nはなこ\nおかえりなさい。カタカナ\n', 'IPAGothic', true],
  ['Chinese', 'INT. 厨房 - 夜\n\n小明打开了窗户。\n\n小明\n你好，世界。\n', 'BousungEG-Light-GB', true],
  ['Korean', 'INT. 부엌 - 밤\n\n민수가 문을 연다.\n\n민수\n안녕하세요.\n', 'NanumGothicCoding', true],
  ['Hindi', 'INT. रसोई - रात\n\nप्रिया खिड़की खोलती है।\n\nप्रिया\n(धीरे से)\nनमस्ते दोस्त।\n', 'Lohit-Devanagari', false],
  ['Bengali', 'INT. রান্নাঘর - রাত\n\nঅনিতা জানালা খোলে।\n\nঅনিতা\nনমস্কার বন্ধু।\n', 'Lohit-Bengali', false],
  ['Tamil', 'INT. சமையலறை - இரவு\n\nமீனா ஜன்னலைத் திறக்கிறாள்.\n\nமீனா\nவணக்கம் நண்பா.\n', 'Lohit-Tamil', false],
  ['Thai', 'INT. ห้องครัว - กลางคืน\n\nมาลีเปิดหน้าต่าง\n\nมาลี\nสวัสดีเพื่อน\n', 'Loma', false],
  ['Amharic', 'INT. ወጥ ቤት - ሌሊት\n\nአልማዝ መስኮቱን ከፍታ ትመለከታለች።\n\nአልማዝ\nሰላም ወዳጄ፣ ምን ሆነ?\n', 'AbyssinicaSIL', true],
  ['Armenian', 'INT. ԽՈՀԱՆՈՑ - ԳԻՇԵՐ\n\nԱննան բացում է պատուհանը։\n\nԱՆՆԱ\nԲարև, ընկեր։\n', 'DejaVuSansMono', true],
  // Georgian headings keep the letters as typed: their capitals are not how Georgian writes one.
  ['Georgian', 'INT. სამზარეულო - ღამე\n\nნინო ფანჯარას აღებს.\n\nნინო\nგამარჯობა, მეგობარო.\n', 'DejaVuSansMono', true],
  ['Vietnamese', 'INT. NHÀ BẾP - ĐÊM\n\nMai mở cửa sổ. Ở đằng xa, tiếng chuông ngân.\n\nMAI\nChuyện gì đã xảy ra thế?\n', 'DejaVuSansMono', true],
  ['emoji', 'INT. PARTY - NIGHT 🎉\n\nZoë waves 👋 at the café crowd.\n\nZOË\nCheers ☕ to the 🎂 night!\n', 'Symbola', true],
  ['Greek with accents', 'INT. ΣΠΙΤΙ - ΝΥΧΤΑ\n\nἀρχὴ ᾠδή ὕδωρ Ἀθῆναι ῥήτωρ.\n', 'DejaVuSansMono', true],
  ['Vietnamese typed as letters and marks', 'Nguyễn Thị Thủy mở cửa sổ.\n\nMAI\nChuyện gì đã xảy ra thế?\n'.normalize('NFD'), 'DejaVuSansMono', true],
  ['emoji with skin tones and joined families', 'A family 👨‍👩‍👧‍👦 waves 👋🏽 and 🧑🏻‍💻 codes ❤️.\n', 'Symbola', false],
  ['Arabic with numbers inside', 'ليلى تنتظر 3 رجال منذ الساعة 12:30.\n\nليلى\nلدي ٣ أطفال.\n', 'NotoNaskhArabic', false],
  ['Persian with a non-joiner', 'مریم می‌خواهد برود.\n', 'NotoNaskhArabic', false],
  // The letters Urdu adds to Arabic from the same face as the rest of each word.
  ['Urdu', 'INT. باورچی خانہ - رات\n\nعائشہ کھڑکی کھولتی ہے۔\n\nعائشہ\nیہ ڈاکٹر کا گھر ہے؟\n', 'NotoNaskhArabic', false],
  // Stacked consonants and vowels over and under their letters, set by the face's own rules.
  ['Tibetan', 'INT. ཁང་པ། - མཚན་མོ།\n\nསྒྲོལ་མ་སྒོ་ཕྱེ་བ་རེད།\n\nསྒྲོལ་མ\nབཀྲ་ཤིས་བདེ་ལེགས།\n', 'NotoSerifTibetan', false],
  ['Cherokee', 'INT. ᎠᏓᏁᎸ - ᏒᏃᏱ\n\nᏌᏊ ᎠᏍᎦᏯ ᎦᎶᎯᏍᏗ ᏚᏍᏚᎢ.\n\nᏌᏊ\nᎣᏏᏲ ᏙᎯ.\n', 'NotoSansCherokee', true],
  // Each letter of old Hangul apart, as no face here joins them into a syllable; an old initial's
  // modern vowel from a second face.
  ['old Hangul', 'INT. 서울 - 밤\n\n나랏말ᄊᆞ미 듕귁에 달아 문ᄍᆞ와로 서르 ᄉᆞᄆᆞ디 아니ᄒᆞᆯᄊᆡ.\n\n세종\nᄫᅵ ᅀᅵ ᅙᅡ ᄇᆡᆨ셩이\n', 'DroidSansFallback', false],
  // Its vowels written before their consonant and its stacked consonants set in order by the shaper.
  ['Khmer', 'INT. ផ្ទះបាយ - យប់\n\nស្រី បើក បង្អួច។\n\nស្រី\nសួស្តី មិត្ត។\n', 'KhmerOSsys', false],
  // A letter with its cantillation mark from the face that has both, the mark on its letter.
  ['Hebrew with cantillation', 'INT. KITCHEN - NIGHT\n\nבְּרֵאשִׁ֖ית בָּרָ֣א אֱלֹהִ֑ים\n', 'NotoSansHebrew', false],
  ['Japanese set for vertical lines', 'INT. 台所 - 夜\n\nはなこ︵小声︶︐︑︒︙\n\nはなこ\n﹁引用﹂﹃二重﹄︱\n', 'DroidSansFallback', true],
];

describe('letters the screenplay typeface lacks', () => {
  it.each(SCRIPTS)('prints every letter of a script in %s as a real glyph', async (language, script, face, copies) => {
    const { bytes, warning } = await renderScriptPdf(script, language, fonts);
    expect(warning).toBeNull();
    const glyphs = await drawnGlyphs(bytes);
    expect(glyphs.filter((glyph) => glyph.text.trim() !== '' && !glyph.outlined)).toEqual([]);
    // A shaped vowel of two parts is drawn as its parts.
    const drawn = new Set(glyphs.map((glyph) => glyph.text).join('').normalize('NFD'));
    for (const char of script.replace(/\s/g, '').normalize('NFD')) {
      if (!isInvisible(char.codePointAt(0)!)) expect(drawn.has(char), char).toBe(true);
    }
    expect(glyphs.some((glyph) => glyph.face.startsWith(face))).toBe(true);
    // Scripts drawn letter by letter copy out line for line.
    if (copies) {
      const text = pdfText(bytes).normalize('NFC');
      for (const line of script.split('\n').filter((l) => l.trim() !== '')) {
        expect(text).toContain(line.trim().normalize('NFC'));
      }
    }
    // Nothing is drawn past the page's margins.
    for (const word of pdfWords(bytes)) {
      expect(word.xMin, word.text).toBeGreaterThanOrEqual(107.5);
      expect(word.xMax, word.text).toBeLessThanOrEqual(540.5);
    }
  });

  // Long enough to wrap in every column, so a letter counted narrower than it prints runs past it.
  it.each([
    ['Japanese', 'はなこは窓を開けて、雨の中で立っている三人の男を暗い通りに見つける。彼女は静かにお茶をいれる。', 'おかえりなさい。一晩中ずっと待っていたのよ。どうしたの？何があったの？'],
    ['Chinese', '小明打开窗户，看见三个男人站在黑暗的街道上，雨一直下个不停。他慢慢地泡了一杯茶。', '你好，朋友。我整个晚上都在等你。到底发生了什么事情？'],
    ['Korean', '민수가 창문을 열고 어두운 거리에서 비를 맞으며 서 있는 세 남자를 바라본다. 그는 천천히 차를 끓인다.', '안녕, 친구. 나는 저녁 내내 너를 기다렸어. 도대체 무슨 일이 있었던 거야?'],
    ['Thai', 'มาลีเปิดหน้าต่างแล้วมองออกไปข้างนอกเห็นผู้ชายสามคนยืนอยู่กลางสายฝนบนถนนที่มืดมิดเธอค่อยๆชงชาอย่างเงียบๆ', 'สวัสดีเพื่อนฉันรอเธออยู่ทั้งคืนเลยนะเกิดอะไรขึ้นกันแน่'],
    ['Tamil', 'மீனா ஜன்னலைத் திறந்து இருண்ட தெருவில் மழையில் நிற்கும் மூன்று ஆண்களைப் பார்க்கிறாள்.', 'வணக்கம் நண்பா, நான் மாலை முழுவதும் உனக்காகக் காத்திருந்தேன்.'],
    ['Hindi', 'प्रिया खिड़की खोलती है और अँधेरी सड़क पर बारिश में खड़े तीन आदमियों को देखती है।', 'नमस्ते दोस्त, मैं पूरी शाम तुम्हारा इंतज़ार कर रही थी। क्या हुआ?'],
    ['Amharic', 'አልማዝ መስኮቱን ከፍታ በዝናብ ውስጥ የቆሙትን ሦስት ሰዎች በጨለማው መንገድ ላይ ትመለከታለች። አልማዝ መስኮቱን ከፍታ።', 'ሰላም ወዳጄ፣ ምሽቱን በሙሉ ስጠብቅህ ነበር። ምን ሆነ? ሰላም ወዳጄ፣ ምሽቱን በሙሉ።'],
    ['emoji', 'A cake 🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂 and more 🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉 cheers.', 'Cheers ☕☕☕☕☕☕☕☕☕☕☕☕☕☕☕☕ to all of you tonight!'],
  ])('keeps %s in its columns, each word clear of the next', async (_language, action, dialogue) => {
    const { bytes } = await renderScriptPdf(`INT. HALL - NIGHT\n\n${action}\n\nMARA\n${dialogue}\n`, 'x', fonts);
    const words = pdfWords(bytes);
    const dialogueLines = new Set<number>();
    for (const word of words) if (word.xMin >= 179 && word.xMin < 181) dialogueLines.add(word.y);
    expect(dialogueLines.size).toBeGreaterThan(1);
    for (const [index, word] of words.entries()) {
      expect(word.xMax, word.text).toBeLessThanOrEqual((dialogueLines.has(word.y) ? 180 + 35 * 7.2 : 540) + 0.5);
      const next = words[index + 1];
      if (next && next.y === word.y) expect(next.xMin, `${word.text} ${next.text}`).toBeGreaterThanOrEqual(word.xMax - 0.5);
    }
  });

  it.each([
    // [script, the line's words as the text tool reads them, left to right on the page]
    ['שרה פותחת את הדלת ורואה שיש 3 מכתבים.', ['.םיבתכמ', '3', 'שיש', 'האורו', 'תלדה', 'תא', 'תחתופ', 'הרש']],
    ['עלה 20 שקל (בערך)', ['(ךרעב)', 'לקש', '20', 'הלע']],
    ['ليلى تنتظر 3 رجال.', ['.لاجر', '3', 'رظتنت', 'ىليل']],
  ])('draws a right-to-left line in the order it reads: %s', async (line, words) => {
    const { bytes } = await renderScriptPdf(`${line}\n`, 'x', fonts);
    const drawnWords = pdfWords(bytes).sort((a, b) => a.xMin - b.xMin);
    expect(drawnWords.map((word) => word.text)).toEqual(words);
  });

  it('draws a line of a left-to-right paragraph left to right, though a Hebrew word opens it', async () => {
    const script = 'Mara reads the letter aloud to everyone in the old kitchen: שלום לכולם today.\n';
    const words = pdfWords((await renderScriptPdf(script, 'x', fonts)).bytes);
    const second = words.filter((word) => word.y > words[0].y + 6).sort((a, b) => a.xMin - b.xMin);
    // Left to right, the Hebrew phrase stands first (its words as drawn), then the English word.
    expect(second.map((word) => word.text)).toEqual(['םלוכל', 'םולש', 'today.']);
    expect(second[0].xMin).toBeCloseTo(108, 0);
  });

  it('keeps a non-joiner between the parts of a Persian word: its letters take the forms it asks for', async () => {
    const glyphsOf = async (word: string) => (await drawnGlyphs((await renderScriptPdf(`${word}\n`, 'x', fonts)).bytes)).map((glyph) => glyph.glyph);
    // Without the non-joiner the word's two parts join; with it, the first ends in its final form.
    expect(await glyphsOf('می\u200cخواهم')).not.toEqual(await glyphsOf('میخواهم'));
  });

  it('sets a right-to-left paragraph against its column’s right edge, its first words on its first line', async () => {
    const script =
      'שרה פותחת את הדלת ורואה שיש שלושה מכתבים על השולחן, ואחד מהם מ-John Smith משנת 1999.\n\n' +
      'שרה\nשלום לכולם, אני Mara והגעתי מ-London לפני 3 ימים.\n';
    const words = pdfWords((await renderScriptPdf(script, 'x', fonts)).bytes);
    // Words of two faces on one line stand a little apart in height.
    const lines = new Map<number, typeof words>();
    for (const word of words) lines.set(Math.round(word.y / 12), [...(lines.get(Math.round(word.y / 12)) ?? []), word]);
    const rows = [...lines.values()].map((line) => line.sort((a, b) => a.xMin - b.xMin));
    // Action, then the cue (where it stood), then the speech: each line's right end and its words.
    expect(rows.map((row) => Math.round(row[row.length - 1].xMax))).toEqual([540, 540, 288, 432, 432]);
    expect(rows[0][rows[0].length - 1].text).toBe('הרש');
    expect(rows[1].map((word) => word.text)).toEqual(['.1999', 'תנשמ', 'John', 'Smith-מ']);
    expect(rows[3][rows[3].length - 1].text).toBe('םולש');
    expect(rows[4].map((word) => word.text)).toContain('London-מ');
  });

  it('keeps a Chinese or Japanese closing mark with the letter before it, and an opening mark with the one after', async () => {
    // Cut at the column's edge alone, the speech's second line would open with "。" and the action's
    // first line end with "「".
    const speech = 'あなたが来るまでずっと待っていたの。それから「どうしたの」と聞いたら（小さな声で）答えた。';
    const action = '小明打开窗户看见三个男人站在黑暗的街道上雨一直下个不停他说「好的」。他慢慢地泡了一杯茶，然后坐下来等待。';
    const text = pdfText((await renderScriptPdf(`${action}\n\nはなこ\n${speech}\n`, 'x', fonts)).bytes);
    const lines = text.split('\n').map((line) => line.trim()).filter((line) => line !== '');
    expect(lines.length).toBeGreaterThan(4);
    for (const line of lines) {
      expect(line, line).not.toMatch(/^[、。，）」？！]/);
      expect(line, line).not.toMatch(/[「（]$/);
    }
    expect(lines.join('')).toBe(`${action}はなこ${speech}`);
  });

  it('prints a flag as its two letters: no face has flags, and the symbols face boxes each letter', async () => {
    const asked: string[] = [];
    const source = fonts.fallback!;
    const { bytes, warning } = await renderScriptPdf('A flag 🇫🇷 waves.\n', 'x', { ...fonts, fallback: (file) => (asked.push(file), source(file)) });
    expect(warning).toBeNull();
    expect(asked).toEqual([]);
    expect(pdfText(bytes)).toContain('A flag FR waves.');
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
    ['Hindi', 'प्रिया।\n', ['mono-regular.ttf', 'sans.ttf', 'devanagari.ttf']],
    // Neither the Chinese nor the Japanese face has Hangul.
    ['Korean', '민수, 부엌. ㅋㅋ\n', ['mono-regular.ttf', 'sans.ttf', 'cjk-ko.ttf']],
  ])('fetches, for a script in %s, only the fallback faces it needs', async (_language, script, expected) => {
    const asked: string[] = [];
    const source = fonts.fallback!;
    await renderScriptPdf(script, 'x', { ...fonts, fallback: (file) => (asked.push(file), source(file)) });
    expect(asked).toEqual(expected);
  });

  it('reports a letter no face has once, draws it as a box, and copies it out as itself', async () => {
    const { bytes, warning } = await renderScriptPdf('An eye 𓂀 and 𓂀 again.\n', 'x', fonts);
    expect(warning).toBe(missingLettersWarning(['𓂀']));
    expect(warning).toContain('𓂀 (U+13080)');
    expect(pdfText(bytes)).toContain('An eye 𓂀 and 𓂀 again.');
    expect((await drawnGlyphs(bytes)).filter((glyph) => !glyph.outlined && glyph.text.trim() !== '').length).toBeGreaterThan(0);
  });

  it('keeps Lao in its column: the monospaced face gives each mark a cell until it is set on its letter', async () => {
    const lao = 'ມາລີເປີດປ່ອງຢ້ຽມແລ້ວເບິ່ງອອກໄປຂ້າງນອກເຫັນຜູ້ຊາຍສາມຄົນຢືນຢູ່ກາງສາຍຝົນເທິງຖະໜົນທີ່ມືດມົວນາງຄ່ອຍໆຊົງຊາຢ່າງງຽບໆ';
    const words = pdfWords((await renderScriptPdf(`${lao}\n`, 'x', fonts)).bytes);
    expect(new Set(words.map((word) => word.y)).size).toBeGreaterThan(1);
    for (const word of words) expect(word.xMax, word.text).toBeLessThanOrEqual(540.5);
  });

  it.each([
    ['marks stacked on Latin letters', 'Z\u0364\u0351a\u0350l\u0352g\u0357o\u035b hums.\n', []],
    ['mathematical letters', 'Let 𝐀 be 𝒜 and 𝔅.\n', []],
    ['a flag named by tags after its black flag', 'Go 🏴\u{e0067}\u{e0062}\u{e0073}\u{e0063}\u{e0074}\u{e007f} team.\n', []],
    ['Hangul Extended-A, which no face here has', 'ꥠꥡ\n', ['ꥠ', 'ꥡ']],
    ['a Hangul tone mark after a syllable', '부\u302e\n', ['\u302e']],
    ['Hangul letters and vertical punctuation no face here has', 'ꥠ ︲ ᄀ\n', ['ꥠ', '︲']],
  ])('names in its warning only letters no face has: %s', async (_name, script, missing) => {
    const { warning } = await renderScriptPdf(script, 'x', fonts);
    expect(warning).toBe(missingLettersWarning(missing));
  });

  it.each([
    ['Hebrew with cantillation', 'בְּרֵאשִׁ֖ית שָׁל֣וֹם\n', 'בראשיתלו\u0596\u05a3'],
    ['Urdu, its letters Arabic lacks among those it shares', 'یہ ڈاکٹر کا گھر ہے۔\n', 'یہڈاکٹرگھے'],
  ])('draws every letter of %s from one face, so no word is split between two', async (_name, script, letters) => {
    const glyphs = await drawnGlyphs((await renderScriptPdf(script, 'x', fonts)).bytes);
    const faceOf = (letter: string) => [...new Set(glyphs.filter((glyph) => glyph.text.includes(letter)).map((glyph) => glyph.face.replace(/^[A-Z]{6}\+/, '')))];
    const faces = new Set(Array.from(letters, (letter) => faceOf(letter).join(' ')));
    expect([...faces]).toHaveLength(1);
    expect([...faces][0]).not.toBe('');
  });

  it('prints Myanmar as boxes and says why, rather than print its vowels out of order', async () => {
    const { bytes, warning } = await renderScriptPdf('Mara: မေ and 𓂀\n', 'x', fonts);
    expect(warning).toBe(
      'This character has no typeface to print it and shows as an empty box: 𓂀 (U+13080). ' +
        'Myanmar letters cannot be printed in their right order and show as empty boxes: မ (U+1019), ေ (U+1031).',
    );
    expect(pdfText(bytes)).toContain('Mara: မေ and 𓂀');
    expect((await drawnGlyphs(bytes)).filter((glyph) => glyph.face.includes('Padauk'))).toEqual([]);
  });

  it('draws a mark no face has as a box beside its letter, the letter whole', async () => {
    const { bytes, warning } = await renderScriptPdf('بَ\u08d4\n', 'x', fonts);
    expect(warning).toBe(missingLettersWarning(['\u08d4']));
    const glyphs = await drawnGlyphs(bytes);
    expect(glyphs.filter((glyph) => glyph.text.includes('ب')).every((glyph) => glyph.outlined)).toBe(true);
    expect(glyphs.filter((glyph) => glyph.glyph === 0).length).toBe(1);
  });

  it('takes a vertical bracket from a face that draws it, not from the Chinese face that maps it to nothing', async () => {
    const { bytes, warning } = await renderScriptPdf('小明︵你好︶。\n', 'x', fonts);
    expect(warning).toBeNull();
    const brackets = (await drawnGlyphs(bytes)).filter((glyph) => '︵︶'.includes(glyph.text));
    expect(brackets.map((glyph) => [glyph.text, glyph.face, glyph.outlined])).toEqual([
      ['︵', 'DroidSansFallback', true],
      ['︶', 'DroidSansFallback', true],
    ]);
    expect(pdfText(bytes)).toContain('小明︵你好︶。');
  });

  it.each([
    ['Tibetan', `${'བོད་ཀྱི་སྐད་ཡིག་ནི་ '.repeat(6)}\n`, 108, 540],
    // Three cells: a vowel drawn where its outline sits, not where the face's rules put it, ran
    // past the letter it belongs on.
    ['Tibetan vowels over their letters', 'ནི ནོ\n', 108, 108 + 3 * 7.2],
    ['Hangul tone marks, one box each', '부\u302e\u302f 부\n', 108, 108 + 7 * 7.2],
    ['Myanmar boxes', `${'မြန်မာစာသည်စကားလုံးများကြားတွင်နေရာမထားပါ'.repeat(2)}\n`, 108, 540],
    // Sixteen cells against the right edge: the vowel marks sit on their letters and take none.
    ['Arabic with its vowel marks', 'مَرْيَمُ تَفْتَحُ البَابَ.\n', 540 - 16 * 7.2, 540],
    ['a right-to-left line with boxes', 'مریم می‌خواهد برود. یہ اردو کا جملہ ہے جو نستعلیق میں لکھا جاتا ہے۔\n', 108, 540],
  ])('keeps %s inside the cells the line takes', async (_name, script, left, right) => {
    const folder = mkdtempSync(path.join(tmpdir(), 'qw-boxes-'));
    try {
      const file = path.join(folder, 'boxes.pdf');
      writeFileSync(file, (await renderScriptPdf(script, 'x', fonts)).bytes);
      // Drawn, not read: the text tool places a box's letters by how many there are.
      const png = path.join(folder, 'page');
      execFileSync('pdftoppm', ['-r', '72', '-gray', '-singlefile', '-f', '1', '-l', '1', file, png]);
      const inked = inkedColumns(readFileSync(`${png}.pgm`));
      expect(inked.first).toBeGreaterThanOrEqual(left - 1);
      expect(inked.last).toBeLessThanOrEqual(right + 1);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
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
