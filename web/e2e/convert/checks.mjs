// Import and export in a real engine, built and served as the program serves its page (its own
// files, its security policy): the PDF and Word converters and the PDF reader are pieces of their
// own fetched on first use, a PDF, a Word file and a Final Draft file import through the file
// input, and the exported PDF and Final Draft files open in standard tools.
// Usage: node e2e/convert/checks.mjs

import { execFileSync } from 'node:child_process';
import { mkdtemp, readdir, readFile, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { strToU8, zipSync } from 'fflate';
import { assert, check, finish } from '../shared/checks.mjs';
import { buildPages, launchChromium, openWatchedPage, removeFolder, servePages } from '../shared/pages.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
function wordFile() {
  const para = (text) => `<w:p><w:r><w:t>${text}</w:t></w:r></w:p>`;
  const body = ['INT. KITCHEN - NIGHT', 'Mara stands at the sink.', 'MARA', 'Where were you?', 'BEN', 'Out.'].map(para).join('');
  const xml =
    '<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
    `<w:body>${body}</w:body></w:document>`;
  return Buffer.from(zipSync({ '[Content_Types].xml': strToU8('<Types/>'), 'word/document.xml': strToU8(xml) }));
}

// Each import's converters are a worker piece of their own: the PDF reader with the PDF
// conversion, and the Word reader with the same conversion.
const CHUNKS = { pdfImport: /^pdfImportWorker-.*\.js$/, docx: /^docxImportWorker-.*\.js$/ };

const out = await buildPages(path.join(here, 'vite.config.ts'), 'convert-pages');
const server = await servePages(out);
const browser = await launchChromium();
const problems = [];
const work = await mkdtemp(path.join(tmpdir(), 'convert-checks-'));
try {
  const assets = await readdir(path.join(out, 'assets'));
  const page = await openWatchedPage(browser.context, problems);
  await page.goto(`${server.origin}/e2e/convert/index.html`);
  await page.waitForFunction(() => window.convertHarness !== undefined);

  const loadedScripts = () =>
    page.evaluate(() => performance.getEntriesByType('resource').map((entry) => new URL(entry.name).pathname.split('/').pop()));
  const loaded = async (pattern) => (await loadedScripts()).some((name) => pattern.test(name));
  const notice = () => page.getByTestId('notice').textContent();
  const imported = () => page.getByTestId('imported').textContent();
  const importFile = async (name, mimeType, buffer) => {
    await page.getByTestId('import-input').setInputFiles({ name, mimeType, buffer });
  };
  const lastSaved = async () => page.evaluate(() => window.convertHarness.saved[window.convertHarness.saved.length - 1]);

  await check('the converters are pieces of their own, none fetched before an import', async () => {
    for (const [key, pattern] of Object.entries(CHUNKS)) {
      assert(assets.some((name) => pattern.test(name)), `no ${key} piece among ${assets.join(', ')}`);
    }
    const entry = assets.find((name) => /^checks-.*\.js$/.test(name));
    const code = await readFile(path.join(out, 'assets', entry), 'utf8');
    assert(!code.includes('Invalid PDF structure'), 'the PDF reader is in the page itself');
    for (const pattern of Object.values(CHUNKS)) assert(!(await loaded(pattern)), `${pattern} fetched at start`);
  });

  let pdfBytes = null;
  await check('the PDF export opens in pdftotext', async () => {
    await page.evaluate(() => window.convertHarness.exportPdf(['MARA']));
    await page.waitForFunction(() => document.querySelector('[data-testid="notice"]').textContent.startsWith('Exported'));
    const saved = await lastSaved();
    assert(saved.kind === 'pdf' && saved.name === 'Night - MARA.pdf', `saved ${saved.kind} ${saved.name}`);
    assert((await notice()) === 'Exported Night - MARA.pdf.', `notice ${await notice()}`);
    pdfBytes = Buffer.from(saved.base64, 'base64');
    const file = path.join(work, 'export.pdf');
    await writeFile(file, pdfBytes);
    const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
    for (const wanted of ['The Long Night', 'INT. HALL - NIGHT', 'MARA (V.O.)', 'CUT TO:']) {
      assert(text.includes(wanted), `no ${wanted} in ${text.slice(0, 300)}`);
    }
  });

  let fdxBytes = null;
  await check('the Final Draft export is well-formed XML for xmllint', async () => {
    await page.evaluate(() => window.convertHarness.exportFdx());
    const saved = await lastSaved();
    assert(saved.kind === 'fdx' && saved.name === 'Night.fdx', `saved ${saved.kind} ${saved.name}`);
    fdxBytes = Buffer.from(saved.base64, 'base64');
    const file = path.join(work, 'export.fdx');
    await writeFile(file, fdxBytes);
    execFileSync('xmllint', ['--noout', file]);
    const paragraphs = execFileSync('xmllint', ['--xpath', 'count(//Content/Paragraph)', file], { encoding: 'utf8' });
    assert(Number(paragraphs) > 8, `${paragraphs} paragraphs`);
    const dual = execFileSync('xmllint', ['--xpath', 'string(//DualDialogue/Paragraph[3])', file], { encoding: 'utf8' });
    assert(dual.trim() === 'CARL', `dual dialogue holds ${dual}`);
  });

  await check('the import button opens the chooser with the accepted types', async () => {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByTestId('import-button').click()]);
    const accept = await page.getByTestId('import-input').getAttribute('accept');
    assert(accept.startsWith('.fountain,.fdx,.pdf,.docx,.txt,'), `accept ${accept}`);
    await chooser.setFiles({ name: 'Short.fountain', mimeType: 'text/plain', buffer: Buffer.from('INT. A\n\nRain.\n') });
    await page.waitForFunction(() => document.querySelector('[data-testid="imported-title"]').textContent === 'Short');
  });

  await check('a PDF imports through the file input, fetching only the PDF pieces', async () => {
    await importFile('Printed Night.pdf', 'application/pdf', pdfBytes);
    await page.waitForFunction(() => document.querySelector('[data-testid="imported-title"]').textContent === 'Printed Night');
    const text = await imported();
    const wantedLines = ['Title: The Long Night', 'INT. HALL - NIGHT', 'MARA (V.O.)\n(quietly)\nIs he coming?', 'ANNA\nLeft.', 'CARL ^\nRight.', 'CUT TO:', '> THE END <'];
    for (const wanted of wantedLines) {
      assert(text.includes(wanted), `no ${JSON.stringify(wanted)} in ${text}`);
    }
    assert((await notice()).startsWith('Imported 2 pages: 1 scene, 4 character cues'), `notice ${await notice()}`);
    assert(await loaded(CHUNKS.pdfImport), 'PDF import piece not fetched');
    assert(!(await loaded(CHUNKS.docx)), 'Word piece fetched for a PDF');
  });

  await check('a Word file imports through the file input', async () => {
    await importFile('Kitchen.docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', wordFile());
    await page.waitForFunction(() => document.querySelector('[data-testid="imported-title"]').textContent === 'Kitchen');
    const text = await imported();
    assert(text === 'INT. KITCHEN - NIGHT\n\nMara stands at the sink.\n\nMARA\nWhere were you?\n\nBEN\nOut.\n', `imported ${text}`);
    assert(await loaded(CHUNKS.docx), 'Word piece not fetched');
  });

  await check('a Final Draft file imports, and an unknown type is refused with its sentence', async () => {
    await importFile('Round trip.fdx', 'application/xml', fdxBytes);
    await page.waitForFunction(() => document.querySelector('[data-testid="imported-title"]').textContent === 'Round trip');
    const text = await imported();
    assert(text.includes('INT. HALL - NIGHT #1#') && text.includes('CARL ^'), `imported ${text}`);
    await importFile('notes.md', 'text/markdown', Buffer.from('# notes'));
    await page.waitForFunction(() => document.querySelector('[data-testid="notice"]').dataset.kind === 'error');
    assert((await notice()).startsWith('That file type is not supported.'), `notice ${await notice()}`);
  });

  await check('nothing failed to load, broke the policy or threw', async () => {
    assert(problems.length === 0, problems.join('; '));
  });
} finally {
  await browser.close();
  await server.close();
  await removeFolder(out);
  await removeFolder(work);
}

finish('convert checks');
