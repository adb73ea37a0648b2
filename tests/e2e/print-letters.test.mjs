// Letters the screenplay typeface lacks, in the real window: the read view draws them from the
// system's fallback faces the program serves under the page's font path, and the PDF export embeds
// subsets of the same faces, so every letter prints as itself, shaped where a script joins its
// letters, and wide letters keep their column; one letter no face has is named in the export's notice.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { programsStoppedAtEnd, waitFor } from './driver.mjs';
import { clickNamed, editorText, noticeWith, run, runFileMenu, saveScreenshot, screenshotFolder, startWithDialogs } from './writing.mjs';

const SCRIPT = `INT. КУХНЯ - НОЧЬ

Маша ставит чайник. Ελένη ανοίγει το παράθυρο.

MARA
שלום לכולם

はなこ
おかえりなさい。台所は寒い。

小明打开窗户，看见三个男人站在黑暗的街道上，雨一直下个不停。他慢慢地泡了一杯茶。

प्रिया खिड़की खोलती है। มาลีเปิดหน้าต่าง አልማዝ ሰላም ወዳጄ።

A clapper 🎬 and an eye 𓂀 on the table.

မြန်မာ စာ ကြေ
`;

const running = programsStoppedAtEnd();

test('letters the screenplay typeface lacks read and print as themselves', async () => {
  const program = await startWithDialogs(running);
  const { home } = program.folders;
  const script = path.join(home, 'Letters.fountain');
  await writeFile(script, SCRIPT);
  await program.answerDialogs(`accept ${script}`);
  await runFileMenu(program, 'Open…');
  await waitFor(async () => (await editorText(program)).includes('おかえりなさい'), { what: 'the script to open' });

  // The read view fetches the faces its letters need, and only those.
  await clickNamed(program, '.writer-pane__tab', 'Read');
  const loaded = await waitFor(
    () =>
      program.execute(`
        const faces = [...document.fonts].filter((face) => face.family.includes('Screenplay Fallback'));
        const done = faces.filter((face) => face.status === 'loaded').map((face) => face.family.replace(/["']/g, ''));
        const wanted = ['Japanese', 'Chinese', 'Sans', 'Hebrew', 'Devanagari', 'Thai', 'Ethiopic', 'Symbols', 'Myanmar'];
        return wanted.every((name) => done.includes('Screenplay Fallback ' + name)) ? [...new Set(done)].sort() : false;`),
    { what: 'the fallback faces of the read view' },
  );
  assert.deepEqual(
    loaded,
    ['Chinese', 'Devanagari', 'Ethiopic', 'Hebrew', 'Japanese', 'Mono', 'Myanmar', 'Sans', 'Symbols', 'Thai'].map((name) => `Screenplay Fallback ${name}`),
  );
  assert.equal(await program.execute(`return document.querySelector('.writer-read__body').lang`), 'ja');
  await saveScreenshot(program, 'print-letters-read-view');
  // A name off the fixed list is not served, whatever it names.
  const refused = await program.executeAsync(
    `const done = arguments[arguments.length - 1];
     Promise.all(['/fonts/fallback/..%2F..%2Fetc%2Fpasswd', '/fonts/fallback/DejaVuSans.ttf'].map((url) => fetch(url).then((r) => r.status)))
       .then(done, (error) => done([String(error)]));`,
  );
  assert.ok(refused.every((status) => status === 404), `refused with ${refused}`);

  await program.answerDialogs(`accept ${path.join(home, 'letters')}`);
  await runFileMenu(program, 'Export', 'PDF');
  const notice = await noticeWith(program, 'Exported letters.pdf.');
  assert.match(notice, /no typeface to print it and shows as an empty box: 𓂀 \(U\+13080\)/);
  // Read draws Myanmar; the PDF's shaper would print its vowels out of order, so it says so.
  assert.match(notice, /Myanmar letters cannot be printed in their right order and show as empty boxes: မ \(U\+1019\)/);
  const pdf = path.join(home, 'letters.pdf');
  const { stdout: fonts } = await run('pdffonts', [pdf]);
  for (const face of ['CourierPrime-Regular', 'DejaVuSansMono', 'NotoSansHebrew-Regular', 'IPAGothic', 'Lohit-Devanagari', 'Loma', 'AbyssinicaSIL-Regular', 'Symbola']) {
    // Every face a subset, with its tag.
    assert.match(fonts, new RegExp(`[A-Z]{6}\\+${face}\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes`), `${face} in ${fonts}`);
  }
  const { stdout: printed } = await run('pdftotext', ['-enc', 'UTF-8', pdf, '-']);
  for (const wanted of ['INT. КУХНЯ - НОЧЬ', 'Маша ставит чайник. Ελένη ανοίγει το παράθυρο.', 'おかえりなさい。台所は寒い。', 'A clapper 🎬 and an eye 𓂀 on the table.']) {
    assert.ok(printed.includes(wanted), `${wanted} in ${printed}`);
  }
  // Chinese letters take two cells each, so the action wraps inside its column.
  const { stdout: boxes } = await run('pdftotext', ['-bbox', pdf, '-']);
  const right = Math.max(...[...boxes.matchAll(/xMax="([\d.]+)"/g)].map((word) => Number(word[1])));
  assert.ok(right <= 540.5, `text reaches ${right} pt, past the right edge of the action column at 540`);
  assert.ok(printed.includes('小明打开窗户'), printed);
});

