// Files made to hurt the import, chosen in the real window: Word archives that inflate past any
// script, hold tens of thousands of members, nest without end or number in a loop; PDFs that claim a
// billion pages, hold a hundred thousand, inflate a page to a gigabyte or refer to themselves; a
// Final Draft file nested a million deep. Each is refused with a sentence or read for what little
// it holds, the window goes on answering, and the writer's open script is left as it was.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import zlib from 'node:zlib';

import { isAlive, programsStoppedAtEnd, waitFor } from './driver.mjs';
import { editorText, runFileMenu, startWithDialogs } from './writing.mjs';

const running = programsStoppedAtEnd();

const WORD_TOO_LARGE = 'That Word document is too large to convert here.';
const WORD_UNREADABLE = 'That Word document could not be read.';
const FDX_UNREADABLE = 'Could not parse the final draft document.';
const PDF_UNREADABLE = 'That PDF could not be read.';

// ---- Word archives, written by hand so that their headers may say what they like.

/** Deflated `size` bytes of spaces (raw deflate), made once: a gigabyte takes a few seconds. */
function deflatedSpaces(size) {
  const chunk = Buffer.alloc(1 << 20, 0x20);
  const parts = [];
  const deflate = zlib.createDeflateRaw({ level: 9 });
  deflate.on('data', (part) => parts.push(part));
  let crc = 0;
  for (let left = size; left > 0; left -= chunk.length) {
    const piece = left >= chunk.length ? chunk : chunk.subarray(0, left);
    deflate.write(piece);
    crc = zlib.crc32(piece, crc);
  }
  return new Promise((resolve) => {
    deflate.on('end', () => resolve({ data: Buffer.concat(parts), crc, size }));
    deflate.end();
  });
}

const deflated = (text) => {
  const bytes = Buffer.from(text);
  return { data: zlib.deflateRawSync(bytes), crc: zlib.crc32(bytes), size: bytes.length };
};

