// Letters of other alphabets in the editor, read from the window's pixels: each shows from the face
// that prints it in the PDF (drawn beside it in that face alone, the two must match), and a letter
// no face has shows as a box of the text's colour, never as nothing. Read shows the same boxes.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { programsStoppedAtEnd, waitFor } from './driver.mjs';
import { clickNamed, editorText, runFileMenu, saveScreenshot, startWithDialogs } from './writing.mjs';

const MISSING = 'Screenplay Missing Letters';
const face = (name) => `Screenplay Fallback ${name}`;

// [what, the line as typed, how the PDF draws it: stretches of text, each in one face]
const ROWS = [
  ['Cyrillic with a stress mark', 'Ма́ша', [['Ма́ша', face('Mono')]]],
  ['polytonic Greek', 'ᾠδὴ', [['ᾠδὴ', face('Mono')]]],
  ['Hebrew with points', 'שָׁלוֹם', [['שָׁלוֹם', face('Hebrew')]]],
  ['Arabic', 'مرحبا', [['مرحبا', face('Arabic')]]],
  ['Persian with a non-joiner', 'می‌خواهد', [['می‌خواهد', face('Arabic')]]],
  // The letters Urdu adds from the same face as the rest of the word.
  ['Urdu', 'ہمارے', [['ہمارے', face('Arabic')]]],
  ['Devanagari', 'क्षत्रिय', [['क्षत्रिय', face('Devanagari')]]],
  ['Thai', 'น้ำใจ', [['น้ำใจ', face('Thai')]]],
  ['Ethiopic', 'ሰላም', [['ሰላም', face('Ethiopic')]]],
  ['Chinese', '厨房', [['厨房', face('Chinese')]]],
  ['Korean', '부엌', [['부엌', face('Korean')]]],
  ['vertical brackets', '︵︶﹁﹂︙', [['︵︶﹁﹂︙', face('Forms')]]],
  ['emoji joined into a family', '👨‍👩‍👧‍👦', [['👨‍👩‍👧‍👦', face('Symbols')]]],
  // Drawn letter by letter, each from the face that has it, as Read and the PDF draw them.
  ['old Hangul, a syllable of letters from two faces', 'ᄫᅵᄊᆞ', [['ᄫ', face('Forms')], ['ᅵ', face('Jamo')], ['ᄊ', face('Forms')], ['ᆞ', face('Forms')]]],
  // A word with a cantillation mark whole from the one face, as the words without.
  ['Hebrew with a cantillation mark', 'בְּרֵאשִׁ֖ית', [['בְּרֵאשִׁ֖ית', face('Hebrew')]]],
  // Written without spaces, as these scripts are: a space is the editor's, not the face's.
  ['Khmer', 'ខ្មែរស្ត្រី', [['ខ្មែរស្ត្រី', face('Khmer')]]],
  ['Myanmar', 'မြန်မာကြေ', [['မြန်မာကြေ', face('Myanmar')]]],
  ['Tibetan, its stacks', 'བཀྲ་ཤིས་སྒྲུབ', [['བཀྲ་ཤིས་སྒྲུབ', face('Tibetan')]]],
  ['Cherokee', 'ᏣᎳᎩ', [['ᏣᎳᎩ', face('Cherokee')]]],
  // A mark no face has is a box beside its letter, the letter whole.
  ['a Hangul tone mark after a syllable', '부\u302e', [['부', face('Korean')], ['\u302e', MISSING]]],
  ['an old final after a syllable', '호\u11d9', [['호', face('Korean')], ['\u11d9', face('Forms')]]],
  ['an Arabic mark no face has', 'بَ\u08d4', [['بَ', face('Arabic')], ['\u08d4', MISSING]]],
  ['a flag named by tags', '🏴\u{e0067}\u{e0062}\u{e0073}\u{e0063}\u{e0074}\u{e007f}', [['🏴', face('Symbols')]]],
  // Letters no face here has: a box each.
  ['Hangul Extended-A, old Hangul vowels', 'ꥠꥡ\u1176\u1183', [['ꥠꥡ\u1176\u1183', MISSING]]],
  ['Hangul tone marks', '\u302e\u302f', [['\u302e\u302f', MISSING]]],
];