const WRITTEN_ITS_OWN_WAY = `INT. מטבח - לילה

שרה פותחת את הדלת ורואה שיש שלושה מכתבים על השולחן, ואחד מהם מ-John Smith משנת 1999.

שרה
(בשקט)
שלום לכולם, אני Mara והגעתי מ-London לפני 3 ימים.

はなこ
あなたが来るまでずっと待っていたの。それから「どうしたの」と聞いたら（小さな声で）答えた。

มาลีเปิดหน้าต่างแล้วมองออกไปข้างนอกเห็นผู้ชายสามคนยืนอยู่กลางสายฝนบนถนนที่มืดมิดเธอค่อยๆชงชาอย่างเงียบๆ
`;
const THAI = WRITTEN_ITS_OWN_WAY.trim().split('\n').at(-1);
const CLOSING_FIRST = /^[、。，）」？！]/;
const OPENING_LAST = /[「（]$/;

test('right-to-left paragraphs end at their column\'s right edge, and East Asian and Thai lines break where their writers break them', async () => {
  const program = await startWithDialogs(running);
  const { home } = program.folders;
  const script = path.join(home, 'Directions.fountain');
  await writeFile(script, WRITTEN_ITS_OWN_WAY);
  await program.answerDialogs(`accept ${script}`);
  await runFileMenu(program, 'Open…');
  await waitFor(async () => (await editorText(program)).includes('どうしたの'), { what: 'the script to open' });

  await clickNamed(program, '.writer-pane__tab', 'Read');
  const read = await waitFor(
    () =>
      program.execute(`
        const sheet = document.querySelector('.writer-read__sheet');
        const runs = [...document.querySelectorAll('.writer-read__run')];
        if (!sheet || runs.length < 10 || document.fonts.status !== 'loaded') return false;
        const box = sheet.getBoundingClientRect();
        const points = (x) => Math.round(((x - box.left) / box.width) * 612 * 10) / 10;
        return {
          segmenter: typeof Intl.Segmenter,
          runs: runs.map((run) => {
            const { left, right } = run.getBoundingClientRect();
            return { text: run.textContent, direction: getComputedStyle(run).direction, left: points(left), right: points(right) };
          }),
        };`),
    { what: 'the read view to draw its page' },
  );
  await saveScreenshot(program, 'print-letters-directions-read-view');
  assert.equal(read.segmenter, 'function', 'the engine breaks words');
  const runOf = (start) => read.runs.find((run) => run.text.startsWith(start));
  // Action, parenthetical and speech lines end at their column's right edge and read right to left,
  // a line that opens with a Latin name too; the cue and the heading stay where they stood.
  for (const [start, edge] of [['שרה פותחת', 540], ['מ-John', 540], ['(בשקט)', 367.2], ['שלום לכולם', 432], ['מ-London', 432]]) {
    const run = runOf(start);
    assert.ok(run, `${start} in ${JSON.stringify(read.runs)}`);
    assert.equal(run.direction, 'rtl', start);
    assert.ok(Math.abs(run.right - edge) < 1, `${start} ends at ${run.right}, not ${edge}`);
  }
  const cue = read.runs.find((run) => run.text === 'שרה');
  assert.ok(Math.abs(cue.left - 266.4) < 1, `the cue starts at ${cue.left}`);
  assert.ok(Math.abs(runOf('INT.').left - 108) < 1);
  const speech = read.runs.filter((run) => /[ぁ-ん]/.test(run.text) && run.text !== 'はなこ').map((run) => run.text);
  assert.ok(speech.length > 1, JSON.stringify(speech));
  for (const line of speech) assert.ok(!CLOSING_FIRST.test(line) && !OPENING_LAST.test(line), line);
  // Each Thai line ends between two of the words Node's own breaker finds.
  const thai = read.runs.filter((run) => /[\u0e00-\u0e7f]/.test(run.text)).map((run) => run.text);
  assert.equal(thai.join(''), THAI);
  assert.ok(thai.length > 1, JSON.stringify(thai));
  const wordEnds = new Set([...new Intl.Segmenter('th', { granularity: 'word' }).segment(THAI)].map((word) => word.index + word.segment.length));
  let at = 0;
  for (const line of thai) assert.ok(wordEnds.has((at += line.length)), `${line} ends inside a word`);

  await program.answerDialogs(`accept ${path.join(home, 'directions')}`);
  await runFileMenu(program, 'Export', 'PDF');
  await noticeWith(program, 'Exported directions.pdf.');
  const pdf = path.join(home, 'directions.pdf');
  await run('pdftoppm', ['-png', '-r', '100', '-f', '1', '-l', '1', '-singlefile', pdf, path.join(screenshotFolder(), 'print-letters-directions-pdf')]);
  const { stdout: boxes } = await run('pdftotext', ['-bbox', pdf, '-']);
  const words = [...boxes.matchAll(/yMin="([\d.]+)" xMax="([\d.]+)"[^>]*>([^<]*)</g)].map((word) => ({ y: Math.round(Number(word[1]) / 12), right: Number(word[2]), text: word[3] }));
  const lineEnd = (text) => Math.max(...words.filter((word) => word.y === words.find((w) => w.text === text).y).map((word) => word.right));
  // The text tool reads a right-to-left word as drawn, left to right.
  assert.ok(Math.abs(lineEnd('הרש') - 540) < 0.5, `the action ends at ${lineEnd('הרש')}`);
  assert.ok(Math.abs(lineEnd('John') - 540) < 0.5, `its second line ends at ${lineEnd('John')}`);
  assert.ok(Math.abs(lineEnd('םולש') - 432) < 0.5, `the speech ends at ${lineEnd('םולש')}`);
  const { stdout: printed } = await run('pdftotext', ['-enc', 'UTF-8', pdf, '-']);
  const printedSpeech = printed.split('\n').filter((line) => /[ぁ-ん]/.test(line) && line.trim() !== 'はなこ');
  assert.deepEqual(printedSpeech.map((line) => line.trim()), speech);
});