/** A zip of `members` ({name, data, crc, size, claimedSize?}), each deflated. */
function zipOf(members) {
  const locals = [];
  const central = [];
  let offset = 0;
  for (const { name, data, crc, size, claimedSize = size } of members) {
    const file = Buffer.from(name);
    const head = Buffer.alloc(30);
    head.writeUInt32LE(0x04034b50, 0);
    head.writeUInt16LE(20, 4);
    head.writeUInt16LE(8, 8);
    head.writeUInt32LE(crc >>> 0, 14);
    head.writeUInt32LE(data.length, 18);
    head.writeUInt32LE(claimedSize, 22);
    head.writeUInt16LE(file.length, 26);
    const entry = Buffer.alloc(46);
    entry.writeUInt32LE(0x02014b50, 0);
    entry.writeUInt16LE(20, 4);
    entry.writeUInt16LE(20, 6);
    entry.writeUInt16LE(8, 10);
    entry.writeUInt32LE(crc >>> 0, 16);
    entry.writeUInt32LE(data.length, 20);
    entry.writeUInt32LE(claimedSize, 24);
    entry.writeUInt16LE(file.length, 28);
    entry.writeUInt32LE(offset, 42);
    locals.push(head, file, data);
    central.push(entry, file);
    offset += head.length + file.length + data.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(Math.min(members.length, 0xffff), 8);
  end.writeUInt16LE(Math.min(members.length, 0xffff), 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
const wordXml = (body) => `<?xml version="1.0" encoding="UTF-8"?><w:document ${W}><w:body>${body}</w:body></w:document>`;
const para = (text, props = '') => `<w:p>${props ? `<w:pPr>${props}</w:pPr>` : ''}<w:r><w:t>${text}</w:t></w:r></w:p>`;
const TYPES = { name: '[Content_Types].xml', ...deflated('<Types/>') };

// ---- PDFs, with their cross-reference table.

function pdfOf(objects) {
  const parts = [Buffer.from('%PDF-1.4\n')];
  let size = parts[0].length;
  const offsets = [];
  objects.forEach((object, i) => {
    offsets.push(size);
    const bytes = Buffer.concat([Buffer.from(`${i + 1} 0 obj\n`), Buffer.from(object), Buffer.from('\nendobj\n')]);
    parts.push(bytes);
    size += bytes.length;
  });
  const table = offsets.map((at) => `${String(at).padStart(10, '0')} 00000 n \n`).join('');
  parts.push(
    Buffer.from(`xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${table}trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${size}\n%%EOF\n`),
  );
  return Buffer.concat(parts);
}

const stream = (bytes, entries = '') => Buffer.concat([Buffer.from(`<< /Length ${bytes.length} ${entries}>>\nstream\n`), bytes, Buffer.from('\nendstream')]);
const FONT = '<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>';
const HEADING = Buffer.from('BT /F1 12 Tf 72 700 Td (INT. GARAGE - NIGHT) Tj ET');
const page = (extra = '') => `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> ${extra}>> >>`;
const CATALOG = '<< /Type /Catalog /Pages 2 0 R >>';

/** A zlib stream around raw deflate (its checksum left zero: readers of page streams do not check it). */
const zlibOf = ({ data }) => Buffer.concat([Buffer.from([0x78, 0x9c]), data, Buffer.alloc(4)]);

async function hostileFiles() {
  const gigabyte = await deflatedSpaces(1 << 30);
  const document = (body) => ({ name: 'word/document.xml', ...deflated(wordXml(body)) });
  const heading = para('INT. GARAGE - NIGHT');
  const numbering = `<w:numbering ${W}>
    <w:abstractNum w:abstractNumId="1"><w:numStyleLink w:val="Loop"/></w:abstractNum>
    <w:abstractNum w:abstractNumId="2"><w:styleLink w:val="Loop"/><w:numStyleLink w:val="Loop"/></w:abstractNum>
    <w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="2"/></w:num>
  </w:numbering>`;
  const styles = `<w:styles ${W}>
    <w:style w:type="numbering" w:styleId="Loop"><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style>
    <w:style w:type="paragraph" w:styleId="A"><w:basedOn w:val="B"/></w:style>
    <w:style w:type="paragraph" w:styleId="B"><w:basedOn w:val="A"/></w:style>
  </w:styles>`;
  const numbered = (id) => para('INT. GARAGE - NIGHT', `<w:pStyle w:val="A"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="${id}"/></w:numPr>`);
  const depth = 1_000_000;
  const members = Array.from({ length: 60_000 }, (_, i) => ({ name: `word/media/x${i}.xml`, ...deflated('') }));
  const inflating = { ...gigabyte, data: gigabyte.data };
  return [
    {
      what: 'a Word document part that inflates to a gigabyte',
      name: 'bomb.docx',
      bytes: zipOf([TYPES, { name: 'word/document.xml', ...inflating }]),
      notice: WORD_TOO_LARGE,
    },
    {
      what: 'a Word document part that inflates to a gigabyte while its headers claim a kilobyte',
      name: 'lying bomb.docx',
      bytes: zipOf([TYPES, { name: 'word/document.xml', ...inflating, claimedSize: 1000 }]),
      notice: WORD_TOO_LARGE,
    },
    {
      what: 'a Word styles part that inflates to a gigabyte',
      name: 'styles bomb.docx',
      bytes: zipOf([TYPES, document(heading), { name: 'word/styles.xml', ...inflating, claimedSize: 1000 }]),
      notice: WORD_TOO_LARGE,
    },
    {
      what: 'a Word document nested a million deep',
      name: 'nested.docx',
      bytes: zipOf([TYPES, document('<w:sdt><w:sdtContent>'.repeat(depth) + heading + '</w:sdtContent></w:sdt>'.repeat(depth))]),
      notice: WORD_UNREADABLE,
    },
    {
      what: 'a PDF of 100,000 pages',
      name: 'many pages.pdf',
      bytes: pdfOf([
        CATALOG,
        `<< /Type /Pages /Kids [${Array.from({ length: 100_000 }, (_, i) => `${6 + i} 0 R`).join(' ')}] /Count 100000 >>`,
        'null',
        stream(HEADING),
        FONT,
        ...Array(100_000).fill(page()),
      ]),
      notice: PDF_UNREADABLE,
    },
    {
      what: 'a PDF of 100,000 pages packed in a compressed object stream',
      name: 'packed pages.pdf',
      bytes: pdfOf([
        CATALOG,
        '<< /Type /Pages /Kids [6 0 R] /Count 100000 >>',
        'null',
        stream(HEADING),
        FONT,
        stream(zlibOf(deflated(Array(100_000).fill(page()).join('\n'))), '/Type /ObjStm /N 100000 /First 0 /Filter /FlateDecode '),
      ]),
      notice: PDF_UNREADABLE,
    },
    {
      what: 'a Word styles part nested a million deep',
      name: 'nested styles.docx',
      bytes: zipOf([TYPES, document(heading), { name: 'word/styles.xml', ...deflated(`<w:styles ${W}>` + '<w:style>'.repeat(depth) + '</w:style>'.repeat(depth) + '</w:styles>') }]),
      notice: WORD_UNREADABLE,
    },
    {
      what: 'a PDF whose page tree holds itself',
      name: 'page loop.pdf',
      bytes: pdfOf([CATALOG, '<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>', '<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R] /Count 1 >>']),
      notice: PDF_UNREADABLE,
    },
    {
      what: 'a Final Draft file nested a million deep',
      name: 'deep.fdx',
      bytes: Buffer.from(
        '<?xml version="1.0"?><FinalDraft DocumentType="Script" Version="1"><Content><Paragraph Type="Action">' +
          '<Text>'.repeat(depth) + 'INT.' + '</Text>'.repeat(depth) + '</Paragraph></Content></FinalDraft>',
      ),
      notice: FDX_UNREADABLE,
    },
    {
      what: 'a Word file of 60,000 members',
      name: 'members.docx',
      bytes: zipOf([TYPES, ...members, document(heading)]),
      imported: 'INT. GARAGE - NIGHT',
    },
    {
      what: 'Word numbering and styles that refer to each other in a loop',
      name: 'numbering loop.docx',
      bytes: zipOf([
        TYPES,
        document(numbered(1) + numbered(2) + para('Ben works on the car.')),
        { name: 'word/numbering.xml', ...deflated(numbering) },
        { name: 'word/styles.xml', ...deflated(styles) },
      ]),
      imported: 'Ben works on the car.',
    },
    {
      what: 'a PDF that claims a billion pages',
      name: 'billion pages.pdf',
      bytes: pdfOf([CATALOG, '<< /Type /Pages /Kids [3 0 R] /Count 1000000000 >>', page(), stream(HEADING), FONT]),
      // The reader counts the pages the tree holds, not what it claims.
      imported: 'INT. GARAGE - NIGHT',
    },
    {
      what: 'a PDF whose page draws a form that draws itself',
      name: 'form loop.pdf',
      bytes: pdfOf([
        CATALOG,
        '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        page('/XObject << /X 6 0 R >> '),
        stream(Buffer.concat([HEADING, Buffer.from(' /X Do')])),
        FONT,
        stream(Buffer.from('/X Do'), '/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /X 6 0 R >> >> '),
      ]),
      // The reader draws a form inside itself only once.
      imported: 'INT. GARAGE - NIGHT',
    },
  ];
}

const OPEN_SCRIPT = 'INT. HOUSE - DAY\n\nMara waits by the door.\n';

/** The notices shown now. */
const notices = (program) =>
  program.execute(`return [...document.querySelectorAll('.writer-notice__message')].map((e) => e.textContent).filter(Boolean)`);

/** The page's process's resident memory, in MiB. */
async function pageMemory(program) {
  const { descendants } = await import('./driver.mjs');
  const [web] = await descendants(program.pid, 'WebKitWebProcess');
  const status = await readFile(`/proc/${web}/status`, 'utf8');
  return Math.round(Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024);
}

test('hostile Word, PDF and Final Draft files are refused or read for what they hold, and the open script stays', async (t) => {
  const program = await startWithDialogs(running);
  const { home } = program.folders;
  const script = path.join(home, 'Pilot.fountain');
  await writeFile(script, OPEN_SCRIPT);
  await program.answerDialogs(`accept ${script}`);
  await runFileMenu(program, 'Open…');
  await waitFor(async () => (await editorText(program)).includes('Mara waits'), { what: 'the script to open' });
  const opened = await editorText(program);

  const failures = [];
  for (const file of await hostileFiles()) {
    const target = path.join(home, file.name);
    await writeFile(target, file.bytes);
    // The last file's notice is closed first, so that a refusal worded alike is seen afresh.
    await program.execute(`document.querySelectorAll('.writer-notice__dismiss').forEach((b) => b.click())`);
    await waitFor(async () => (await notices(program)).length === 0, { what: 'the last notice to close' });
    const started = Date.now();
    await program.sendKeys(await program.find('input[type=file]'), target);
    const shown = await waitFor(async () => {
      const now = await notices(program);
      const fresh = now.filter((text) => !/^(Importing|Reading|Opening)/.test(text));
      return fresh.length > 0 && fresh;
    }, { what: `a notice for ${file.what}` });
    t.diagnostic(`${file.what}: ${Date.now() - started} ms, page ${await pageMemory(program)} MiB: ${shown.join(' / ')}`);
    assert.equal(await program.execute('return 1 + 1'), 2, `the window answers after ${file.what}`);
    assert.ok(isAlive(program.pid), file.what);
    if (file.notice && !shown.some((text) => text.includes(file.notice))) failures.push(`${file.what}: ${shown.join(' / ')}`);
    assert.equal(await readFile(script, 'utf8'), OPEN_SCRIPT, file.what);
    if (file.imported) {
      assert.ok((await editorText(program)).includes(file.imported), file.what);
      // An import is a new script: saved, so the next import need not ask about it.
      const saved = path.join(home, `${file.name}.fountain`);
      await program.answerDialogs(`accept ${saved}`);
      await runFileMenu(program, 'Save');
      await waitFor(async () => (await readFile(saved, 'utf8').catch(() => '')).includes(file.imported), { what: `${file.name} saved` });
    } else {
      assert.equal(await editorText(program), opened, `the open script after ${file.what}`);
    }
  }
  assert.deepEqual(failures, []);
});

// The reader inflates a page's stream whole: one that inflates to a gigabyte held the import for
// minutes without a word.
test('a PDF whose page inflates to a gigabyte is refused', async () => {
  const program = await startWithDialogs(running);
  const target = path.join(program.folders.home, 'page bomb.pdf');
  const gigabyte = await deflatedSpaces(1 << 30);
  await writeFile(target, pdfOf([CATALOG, '<< /Type /Pages /Kids [3 0 R] /Count 1 >>', page(), stream(zlibOf(gigabyte), '/Filter /FlateDecode '), FONT]));
  await program.sendKeys(await program.find('input[type=file]'), target);
  await waitFor(async () => (await notices(program)).some((text) => text.includes(PDF_UNREADABLE)), { what: 'the refusal', timeoutMs: 30_000 });
  assert.equal(await program.execute('return 1 + 1'), 2);
});