// One line each, all in view at once (the editor draws only the lines near its view).
const SCRIPT = `INT. KITCHEN - NIGHT\n\n${ROWS.map(([, text]) => text).join('\n')}\n`;

/**
 * In page code: the rectangle of each row's text in the editor and of the same text drawn beside
 * it in its faces alone, once every face it asks for has come; the text's colour.
 */
const MEASURE = `
  const rows = arguments[0];
  const lines = [...document.querySelectorAll('.writer-pane .cm-line')];
  const host = document.getElementById('letters-reference') ?? document.createElement('div');
  host.id = 'letters-reference';
  const first = lines[0];
  if (!first) return false;
  // Beside the lines, on the editor's own ground, each row in its line's colour and weight.
  const style = getComputedStyle(first);
  const scroller = document.querySelector('.writer-pane .cm-scroller').getBoundingClientRect();
  host.style.cssText = 'position:fixed;z-index:9999;pointer-events:none;left:' + (scroller.right - 160) + 'px;top:' + (first.getBoundingClientRect().top) + 'px;' +
    'font-size:' + style.fontSize + ';line-height:' + style.lineHeight;
  if (!host.isConnected) {
    for (const [, text, parts] of rows) {
      const row = document.createElement('div');
      const line = lines.find((l) => l.textContent === text);
      if (line) {
        row.style.fontWeight = getComputedStyle(line).fontWeight;
        row.style.color = getComputedStyle(line).color;
      }
      for (const [text, family] of parts) {
        const span = document.createElement('span');
        span.textContent = text;
        span.style.fontFamily = "'" + family + "'";
        row.append(span);
      }
      host.append(row);
    }
    document.body.append(host);
  }
  if (document.fonts.status !== 'loaded') return false;
  const rect = (box) => ({ left: box.left, top: box.top, right: box.right, bottom: box.bottom });
  const measured = [];
  for (const [index, [, text]] of rows.entries()) {
    const line = lines.find((l) => l.textContent === text);
    if (!line) return false;
    const range = document.createRange();
    range.selectNodeContents(line);
    // Across the text, and the whole line's height: marks stand above the letters' box.
    const across = range.getBoundingClientRect();
    const { top, bottom } = line.getBoundingClientRect();
    measured.push({ editor: { left: across.left, right: across.right, top, bottom }, reference: rect(host.children[index].getBoundingClientRect()), lineHeight: line.getBoundingClientRect().height, colour: getComputedStyle(line).color });
  }
  const plain = lines.find((l) => l.textContent.startsWith('INT.'));
  return {
    measured,
    plainHeight: plain.getBoundingClientRect().height,
    loaded: [...new Set([...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/["']/g, '')))],
  };`;

/** In page code: the ink of each rectangle of a PNG: a bitmap of the pixels unlike the rectangle's commonest colour, and their colour. */
const INK = `
  const [png, boxes] = arguments;
  const done = arguments[arguments.length - 1];
  const image = new Image();
  image.onload = () => {
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(image, 0, 0);
    done(boxes.map((box) => {
      const left = Math.max(0, Math.floor(box.left) - 1);
      const top = Math.max(0, Math.floor(box.top));
      const width = Math.min(image.width - left, Math.ceil(box.right) + 1 - left);
      const height = Math.min(image.height - top, Math.ceil(box.bottom) - top);
      if (width <= 0 || height <= 0) return { width: 0, height: 0, ink: [], colour: null };
      const data = context.getImageData(left, top, width, height).data;
      const counts = new Map();
      for (let i = 0; i < data.length; i += 4) {
        const key = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        counts.set(key, (counts.get(key) ?? 0) + 1);
      }
      const ground = [...counts].sort((a, b) => b[1] - a[1])[0][0];
      const [r, g, b] = [ground >> 16, (ground >> 8) & 255, ground & 255];
      const ink = [];
      let darkest = null;
      let far = 0;
      for (let y = 0; y < height; y += 1) {
        let row = '';
        for (let x = 0; x < width; x += 1) {
          const i = (y * width + x) * 4;
          const distance = Math.abs(data[i] - r) + Math.abs(data[i + 1] - g) + Math.abs(data[i + 2] - b);
          row += distance > 200 ? '#' : '.';
          if (distance > far) { far = distance; darkest = [data[i], data[i + 1], data[i + 2]]; }
        }
        ink.push(row);
      }
      return { width, height, ink, colour: darkest };
    }));
  };
  image.onerror = () => done(null);
  image.src = 'data:image/png;base64,' + png;`;