const ALPHABETS = `INT. 서울 아파트 - 밤

민수가 창문을 열고 어두운 거리에서 비를 맞으며 서 있는 세 남자를 바라본다. 그는 천천히 차를 끓인다.

민수
안녕, 친구. 나는 저녁 내내 너를 기다렸어.

EXT. ԵՐԵՎԱՆ - ԳԻՇԵՐ

Աննան բացում է պատուհանը և նայում մութ փողոցում անձրևի տակ կանգնած երեք տղամարդկանց։

ԱՆՆԱ
Բարև, ընկեր։ Ես ամբողջ երեկո սպասում էի քեզ։

INT. სამზარეულო - ღამე

ნინო ფანჯარას აღებს და უყურებს სამ კაცს, რომლებიც ბნელ ქუჩაზე წვიმაში დგანან.

INT. ΣΠΊΤΙ ΤΗΣ ἙΛΈΝΗΣ - ΝΎΧΤΑ

Ἡ Ἑλένη ἀνοίγει τὸ παράθυρο· ᾠδή, ὕδωρ καὶ ῥήτωρ στὴν Ἀθῆναι.

ἙΛΈΝΗ
Καλησπέρα, φίλε. Σὲ περίμενα ὅλο τὸ βράδυ.

${'EXT. ĐƯỜNG NGUYỄN HUỆ - ĐÊM\n\nNguyễn Thị Thủy mở cửa sổ và nhìn thấy ba người đàn ông đứng dưới mưa trên con đường tối.\n\nTHỦY'.normalize('NFD')}
Chuyện gì đã xảy ra thế? Tôi đã đợi cả buổi tối.

INT. रसोई - रात

प्रिया क्षत्रिय खिड़की खोलती है और अँधेरी सड़क पर बारिश में खड़े तीन आदमियों को देखती है।

प्रिया
नमस्ते दोस्त, मैं पूरी शाम तुम्हारा इंतज़ार कर रही थी। क्या हुआ?

অনিতা জানালা খোলে এবং অন্ধকার রাস্তায় বৃষ্টিতে দাঁড়িয়ে থাকা তিনজন লোককে দেখে।

மீனா
வணக்கம் நண்பா, நான் மாலை முழுவதும் உனக்காகக் காத்திருந்தேன்.

አልማዝ መስኮቱን ከፍታ በዝናብ ውስጥ የቆሙትን ሦስት ሰዎች በጨለማው መንገድ ላይ ትመለከታለች።

${THAI}

សុភា បើក បង្អួច ហើយ មើល ស្ត្រី បី នាក់ ឈរ ក្នុង ភ្លៀង។

בְּרֵאשִׁ֖ית בָּרָ֣א אֱלֹהִ֑ים אֵ֥ת הַשָּׁמַ֖יִם וְאֵ֥ת הָאָֽרֶץ׃

A family 👨‍👩‍👧‍👦 waves 👋🏽 and 🧑🏻‍💻 codes, ❤️ and z̷̢a̶l̸g̴o̵ hums.

${'👨‍👩‍👧‍👦'.repeat(9)}

مریم می‌خواهد برود. ليلى تنتظر 3 رجال منذ الساعة 12:30 ودفعت 1,250.50 دولار.

یہ ڈاکٹر کا گھر ہے۔ བཀྲ་ཤིས་བདེ་ལེགས། སྒྲོལ་མ་ ᎣᏏᏲ ᏙᎯ.

Mara reads the letter aloud to everyone in the old kitchen: שלום לכולם today.

הנהג של המשפחה מהעיר הגדולה בצפון JOHNNY WALKER
(בשקט, to Mara)
שלום Mara, מה שלומך?

INT. CAFE\u0301 - DAY

The rain keeps falling on the tin roof of the kitchen while everyone waits for the news.

JOSE\u0301
Hola. The kettle whistles twice and the old radio in the corner plays a song nobody knows.

EXT. CAF\u00c9 - NIGHT

JOS\u00c9
Adiós.
`;
/** Paragraphs that print as typed: every letter of each must be on the sheets and in the PDF. */
const PRINTED_AS_TYPED = ALPHABETS.split('\n').filter((line) => line !== '' && !/^(INT|EXT)\./.test(line));
const squeezed = (text) => text.normalize('NFC').replace(/[\s\u200b-\u200f]/g, '');

