// Writes missing-letters.ttf: a face that draws one hollow box, a cell wide, for every letter none
// of the fallback faces has (old Hangul vowels, Hangul tone marks, hieroglyphs...). Named last
// in the page's font list, such a letter shows as a box of the text's colour, as the PDF prints it,
// instead of nothing or the system's guess. Also writes missingMarks.ts: the marks among those
// letters, which the page sets apart from the letter they follow so the letter still shows.
// Run again after the fallback faces change: node web/fonts/missingFace.mjs
import fontkit from '@pdf-lib/fontkit';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');

/** Each fallback face's file name, its system family and style, as the native side finds them. */
function nativeFaces() {
  const source = readFileSync(path.join(root, 'src/lib/desktop/fallback_fonts.cpp'), 'utf8');
  return [...source.matchAll(/FallbackFace\{"([^"]+)", "([^"]+)", "([^"]+)"\}/g)].map(([, name, family, style]) => ({ name, family, style }));
}

/** Each face's code point ranges as the page's style sheet asks it for them. */
function sheetRanges() {
  const sheet = readFileSync(path.join(here, 'fallback.css'), 'utf8');
  const ranges = new Map();
  for (const [, file, list] of sheet.matchAll(/url\('\/fonts\/fallback\/([^']+)'\)[\s\S]*?unicode-range: ([^;]+);/g)) {
    ranges.set(
      file,
      list.split(',').map((range) => {
        const [first, last = first] = range.trim().slice(2).split('-');
        return [parseInt(first, 16), parseInt(last, 16)];
      }),
    );
  }
  return ranges;
}

/** Characters that draw nothing, or only room: never a box. */
const NOT_DRAWN = /[\p{Cc}\p{Cs}\p{Zs}\p{Zl}\p{Zp}\p{Default_Ignorable_Code_Point}]/u;

function missingRanges() {
  const covered = new Uint8Array(0x110000);
  const screenplay = fontkit.create(readFileSync(path.join(here, 'courier-prime/CourierPrime-Regular.ttf')));
  for (const point of screenplay.characterSet) covered[point] = 1;
  const ranges = sheetRanges();
  for (const { name, family, style } of nativeFaces()) {
    const file = execFileSync('fc-match', ['-f', '%{file}', `${family}:style=${style}`], { encoding: 'utf8' });
    const face = fontkit.create(readFileSync(file));
    const asked = ranges.get(name) ?? [];
    for (const point of face.characterSet) {
      if (asked.some(([first, last]) => point >= first && point <= last)) covered[point] = 1;
    }
  }
  const missing = [];
  for (let point = 0x80; point < 0x110000; point += 1) {
    if (covered[point] || (point >= 0xd800 && point <= 0xdfff) || NOT_DRAWN.test(String.fromCodePoint(point))) continue;
    const last = missing.at(-1);
    if (last && last[1] === point - 1) last[1] = point;
    else missing.push([point, point]);
  }
  return missing;
}

// TrueType tables, big-endian.
class Bytes {
  parts = [];
  u8(v) { this.parts.push(Buffer.from([v & 0xff])); return this; }
  u16(v) { const b = Buffer.alloc(2); b.writeUInt16BE(v & 0xffff); this.parts.push(b); return this; }
  i16(v) { const b = Buffer.alloc(2); b.writeInt16BE(v); this.parts.push(b); return this; }
  u32(v) { const b = Buffer.alloc(4); b.writeUInt32BE(v >>> 0); this.parts.push(b); return this; }
  raw(b) { this.parts.push(Buffer.from(b)); return this; }
  done() { return Buffer.concat(this.parts); }
}

const EM = 1000;
const ADVANCE = 600;
// A hollow box inside the cell, from below the baseline to about the capitals' height.
const OUTER = [60, -80, 540, 700];
const STROKE = 60;

function boxGlyph() {
  const [x0, y0, x1, y1] = OUTER;
  const [i0, j0, i1, j1] = [x0 + STROKE, y0 + STROKE, x1 - STROKE, y1 - STROKE];
  // Outer contour clockwise, inner one counter-clockwise, so the middle stays empty.
  const points = [[x0, y0], [x0, y1], [x1, y1], [x1, y0], [i0, j0], [i1, j0], [i1, j1], [i0, j1]];
  const glyph = new Bytes().i16(2).i16(x0).i16(y0).i16(x1).i16(y1).u16(3).u16(7).u16(0);
  for (let i = 0; i < points.length; i += 1) glyph.u8(0x01);
  let x = 0;
  for (const [px] of points) { glyph.i16(px - x); x = px; }
  let y = 0;
  for (const [, py] of points) { glyph.i16(py - y); y = py; }
  const bytes = glyph.done();
  return Buffer.concat([bytes, Buffer.alloc((4 - (bytes.length % 4)) % 4)]);
}

function nameTable(family) {
  const records = [[1, family], [2, 'Regular'], [3, `${family} Regular`], [4, family], [5, 'Version 1.0'], [6, family.replace(/\s/g, '')]];
  const strings = records.map(([, text]) => Buffer.from(text, 'utf16le').swap16());
  const table = new Bytes().u16(0).u16(records.length).u16(6 + records.length * 12);
  let offset = 0;
  records.forEach(([id], index) => {
    table.u16(3).u16(1).u16(0x409).u16(id).u16(strings[index].length).u16(offset);
    offset += strings[index].length;
  });
  for (const string of strings) table.raw(string);
  return table.done();
}

function font(missing) {
  const box = boxGlyph();
  const [x0, y0, x1, y1] = OUTER;
  const tables = {
    // One format 13 subtable: every range maps to the one box glyph.
    cmap: (() => {
      const sub = new Bytes().u16(13).u16(0).u32(16 + missing.length * 12).u32(0).u32(missing.length);
      for (const [first, last] of missing) sub.u32(first).u32(last).u32(1);
      return new Bytes().u16(0).u16(1).u16(3).u16(10).u32(12).raw(sub.done()).done();
    })(),
    glyf: box,
    head: new Bytes()
      .u32(0x00010000).u32(0x00010000).u32(0).u32(0x5f0f3cf5).u16(0x000b).u16(EM)
      .u32(0).u32(0).u32(0).u32(0)
      .i16(x0).i16(y0).i16(x1).i16(y1).u16(0).u16(8).i16(2).i16(0).i16(0).done(),
    hhea: new Bytes()
      .u32(0x00010000).i16(800).i16(-200).i16(0).u16(ADVANCE).i16(0).i16(ADVANCE - x1).i16(x1)
      .i16(1).i16(0).i16(0).i16(0).i16(0).i16(0).i16(0).i16(0).u16(2).done(),
    // Glyph 0 (.notdef) is empty: 0 bytes of outline; glyph 1 is the box.
    hmtx: new Bytes().u16(ADVANCE).i16(0).u16(ADVANCE).i16(x0).done(),
    loca: new Bytes().u16(0).u16(0).u16(box.length / 2).done(),
    maxp: new Bytes().u32(0x00010000).u16(2).u16(8).u16(2).u16(0).u16(0).u16(2).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).done(),
    name: nameTable('Screenplay Missing Letters'),
    'OS/2': new Bytes()
      .u16(4).i16(ADVANCE).u16(400).u16(5).u16(0)
      .i16(650).i16(600).i16(0).i16(75).i16(650).i16(600).i16(0).i16(350).i16(50).i16(250).i16(0)
      .raw(Buffer.alloc(10)).u32(0).u32(0).u32(0).u32(0).raw(Buffer.from('QVWR'))
      .u16(0x40).u16(0x80).u16(0xffff).i16(800).i16(-200).i16(0).u16(800).u16(200)
      .u32(1).u32(0).i16(500).i16(700).u16(0).u16(32).u16(1).done(),
    post: new Bytes().u32(0x00030000).u32(0).i16(-100).i16(50).u32(1).u32(0).u32(0).u32(0).u32(0).done(),
  };
  const tags = Object.keys(tables).sort();
  const entrySelector = Math.floor(Math.log2(tags.length));
  const searchRange = 2 ** entrySelector * 16;
  const header = new Bytes().u32(0x00010000).u16(tags.length).u16(searchRange).u16(entrySelector).u16(tags.length * 16 - searchRange);
  const checksum = (bytes) => {
    const padded = Buffer.concat([bytes, Buffer.alloc((4 - (bytes.length % 4)) % 4)]);
    let sum = 0;
    for (let i = 0; i < padded.length; i += 4) sum = (sum + padded.readUInt32BE(i)) >>> 0;
    return sum;
  };
  let offset = 12 + tags.length * 16;
  const body = [];
  for (const tag of tags) {
    const bytes = tables[tag];
    header.raw(Buffer.from(tag.padEnd(4, ' '))).u32(checksum(bytes)).u32(offset).u32(bytes.length);
    const padded = Buffer.concat([bytes, Buffer.alloc((4 - (bytes.length % 4)) % 4)]);
    body.push(padded);
    offset += padded.length;
  }
  const file = Buffer.concat([header.done(), ...body]);
  // The whole file sums to the magic number once head's adjustment is set.
  const headAt = 12 + tags.length * 16 + tags.slice(0, tags.indexOf('head')).reduce((sum, tag) => sum + Math.ceil(tables[tag].length / 4) * 4, 0);
  file.writeUInt32BE((0xb1b0afba - checksum(file)) >>> 0, headAt + 8);
  return file;
}

/** The marks among the missing letters, as ranges of a character class. */
function markClass(missing) {
  const marks = [];
  for (const [first, last] of missing) {
    for (let point = first; point <= last; point += 1) {
      if (!/\p{M}/u.test(String.fromCodePoint(point))) continue;
      const run = marks.at(-1);
      if (run && run[1] === point - 1) run[1] = point;
      else marks.push([point, point]);
    }
  }
  const code = (point) => `\\u{${point.toString(16)}}`;
  return marks.map(([first, last]) => (first === last ? code(first) : `${code(first)}-${code(last)}`)).join('');
}

const missing = missingRanges();
const out = path.join(here, 'missing-letters.ttf');
writeFileSync(out, font(missing));
writeFileSync(
  path.join(here, 'missingMarks.ts'),
  `// Written by missingFace.mjs from the faces' coverage: marks no face has. Each shows as the box
// face's box, a cell wide, set apart from the letter before it so that letter still shows.
export const MISSING_MARK = /[${markClass(missing)}]/u;
`,
);
console.log(`${out}: ${missing.length} ranges, ${missing.reduce((sum, [a, b]) => sum + b - a + 1, 0)} code points`);