/** The inked part of a bitmap, trimmed to its bounds. */
function trimmed(ink) {
  const rows = ink.map((row, y) => [y, row]).filter(([, row]) => row.includes('#'));
  if (rows.length === 0) return [];
  const left = Math.min(...rows.map(([, row]) => row.indexOf('#')));
  const right = Math.max(...rows.map(([, row]) => row.lastIndexOf('#')));
  return ink.slice(rows[0][0], rows.at(-1)[0] + 1).map((row) => row.slice(left, right + 1));
}

/**
 * How alike two trimmed bitmaps are: of each one's ink, the share that has ink of the other within a
 * pixel (the two stand at different fractions of a pixel), the smaller of the two shares.
 */
function likeness(a, b) {
  if (a.length === 0 || b.length === 0) return 0;
  const near = (ink, x, y) => [-1, 0, 1].some((dy) => [-1, 0, 1].some((dx) => ink[y + dy]?.[x + dx] === '#'));
  const share = (one, other) => {
    let inked = 0;
    let met = 0;
    one.forEach((row, y) => [...row].forEach((pixel, x) => {
      if (pixel !== '#') return;
      inked += 1;
      if (near(other, x, y)) met += 1;
    }));
    return met / inked;
  };
  return Math.min(share(a, b), share(b, a));
}

const rgb = (css) => css.match(/\d+/g).slice(0, 3).map(Number);

const running = programsStoppedAtEnd();