test('each alphabet a writer brings shows in the editor, reads inside its column and prints whole, its names as typed', async () => {
  const program = await startWithDialogs(running);
  const { home } = program.folders;
  const script = path.join(home, 'Alphabets.fountain');
  await writeFile(script, ALPHABETS);
  await program.answerDialogs(`accept ${script}`);
  await runFileMenu(program, 'Open…');
  await waitFor(async () => (await editorText(program)).includes('서울 아파트'), { what: 'the script to open' });
  // The editor draws the lines near its view: scrolled through, it shows every line as typed.
  const shown = new Set();
  for (let step = 0; step < 40; step += 1) {
    const { lines, end } = await program.execute(`
      const scroller = document.querySelector('.cm-scroller');
      const lines = [...document.querySelectorAll('.cm-line')].map((line) => line.textContent.normalize('NFC'));
      const end = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 2;
      scroller.scrollTop += scroller.clientHeight / 2;
      return { lines, end };`);
    for (const line of lines) shown.add(line);
    if (end) break;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  for (const line of ALPHABETS.split('\n')) assert.ok(shown.has(line.normalize('NFC')), `the editor shows ${line}`);

  // Cast and Locations list the names as typed (in capitals where the alphabet has them).
  for (const [tab, card, names] of [
    ['Cast', '.writer-card', ['민수', 'ԱՆՆԱ', 'ἙΛΈΝΗ', 'THỦY', 'प्रिया', 'மீனா', 'הנהג של המשפחה מהעיר הגדולה בצפון JOHNNY WALKER']],
    ['Locations', '.writer-pane__locations-layer .writer-card', ['서울 아파트', 'ԵՐԵՎԱՆ', 'სამზარეულო', 'ΣΠΊΤΙ ΤΗΣ ἙΛΈΝΗΣ', 'ĐƯỜNG NGUYỄN HUỆ', 'रसोई']],
  ]) {
    await clickNamed(program, '.writer-pane__tabs button', tab);
    const cards = await waitFor(
      () => program.execute(`const cards = [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.normalize('NFC')); return cards.length > 0 && cards;`, [card]),
      { what: `the ${tab} cards` },
    );
    for (const name of names) assert.ok(cards.some((text) => text.includes(name)), `${name} in ${tab}: ${JSON.stringify(cards)}`);
    // A name typed once with "É" and once with "E" and its accent as a mark is one card.
    const twice = tab === 'Cast' ? 'JOSÉ' : 'CAFÉ';
    assert.equal(cards.filter((text) => text.includes(twice)).length, 1, `${twice} once in ${tab}: ${JSON.stringify(cards)}`);
  }

  // Read: every run inside the cells the page gave it, once the faces have come and the runs are fitted.
  await clickNamed(program, '.writer-pane__tabs button', 'Read');
  const runsNow = () =>
    program.execute(`
      if (document.fonts.status !== 'loaded') return null;
      const runs = [...document.querySelectorAll('.writer-read__run')];
      return runs.map((run) => {
        const box = run.closest('.writer-read__sheet').getBoundingClientRect();
        const points = (x) => ((x - box.left) / box.width) * 612;
        const { left, right } = run.getBoundingClientRect();
        const at = (part) => {
          const text = run.firstChild;
          const start = text.data.indexOf(part);
          if (start < 0) return null;
          const range = document.createRange();
          range.setStart(text, start);
          range.setEnd(text, start + part.length);
          return points(range.getBoundingClientRect().left);
        };
        return {
          text: run.textContent, dir: getComputedStyle(run).direction,
          left: points(left), right: points(right),
          from: run.style.left ? parseFloat(run.style.left) * 6.12 : null,
          to: run.style.right ? 612 - parseFloat(run.style.right) * 6.12 : null,
          hebrewAt: at('שלום'), englishAt: at('today'),
        };
      });`);
  // The columns by their two edges: action and headings, speech, parentheticals, cues.
  const columns = [[108, 540], [180, 432], [223.2, 367.2], [266.4, 540]];
  const near = (a, b) => Math.abs(a - b) < 0.5;
  const outside = (run) => {
    const column = run.from !== null ? columns.find(([start]) => near(start, run.from)) : columns.find(([, end]) => near(end, run.to));
    return column !== undefined && (run.left < column[0] - 1 || run.right > column[1] + 1);
  };
  let runs = [];
  await waitFor(
    async () => {
      runs = (await runsNow()) ?? [];
      return runs.length > 30 && !runs.some(outside);
    },
    { what: 'every run inside its cells', timeoutMs: 20_000 },
  ).catch(() => assert.fail(`runs past their cells: ${JSON.stringify(runs.filter(outside))}`));
  await saveScreenshot(program, 'print-letters-alphabets-read-view');
  // Every letter of each paragraph is on the sheets: none cut off nor hidden.
  const onSheets = squeezed(runs.map((run) => run.text).join(''));
  for (const line of PRINTED_AS_TYPED) assert.ok(onSheets.includes(squeezed(line)), `${line} on the sheets`);
  // A wrapped Hebrew cue reads right to left on both its lines; an English paragraph's line that
  // opens with a Hebrew word reads left to right, the English word after the Hebrew phrase.
  assert.equal(runs.find((run) => run.text === 'JOHNNY WALKER')?.dir, 'rtl');
  const mixed = runs.find((run) => run.englishAt !== null && run.hebrewAt !== null);
  assert.ok(mixed && mixed.dir === 'ltr' && mixed.englishAt > mixed.hebrewAt, JSON.stringify(mixed));
  const thai = runs.filter((run) => /[\u0e00-\u0e7f]/.test(run.text));
  assert.ok(thai.length > 1 && thai.every((run) => run.right <= 540.5), JSON.stringify(thai));

  // The PDF: every face it needs, the words where the text tool can read them, nothing past the
  // margins, and no letter left as an empty box.
  await program.answerDialogs(`accept ${path.join(home, 'alphabets')}`);
  await runFileMenu(program, 'Export', 'PDF');
  const notice = await noticeWith(program, 'Exported alphabets.pdf.');
  assert.doesNotMatch(notice, /empty box/);
  const pdf = path.join(home, 'alphabets.pdf');
  await run('pdftoppm', ['-png', '-r', '100', '-singlefile', pdf, path.join(screenshotFolder(), 'print-letters-alphabets-pdf')]);
  const { stdout: fonts } = await run('pdffonts', [pdf]);
  for (const face of ['NanumGothicCoding', 'DejaVuSansMono', 'Lohit-Devanagari', 'Lohit-Bengali', 'Lohit-Tamil', 'Loma', 'KhmerOSsys', 'NotoSansHebrew', 'NotoNaskhArabic', 'NotoSerifTibetan', 'NotoSansCherokee', 'AbyssinicaSIL', 'Symbola', 'DejaVuSans ']) {
    assert.ok(fonts.includes(face), `${face} in ${fonts}`);
  }
  const { stdout: printed } = await run('pdftotext', ['-enc', 'UTF-8', pdf, '-']);
  const printedText = printed.normalize('NFC');
  for (const words of ['안녕, 친구.', 'Բարև, ընկեր։', 'ნინო ფანჯარას აღებს', 'ᾠδή, ὕδωρ καὶ ῥήτωρ', 'Chuyện gì đã xảy ra thế?', 'ΣΠΊΤΙ ΤΗΣ ἙΛΈΝΗΣ', 'ĐƯỜNG NGUYỄN HUỆ', 'ሰዎች በጨለማው', 'HỦY']) {
    assert.ok(printedText.includes(words), `${words} in ${printedText}`);
  }
  const { stdout: boxes } = await run('pdftotext', ['-bbox', pdf, '-']);
  for (const word of boxes.matchAll(/xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)"[^>]*>([^<]*)</g)) {
    assert.ok(Number(word[1]) >= 71.5 && Number(word[2]) <= 540.5, `${word[3]} from ${word[1]} to ${word[2]}`);
  }
});

const LONG_SPEECH = `שרה\n${Array.from({ length: 70 }, (_, i) => `שורה מספר ${i + 1} של הנאום.`).join('\n')}\n`;

test('a right-to-left speech broken over a page ends its "(MORE)" where its parentheticals end, in Read and the PDF', async () => {
  const program = await startWithDialogs(running);
  const { home } = program.folders;
  const script = path.join(home, 'Speech.fountain');
  await writeFile(script, LONG_SPEECH);
  await program.answerDialogs(`accept ${script}`);
  await runFileMenu(program, 'Open…');
  await waitFor(async () => (await editorText(program)).includes('שורה מספר 2 '), { what: 'the script to open' });

  await clickNamed(program, '.writer-pane__tabs button', 'Read');
  const more = await waitFor(
    () =>
      program.execute(`
        const run = [...document.querySelectorAll('.writer-read__run')].find((r) => r.textContent === '(MORE)');
        if (!run || document.fonts.status !== 'loaded') return false;
        const box = run.closest('.writer-read__sheet').getBoundingClientRect();
        const { left, right } = run.getBoundingClientRect();
        const cue = [...document.querySelectorAll('.writer-read__run')].find((r) => r.textContent.includes("(CONT'D)"));
        return { left: ((left - box.left) / box.width) * 612, right: ((right - box.left) / box.width) * 612, cue: cue?.textContent, cueDir: cue && getComputedStyle(cue).direction };`),
    { what: 'the "(MORE)" line in Read' },
  );
  await saveScreenshot(program, 'print-letters-more-read-view');
  assert.ok(Math.abs(more.right - 367.2) < 1.5, `"(MORE)" ends at ${more.right}, not 367.2`);
  assert.equal(more.cue, "שרה (CONT'D)");
  assert.equal(more.cueDir, 'rtl');

  await program.answerDialogs(`accept ${path.join(home, 'speech')}`);
  await runFileMenu(program, 'Export', 'PDF');
  await noticeWith(program, 'Exported speech.pdf.');
  const { stdout: boxes } = await run('pdftotext', ['-bbox', path.join(home, 'speech.pdf'), '-']);
  const printed = [...boxes.matchAll(/xMax="([\d.]+)"[^>]*>\(MORE\)</g)].map((word) => Number(word[1]));
  assert.ok(printed.length > 0 && printed.every((right) => Math.abs(right - 367.2) < 0.5), `"(MORE)" ends at ${printed}`);
});

const OLD_HANGUL_AND_VERTICAL = `INT. 서울 - 밤

나랏말ᄊᆞ미 듕귁에 달아 문ᄍᆞ와로 서르 ᄉᆞᄆᆞ디 아니ᄒᆞᆯᄊᆡ. ᄫᅵ ᅀᅵ ᅙᅡ

はなこ
小明︵你好︶﹁引用﹂︙

Go 🏴\u{e0067}\u{e0062}\u{e0073}\u{e0063}\u{e0074}\u{e007f} team. An eye 𓂀.
`;

test('old Hangul letters and vertical punctuation read and print from the faces that draw them', async () => {
  const program = await startWithDialogs(running);
  const { home } = program.folders;
  const script = path.join(home, 'Old.fountain');
  await writeFile(script, OLD_HANGUL_AND_VERTICAL);
  await program.answerDialogs(`accept ${script}`);
  await runFileMenu(program, 'Open…');
  await waitFor(async () => (await editorText(program)).includes('小明︵'), { what: 'the script to open' });
  await saveScreenshot(program, 'print-letters-old-hangul-editor');

  await clickNamed(program, '.writer-pane__tabs button', 'Read');
  // Each letter drawn on a canvas in its run's own faces: ink where Read shows a letter, none where
  // it shows nothing; a flag named by tags draws as its black flag alone, as the PDF prints it.
  const inked = await waitFor(
    () =>
      program.execute(`
        const runs = [...document.querySelectorAll('.writer-read__run')];
        const loaded = [...document.fonts].filter((face) => face.status === 'loaded').map((face) => face.family.replace(/["']/g, ''));
        if (document.fonts.status !== 'loaded' || !['Forms', 'Jamo'].every((name) => loaded.includes('Screenplay Fallback ' + name))) return false;
        const canvas = document.createElement('canvas');
        canvas.width = 200;
        canvas.height = 100;
        const context = canvas.getContext('2d', { willReadFrequently: true });
        const ink = (text, shown = text) => {
          const run = runs.find((r) => r.textContent.includes(shown));
          if (!run) return 'not in Read';
          context.clearRect(0, 0, 200, 100);
          context.font = '48px ' + getComputedStyle(run).fontFamily;
          context.fillText(text, 10, 70);
          const pixels = context.getImageData(0, 0, 200, 100).data;
          let count = 0;
          for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 128) count += 1;
          return count;
        };
        // What Read holds for the flag, and for an old initial and a modern vowel, which come from two faces.
        const shown = runs.map((r) => r.textContent).join('');
        const flag = /Go (.*) team/u.exec(shown)[1];
        const syllable = /ᄫ\\u200b?ᅵ/.exec(shown)[0];
        return {
          letters: Object.fromEntries(['︵', '︶', '﹁', '︙', 'ᆞ', 'ᄫ', 'ᅵ', 'ᄊ'].map((letter) => [letter, ink(letter)])),
          syllable: ink(syllable, 'ᄫ'),
          flag: ink(flag, 'Go '),
          blackFlag: ink('🏴', 'Go '),
        };`),
    { what: 'the faces for old Hangul and vertical punctuation in Read' },
  );
  await saveScreenshot(program, 'print-letters-old-hangul-read-view');
  for (const [letter, count] of Object.entries(inked.letters)) assert.ok(count > 20, `${letter} draws ${count} pixels in Read`);
  const apart = inked.letters['ᄫ'] + inked.letters['ᅵ'];
  assert.ok(Math.abs(inked.syllable - apart) < apart / 10, `ᄫᅵ draws ${inked.syllable} pixels, its letters ${JSON.stringify(inked.letters)}`);
  assert.equal(inked.flag, inked.blackFlag, `the flag named by tags draws ${inked.flag} pixels, its black flag ${inked.blackFlag}`);

  await program.answerDialogs(`accept ${path.join(home, 'old')}`);
  await runFileMenu(program, 'Export', 'PDF');
  const notice = await noticeWith(program, 'Exported old.pdf.');
  assert.match(notice, /no typeface to print it and shows as an empty box: 𓂀 \(U\+13080\)\./);
  const pdf = path.join(home, 'old.pdf');
  await run('pdftoppm', ['-png', '-r', '100', '-f', '1', '-l', '1', '-singlefile', pdf, path.join(screenshotFolder(), 'print-letters-old-hangul-pdf')]);
  const { stdout: fonts } = await run('pdffonts', [pdf]);
  for (const face of ['DroidSansFallback', 'NanumGothic ']) assert.ok(fonts.includes(face), `${face} in ${fonts}`);
  const { stdout: printed } = await run('pdftotext', ['-enc', 'UTF-8', pdf, '-']);
  assert.ok(printed.includes('小明︵你好︶﹁引用﹂︙'), printed);
});