test('each alphabet shows in the editor from the face that prints it, and a letter no face has as a box of the text’s colour', async () => {
  const program = await startWithDialogs(running);
  const { home } = program.folders;
  const script = path.join(home, 'Letters.fountain');
  await writeFile(script, SCRIPT);
  await program.answerDialogs(`accept ${script}`);
  await runFileMenu(program, 'Open…');
  await waitFor(async () => (await editorText(program)).includes('ᏣᎳᎩ'), { what: 'the script to open' });

  const page = await waitFor(() => program.execute(MEASURE, [ROWS]), { what: 'the rows and their faces drawn' });
  // Measured again once the faces the first measure asked for have come and the lines settled.
  await new Promise((resolve) => setTimeout(resolve, 500));
  const { measured, plainHeight, loaded } = (await waitFor(() => program.execute(MEASURE, [ROWS]), { what: 'the rows drawn' })) ?? page;
  const shot = await saveScreenshot(program, 'editor-letters');
  const png = (await import('node:fs/promises')).readFile(shot, 'base64');
  const inks = await program.executeAsync(INK, [await png, measured.flatMap((row) => [row.editor, row.reference])]);
  assert.ok(inks, 'the screenshot decodes');
  // Each face drawn beside the lines is one the page has and has fetched, so the comparison means something.
  const faults = [...new Set(ROWS.flatMap(([, , parts]) => parts.map(([, family]) => family)))]
    .filter((family) => !loaded.includes(family))
    .map((family) => `${family} is not in use`);
  ROWS.forEach(([what, text, parts], index) => {
    const [shown, reference] = [inks[2 * index], inks[2 * index + 1]];
    const like = likeness(trimmed(shown.ink), trimmed(reference.ink));
    const inked = (ink) => ink.join('').split('#').length - 1;
    const amount = inked(shown.ink) / Math.max(1, inked(reference.ink));
    if (like < 0.8 || amount < 0.75 || amount > 1.33) faults.push(`${what} (${text}) is not drawn as in ${parts.map(([, family]) => family).join(', ')}: likeness ${like.toFixed(2)}, ink ${amount.toFixed(2)}×\n${trimmed(shown.ink).join('\n')}\n--- drawn in its face ---\n${trimmed(reference.ink).join('\n')}`);
    // Boxes in the text's colour, not another.
    if (parts.some(([, family]) => family === MISSING)) {
      const ink = shown.colour ?? [0, 0, 0];
      const want = rgb(measured[index].colour);
      if (ink.some((value, channel) => Math.abs(value - want[channel]) > 60)) faults.push(`${what}: boxes in ${ink}, the text in ${want}`);
    }
    // The line keeps the editor's line height, whatever face draws it.
    if (Math.abs(measured[index].lineHeight - plainHeight) > 0.5) faults.push(`${what}: a line ${measured[index].lineHeight}px high, a plain one ${plainHeight}px`);
  });
  assert.deepEqual(faults, []);

  // Read draws each row as the PDF prints it too: its run drawn in the run's own faces against the
  // row drawn stretch by stretch in the faces the PDF uses, on a canvas, which picks faces as the
  // page does. A letter lost in a cluster drawn from a face that lacks it shows here.
  await clickNamed(program, '.writer-pane__tabs button', 'Read');
  const read = await waitFor(
    () =>
      program.execute(
        `
        const rows = arguments[0];
        const runs = [...document.querySelectorAll('.writer-read__run')];
        // Read sets some letters apart and prints a flag named by tags as its black flag alone.
        const plain = (text) => text.replace(/[\u200b\u{e0000}-\u{e007f}]/gu, '').normalize('NFC');
        if (!runs.some((r) => r.textContent.includes('ᏣᎳᎩ')) || document.fonts.status !== 'loaded') return false;
        const canvas = document.createElement('canvas');
        canvas.width = 900;
        canvas.height = 100;
        const context = canvas.getContext('2d', { willReadFrequently: true });
        const bitmap = () => {
          const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
          const rows = [];
          for (let y = 0; y < canvas.height; y += 1) {
            let row = '';
            for (let x = 0; x < canvas.width; x += 1) row += data[(y * canvas.width + x) * 4 + 3] > 128 ? '#' : '.';
            rows.push(row);
          }
          return rows;
        };
        const drawn = [];
        for (const [, text, parts] of rows) {
          const run = runs.find((r) => plain(r.textContent) === plain(text));
          if (!run) return { missing: text };
          context.clearRect(0, 0, canvas.width, canvas.height);
          context.font = '40px ' + getComputedStyle(run).fontFamily;
          context.fillText(run.textContent, 10, 70);
          const shown = bitmap();
          context.clearRect(0, 0, canvas.width, canvas.height);
          // Right-to-left stretches stand right to left.
          const ordered = /[\u0590-\u08ff]/.test(text) ? [...parts].reverse() : parts;
          let x = 10;
          for (const [part, family] of ordered) {
            context.font = "40px '" + family + "'";
            context.fillText(part, x, 70);
            x += context.measureText(part).width;
          }
          drawn.push({ shown, reference: bitmap() });
        }
        return {
          drawn,
          loaded: [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/["']/g, '')),
        };`,
        [ROWS],
      ),
    { what: 'Read to draw the rows' },
  );
  assert.ok(!read.missing, `Read has no run of ${read.missing}`);
  assert.ok(read.loaded.includes(MISSING), `Read loaded ${read.loaded}`);
  const readFaults = [];
  ROWS.forEach(([what, text, parts], index) => {
    // A canvas draws a non-joiner in a lone face as that face's box, where the page draws nothing.
    if (text.includes('\u200c')) return;
    const { shown, reference } = read.drawn[index];
    const like = likeness(trimmed(shown), trimmed(reference));
    if (like < 0.8) readFaults.push(`Read draws ${what} (${text}) unlike ${parts.map(([, family]) => family).join(', ')}: likeness ${like.toFixed(2)}\n${trimmed(shown).join('\n')}\n--- drawn in its faces ---\n${trimmed(reference).join('\n')}`);
  });
  assert.deepEqual(readFaults, []);
});
