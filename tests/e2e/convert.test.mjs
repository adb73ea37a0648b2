// Import and export in the real window: the open script exported as Fountain, Final Draft and PDF
// through the save dialog (answered from a script file in test builds), the exports read by xmllint
// and pdftotext, and PDF, Word and Final Draft files imported as new scripts through the page's file
// input. Under automation the engine hands file inputs to the driver, not to the program's chooser,
// so the file is given the way drivers upload one.
import assert from 'node:assert/strict';
import { copyFile, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { strToU8, zipSync } from '../../web/node_modules/fflate/esm/index.mjs';
import { programsStoppedAtEnd, waitFor } from './driver.mjs';
import { editorLines, editorText, noticeWith, run, runFileMenu, startWithDialogs } from './writing.mjs';

const SCRIPT = `Title: Night Shift
Author: Ann Writer

INT. KITCHEN - NIGHT #4#

Mara stands at the sink & waits. The rain keeps falling on the roof above her.

MARA (V.O.)
(quietly)
Where were you?

JOHN
Out.

ANNA
Left side.

CARL ^
Right side.

CUT TO:

EXT. STREET - DAY

John walks away.
`;

const running = programsStoppedAtEnd();


/** Chooses a file for the import input, as the writer's pick in the chooser would. */
async function importFile(program, file) {
  await program.sendKeys(await program.find('input[type=file]'), file);
}

const headerTitle = (program) => program.execute(`return document.querySelector('.writer-header__title').textContent`);

/** Saves a new script: Save asks where, and the header then names the file. */
/**
 * Imports `file` through the window and returns its non-empty lines once the title is `title` and
 * `arrived` holds for the lines shown.
 */
async function importedLines(program, file, title, what, arrived) {
  await importFile(program, file);
  await waitFor(async () => (await headerTitle(program)) === title, { what });
  const lines = await waitFor(async () => {
    const shown = await editorLines(program);
    return arrived(shown) && shown;
  }, { what: 'the imported lines' });
  return lines.filter((line) => line.text !== '');
}

async function saveNewScript(program, file) {
  await program.answerDialogs(`accept ${file}`);
  await runFileMenu(program, 'Save');
  await waitFor(async () => file.endsWith(`${await headerTitle(program)}.fountain`), { what: `the script saved as ${file}` });
}

const wordXml = (body) =>
  '<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
  `<w:body>${body}</w:body></w:document>`;

/** A Word file of the given lines, one unstyled paragraph each, as a writer types them without styles. */
function wordFile(lines = ['INT. GARAGE - NIGHT', 'Ben works on the car.', 'BEN', 'Almost there.']) {
  const para = (text) => `<w:p><w:r><w:t>${text}</w:t></w:r></w:p>`;
  return zipSync({ '[Content_Types].xml': strToU8('<Types/>'), 'word/document.xml': strToU8(wordXml(lines.map(para).join(''))) });
}

/** Writes `text` to `name` in the program's home and opens it through File ▸ Open…, waiting for `shown`. */
async function openScript(program, name, text, shown) {
  const script = path.join(program.folders.home, name);
  await writeFile(script, text);
  await program.answerDialogs(`accept ${script}`);
  await runFileMenu(program, 'Open…');
  await waitFor(async () => (await editorText(program)).includes(shown), { what: 'the script to open' });
}

const EXPORT_ITEMS = { fountain: 'Fountain', fdx: 'Final Draft (.fdx)', pdf: 'PDF' };

/** Exports the open script through File ▸ Export as `base`.`extension` in the home folder; answers its path. */
async function exportAs(program, base, extension) {
  await program.answerDialogs(`accept ${path.join(program.folders.home, base)}`);
  await runFileMenu(program, 'Export', EXPORT_ITEMS[extension]);
  await noticeWith(program, `Exported ${base}.${extension}.`);
  return path.join(program.folders.home, `${base}.${extension}`);
}

test('a writer exports a script three ways and imports PDF, Word and Final Draft files as new scripts', async () => {
  const program = await startWithDialogs(running);
  const { home } = program.folders;
  await openScript(program, 'Night Shift.fountain', SCRIPT, 'INT. KITCHEN - NIGHT');

  assert.equal(await readFile(await exportAs(program, 'night', 'fountain'), 'utf8'), SCRIPT);

  const fdx = await exportAs(program, 'night', 'fdx');
  await run('xmllint', ['--noout', fdx]);
  const { stdout: heading } = await run('xmllint', ['--xpath', 'string(//Paragraph[@Type="Scene Heading"][@Number="4"])', fdx]);
  assert.equal(heading.trim(), 'INT. KITCHEN - NIGHT');

  const { stdout: printed } = await run('pdftotext', ['-layout', await exportAs(program, 'night', 'pdf'), '-']);
  for (const wanted of ['Night Shift', 'INT. KITCHEN - NIGHT', 'MARA (V.O.)', 'Where were you?', 'CUT TO:']) {
    assert.ok(printed.includes(wanted), `${wanted} in ${printed}`);
  }

  await importFile(program, path.join(home, 'night.pdf'));
  await noticeWith(program, 'Imported 2 pages: 2 scenes');
  const fromPdf = await editorText(program);
  assert.match(fromPdf, /Title: Night Shift/);
  assert.match(fromPdf, /MARA \(V\.O\.\)\n\(quietly\)\nWhere were you\?/);
  assert.equal(await headerTitle(program), 'night');

  // An import is a new unsaved script: saved, so the next import need not ask about it.
  await saveNewScript(program, path.join(home, 'From PDF.fountain'));
  assert.equal((await readFile(path.join(home, 'From PDF.fountain'), 'utf8')).trimEnd(), fromPdf.trimEnd());

  await writeFile(path.join(home, 'garage.docx'), wordFile());
  await importFile(program, path.join(home, 'garage.docx'));
  await waitFor(async () => (await editorText(program)).startsWith('INT. GARAGE - NIGHT'), { what: 'the Word import' });
  assert.equal((await editorText(program)).trimEnd(), 'INT. GARAGE - NIGHT\n\nBen works on the car.\n\nBEN\nAlmost there.');

  await saveNewScript(program, path.join(home, 'Garage.fountain'));
  await importFile(program, path.join(home, 'night.fdx'));
  await waitFor(async () => (await editorText(program)).includes('INT. KITCHEN - NIGHT #4#'), { what: 'the Final Draft import' });
  assert.match(await editorText(program), /CARL \^\nRight side\./);

  running.delete(program);
  await program.stop();
});

test('a Word file of unstyled lines lists every scene it has, and only those', async () => {
  const program = await startWithDialogs(running);
  // Each scene ends in a line of capitals; some of them fall at the top of a page of the import's layout.
  const headings = Array.from({ length: 12 }, (_, n) => `INT. ROOM ${n} - NIGHT`);
  const lines = headings.flatMap((heading) => [
    heading,
    ...Array.from({ length: 8 }, (_, i) => (i % 2 ? 'Mara waits by the door and listens to the rain on the roof of the old house.' : 'Ben sleeps.')),
    'SILENCE.',
  ]);
  const file = path.join(program.folders.home, 'rooms.docx');
  await writeFile(file, wordFile(lines));
  await importFile(program, file);
  await noticeWith(program, 'Imported 8 pages: 12 scenes');
  const listed = await waitFor(
    () =>
      program.execute(`const headings = [...document.querySelectorAll('nav[aria-label=Scenes] .writer-scenes__heading')];
        return headings.length >= arguments[0] && headings.map((e) => e.textContent);`, [headings.length]),
    { what: 'the scene list' },
  );
  assert.deepEqual(listed, headings);
  running.delete(program);
  await program.stop();
});

test('a Word file of a script typed as its own text, headings forced with a full stop, lists those scenes and keeps their action', async () => {
  const program = await startWithDialogs(running);
  // A script drafted in plain paragraphs, blank lines left out: a forced heading in capitals
  // before a sentence has a speaker's shape.
  const lines = [
    'FADE IN:',
    '.WNĘTRZE. PRZEDPOKÓJ MIESZKANIA - DZIEŃ',
    'Do środka wpada zdyszana HANIA. Szuka czegoś bardzo nerwowo.',
    '.PLENER. ULICA - DZIEŃ',
    'Hania biegnie dumnie przez ulicę.',
    '.TITLE CARD:',
    'Rok później.',
    'MAREK',
    'Jestem.',
  ];
  const file = path.join(program.folders.home, 'droga.docx');
  await writeFile(file, wordFile(lines));
  await importFile(program, file);
  await noticeWith(program, 'Imported 1 page: 3 scenes');
  const listed = await waitFor(
    () =>
      program.execute(`const headings = [...document.querySelectorAll('nav[aria-label=Scenes] .writer-scenes__heading')];
        return headings.length >= 3 && headings.map((e) => e.textContent);`),
    { what: 'the scene list' },
  );
  assert.deepEqual(listed, ['WNĘTRZE. PRZEDPOKÓJ MIESZKANIA - DZIEŃ', 'PLENER. ULICA - DZIEŃ', 'TITLE CARD:']);
  // Each action paragraph stands on the line after its heading's blank, not under a speaker.
  const kinds = await program.execute(`return [...document.querySelectorAll('.writer-pane .cm-line')]
    .filter((line) => /^(Do środka|Hania biegnie|Rok później|Jestem)/.test(line.textContent))
    .map((line) => line.textContent.slice(0, 12) + ': ' + line.className);`);
  assert.equal(kinds.length, 4, kinds.join('; '));
  for (const kind of kinds.slice(0, 3)) assert.match(kind, /action/, kind);
  assert.match(kinds[3], /dialogue/, kinds[3]);
  running.delete(program);
  await program.stop();
});

// A script another program printed, from the real scripts: its title page sets the source under
// the author and the date over the contact at the page's foot.
const PRINTED_ELSEWHERE = process.env.QW_PRINTED_SCRIPT ?? '/work/shared/real-scripts/sunflower.pdf';

test("a PDF another program printed keeps its title page's entries where the writer put them", async () => {
  const program = await startWithDialogs(running);
  const file = path.join(program.folders.home, 'sunflower.pdf');
  await copyFile(PRINTED_ELSEWHERE, file);
  await importFile(program, file);
  await noticeWith(program, '26 scenes');
  const top = (await editorText(program)).split('\n').slice(0, 7);
  // The source came in under Contact before, with the date ahead of it.
  assert.deepEqual(top, [
    'Title: SUNFLOWER',
    'Author: Piotr Jamróz',
    'Source: NYC Midnight Screenwriting Challenge 2020',
    '\tRound 1 / Heat 63 - Drama / Getting married / An insurance agent',
    'Draft date: 25/04/2020',
    'Contact: pm.jamroz@gmail.com',
    '',
  ]);
  running.delete(program);
  await program.stop();
});

// A real script's own text typed into a word processor, a paragraph a line with its blank lines:
// its outline, notes and hidden text, marked as the script's text marks them.
const TYPED_ELSEWHERE = process.env.QW_TYPED_SCRIPT ?? '/work/shared/real-scripts/aw-client.fountain';

test("a Word file of a script typed as its own text keeps the writer's sections, notes and hidden text unprinted", async () => {
  const program = await startWithDialogs(running);
  const lines = (await readFile(TYPED_ELSEWHERE, 'utf8')).replace(/\r\n?/g, '\n').split('\n');
  const escape = (line) => line.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  const body = lines.map((line) => `<w:p><w:r><w:t xml:space="preserve">${escape(line)}</w:t></w:r></w:p>`).join('');
  const file = path.join(program.folders.home, 'client.docx');
  await writeFile(file, zipSync({ '[Content_Types].xml': strToU8('<Types/>'), 'word/document.xml': strToU8(wordXml(body)) }));
  await importFile(program, file);
  await noticeWith(program, 'Imported');
  // They came in as printed action before: "!# Act 1: basic blocks", "Action[ [ (inline note)] ]", "/\\*".
  // The editor draws only the lines in view: the whole text is read back from the script saved.
  const saved = path.join(program.folders.home, 'Client.fountain');
  await saveNewScript(program, saved);
  const text = (await readFile(saved, 'utf8')).split('\n');
  const typed = ['# Act 1: basic blocks', '## Sequence 2: boneyard and notes', 'Action. Action. Action[[ (inline note)]]. Action.', '*/', '===', '= Section synopsis'];
  for (const line of typed) assert.ok(text.includes(line), `${line} in ${text.join(' / ')}`);
  assert.ok(text.some((line) => line.includes('action. /*ignored*/action.')), text.join(' / '));
  const kinds = Object.fromEntries((await editorLines(program)).map(({ kind, text }) => [text, kind]));
  assert.equal(kinds['# Act 1: basic blocks'], 'section');
  assert.equal(kinds['## Sequence 1: scene heading, action, dialogue, parenthetical'], 'section');
  running.delete(program);
  await program.stop();
});

/** A Final Draft file of `scenes` numbered scenes (each a heading and an action) after a title page. */
function longFinalDraft(scenes) {
  const body = [];
  for (let n = 1; n <= scenes; n++) {
    body.push(
      `<Paragraph Type="Scene Heading" Number="${n}"><Text>INT. ROOM ${n} - DAY</Text></Paragraph>`,
      `<Paragraph Type="Action"><Text>Action ${n}: Mara waits &amp; listens, caf\u00e9 noir \u{1F600}.</Text></Paragraph>`,
    );
  }
  return (
    '<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\n<FinalDraft DocumentType="Script" Version="5">\n<Content>\n' +
    body.join('\n') +
    '\n</Content>\n<TitlePage><Content><Paragraph Alignment="Center"><Text>Long Night</Text></Paragraph></Content></TitlePage>\n</FinalDraft>\n'
  );
}

test('a long Final Draft file, read in a worker, is imported whole and in order; one cut short is refused and loses nothing', async () => {
  const program = await startWithDialogs(running);
  const scenes = 6000;
  // A file cut short is refused in the reader's words, and the open script stays as it was.
  const before = [await headerTitle(program), await editorText(program)];
  const cut = path.join(program.folders.home, 'cut.fdx');
  await writeFile(cut, longFinalDraft(scenes).slice(0, 100000));
  await importFile(program, cut);
  await noticeWith(program, 'Could not parse the final draft document.');
  assert.deepEqual([await headerTitle(program), await editorText(program)], before);
  const file = path.join(program.folders.home, 'long.fdx');
  await writeFile(file, longFinalDraft(scenes));
  await importFile(program, file);
  await waitFor(async () => (await headerTitle(program)) === 'long', { what: 'the Final Draft import', timeoutMs: 120000 });
  // The whole text: the editor draws only the lines in view.
  const text = await program.execute(`return document.querySelector('.writer-pane .cm-content').cmTile.root.view.state.doc.toString()`);
  const lines = text.split('\n');
  assert.equal(lines[0], 'Title: Long Night');
  const headings = lines.filter((line) => line.startsWith('INT. ROOM'));
  const actions = lines.filter((line) => line.startsWith('Action '));
  assert.deepEqual([headings.length, actions.length], [scenes, scenes]);
  for (let n = 1; n <= scenes; n++) {
    assert.equal(headings[n - 1], `INT. ROOM ${n} - DAY #${n}#`);
    assert.equal(actions[n - 1], `Action ${n}: Mara waits & listens, caf\u00e9 noir \u{1F600}.`);
  }
  running.delete(program);
  await program.stop();
});

test('a Word file with bold, italic and underline comes in with Fountain marks in the editor, and Read prints its words without them', async () => {
  const program = await startWithDialogs(running);
  const run = (text, props = '') => `<w:r>${props ? `<w:rPr>${props}</w:rPr>` : ''}<w:t xml:space="preserve">${text}</w:t></w:r>`;
  const paragraph = (...runs) => `<w:p>${runs.join('')}</w:p>`;
  const body = [
    paragraph(run('INT. GARAGE - NIGHT', '<w:b/><w:u w:val="single"/>')),
    paragraph(run('Ben works on the '), run('old', '<w:i/>'), run(' car, *tools* everywhere.')),
    paragraph(run('BEN', '<w:b/>')),
    paragraph(run('Almost '), run('there', '<w:b/><w:i/>'), run('.')),
  ].join('');
  const file = path.join(program.folders.home, 'marked.docx');
  await writeFile(file, zipSync({ '[Content_Types].xml': strToU8('<Types/>'), 'word/document.xml': strToU8(wordXml(body)) }));
  const lines = await importedLines(program, file, 'marked', 'the Word import', (shown) => shown.some((line) => line.kind === 'dialogue'));
  assert.deepEqual(lines, [
    { kind: 'scene-heading', text: 'INT. GARAGE - NIGHT' },
    { kind: 'action', text: 'Ben works on the *old* car, \\*tools\\* everywhere.' },
    { kind: 'character', text: 'BEN' },
    { kind: 'dialogue', text: 'Almost ***there***.' },
  ]);
  await program.click(await program.find('.writer-pane__tab:nth-child(2)'));
  const printed = await waitFor(
    () =>
      program.execute(`
        if (document.querySelector('.writer-read')?.getAttribute('aria-busy') !== 'false') return false;
        const runs = [...document.querySelectorAll('.writer-read__run')].map((run) => run.textContent);
        return runs.length > 0 && runs;`),
    { what: 'the pages of the read view' },
  );
  for (const line of ['INT. GARAGE - NIGHT', 'Ben works on the old car, *tools* everywhere.', 'BEN', 'Almost there.']) {
    assert.ok(printed.includes(line), `${line} in ${JSON.stringify(printed)}`);
  }
  running.delete(program);
  await program.stop();
});

test("a Final Draft file from another program keeps its parentheticals and the words either side of an empty run", async () => {
  const program = await startWithDialogs(running);
  const paragraph = (type, ...runs) => `<Paragraph Type="${type}">${runs.map((text) => `<Text>${text}</Text>`).join('')}</Paragraph>`;
  const body = [
    paragraph('Scene Heading', 'INT. GARAGE - NIGHT'),
    paragraph('Action', 'Ben works.'),
    paragraph('Character', 'BEN'),
    paragraph('Parenthetical', 'quietly'),
    paragraph('Dialogue', 'Almost', '', 'there.'),
    paragraph('Character', 'MARA'),
    paragraph('Parenthetical', '\uFF08\u5C0F\u58F0\u3067\uFF09'),
    paragraph('Dialogue', 'Go.'),
  ].join('');
  const file = path.join(program.folders.home, 'other.fdx');
  await writeFile(file, `<?xml version="1.0" encoding="UTF-8"?><FinalDraft DocumentType="Script" Version="5"><Content>${body}</Content></FinalDraft>`);
  const lines = await importedLines(program, file, 'other', 'the Final Draft import', (shown) => shown.filter((line) => line.kind === 'dialogue').length >= 3);
  assert.deepEqual(lines, [
    { kind: 'scene-heading', text: 'INT. GARAGE - NIGHT' },
    { kind: 'action', text: 'Ben works.' },
    { kind: 'character', text: 'BEN' },
    { kind: 'parenthetical', text: '(quietly)' },
    { kind: 'dialogue', text: 'Almost' },
    { kind: 'dialogue', text: 'there.' },
    { kind: 'character', text: 'MARA' },
    { kind: 'parenthetical', text: '(\u5C0F\u58F0\u3067)' },
    { kind: 'dialogue', text: 'Go.' },
  ]);
  running.delete(program);
  await program.stop();
});

/** The read view's printed lines once its pages are drawn. */
async function printedRuns(program) {
  await program.click(await program.find('.writer-pane__tab:nth-child(2)'));
  return waitFor(
    () =>
      program.execute(`
        if (document.querySelector('.writer-read')?.getAttribute('aria-busy') !== 'false') return false;
        const runs = [...document.querySelectorAll('.writer-read__run')].map((run) => run.textContent);
        return runs.length > 0 && runs;`),
    { what: 'the pages of the read view' },
  );
}

test("a Word file's footnote comes in as a note after its paragraph, and an address typed with line breaks keeps its lines", async () => {
  const program = await startWithDialogs(running);
  const run = (text) => `<w:r><w:t xml:space="preserve">${text}</w:t></w:r>`;
  const paragraph = (...runs) => `<w:p>${runs.join('')}</w:p>`;
  const body = [
    paragraph(run('INT. GARAGE - NIGHT')),
    paragraph(run('Ben works on the old car, the radio low, until the light outside the window turns grey and the birds start.')),
    paragraph(run('The card reads:'), '<w:r><w:br/></w:r>', run('Ben Lee'), '<w:r><w:br/></w:r>', run('12 Long Road')),
    paragraph(run('BEN'), '<w:r><w:footnoteReference w:id="1"/></w:r>'),
    paragraph(run('Almost there.')),
  ].join('');
  const footnotes =
    '<?xml version="1.0"?><w:footnotes xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
    '<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>' +
    '<w:footnote w:id="1"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> Played by his brother.</w:t></w:r></w:p></w:footnote></w:footnotes>';
  const file = path.join(program.folders.home, 'noted.docx');
  await writeFile(
    file,
    zipSync({ '[Content_Types].xml': strToU8('<Types/>'), 'word/document.xml': strToU8(wordXml(body)), 'word/footnotes.xml': strToU8(footnotes) }),
  );
  const lines = await importedLines(program, file, 'noted', 'the Word import', (shown) => shown.some((line) => line.kind === 'note'));
  assert.deepEqual(lines.slice(2), [
    { kind: 'action', text: 'The card reads:' },
    { kind: 'action', text: 'Ben Lee' },
    { kind: 'action', text: '12 Long Road' },
    { kind: 'character', text: 'BEN' },
    { kind: 'dialogue', text: 'Almost there.' },
    { kind: 'note', text: '[[Played by his brother.]]' },
  ]);
  const printed = await printedRuns(program);
  for (const line of ['The card reads:', 'Ben Lee', '12 Long Road', 'BEN', 'Almost there.']) assert.ok(printed.includes(line), `${line} in ${JSON.stringify(printed)}`);
  assert.ok(!printed.some((line) => line.includes('brother')), 'the note does not print');
  running.delete(program);
  await program.stop();
});

test('a PDF page stored on its side, its text turned to show upright, is imported as the page it shows', async () => {
  const { PDFDocument, StandardFonts, degrees } = await import('../../web/node_modules/pdf-lib/dist/pdf-lib.esm.js');
  const program = await startWithDialogs(running);
  const rows = [
    [108, 'INT. GARAGE - NIGHT'],
    [108, ''],
    [108, 'Ben works on the car.'],
    [108, ''],
    [266.4, 'BEN'],
    [180, 'Almost there.'],
  ];
  const doc = await PDFDocument.create();
  const courier = await doc.embedFont(StandardFonts.Courier);
  const turned = doc.addPage([792, 612]);
  turned.setRotation(degrees(90));
  rows.forEach(([x, text], i) => {
    if (text) turned.drawText(text, { x: 72 + 12 * i, y: x, size: 12, font: courier, rotate: degrees(90) });
  });
  const file = path.join(program.folders.home, 'sideways.pdf');
  await writeFile(file, await doc.save());
  const lines = await importedLines(program, file, 'sideways', 'the PDF import', (shown) => shown.some((line) => line.kind === 'dialogue'));
  assert.deepEqual(lines, [
    { kind: 'scene-heading', text: 'INT. GARAGE - NIGHT' },
    { kind: 'action', text: 'Ben works on the car.' },
    { kind: 'character', text: 'BEN' },
    { kind: 'dialogue', text: 'Almost there.' },
  ]);
  running.delete(program);
  await program.stop();
});

test("a Final Draft file from another program keeps a side-by-side speech set in a group of its own, and a heading whose type it spells its own way", async () => {
  const program = await startWithDialogs(running);
  const paragraph = (type, text) => `<Paragraph Type="${type}"><Text>${text}</Text></Paragraph>`;
  const body = [
    paragraph('Scene heading', 'INT. GARAGE - NIGHT'),
    '<Paragraph><DualDialogue>',
    paragraph('Character', 'BEN'),
    paragraph('Dialogue', 'Left side.'),
    `<Paragraph><DualDialogue>${paragraph('Character', 'MARA')}${paragraph('Dialogue', 'Right side.')}</DualDialogue></Paragraph>`,
    '</DualDialogue></Paragraph>',
    paragraph('Action', 'They laugh.'),
  ].join('');
  const file = path.join(program.folders.home, 'nested.fdx');
  await writeFile(file, `<?xml version="1.0" encoding="UTF-8"?><FinalDraft DocumentType="Script" Version="5"><Content>${body}</Content></FinalDraft>`);
  const lines = await importedLines(program, file, 'nested', 'the Final Draft import', (shown) => shown.some((line) => line.text === 'They laugh.'));
  assert.deepEqual(lines, [
    { kind: 'scene-heading', text: 'INT. GARAGE - NIGHT' },
    { kind: 'character', text: 'BEN' },
    { kind: 'dialogue', text: 'Left side.' },
    { kind: 'character', text: 'MARA ^' },
    { kind: 'dialogue', text: 'Right side.' },
    { kind: 'action', text: 'They laugh.' },
  ]);
  const printed = await printedRuns(program);
  for (const line of ['INT. GARAGE - NIGHT', 'BEN', 'Left side.', 'MARA', 'Right side.']) assert.ok(printed.includes(line), `${line} in ${JSON.stringify(printed)}`);
  running.delete(program);
  await program.stop();
});

test("a Word file's numbered list comes in with the numbers Word drew before its items", async () => {
  const program = await startWithDialogs(running);
  const paragraph = (text, props = '') => `<w:p>${props ? `<w:pPr>${props}</w:pPr>` : ''}<w:r><w:t xml:space="preserve">${text}</w:t></w:r></w:p>`;
  const item = (text) => paragraph(text, '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="7"/></w:numPr>');
  const body = [paragraph('INT. GARAGE - NIGHT'), paragraph('Ben lays out his tools:'), item('A wrench.'), item('A jack.'), paragraph('BEN'), paragraph('Almost there.')].join('');
  const numbering =
    '<?xml version="1.0"?><w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
    '<w:abstractNum w:abstractNumId="3"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum>' +
    '<w:num w:numId="7"><w:abstractNumId w:val="3"/></w:num></w:numbering>';
  const file = path.join(program.folders.home, 'listed.docx');
  await writeFile(
    file,
    zipSync({ '[Content_Types].xml': strToU8('<Types/>'), 'word/document.xml': strToU8(wordXml(body)), 'word/numbering.xml': strToU8(numbering) }),
  );
  const lines = await importedLines(program, file, 'listed', 'the Word import', (shown) => shown.some((line) => line.kind === 'dialogue'));
  assert.deepEqual(lines, [
    { kind: 'scene-heading', text: 'INT. GARAGE - NIGHT' },
    { kind: 'action', text: 'Ben lays out his tools:' },
    { kind: 'action', text: '1. A wrench.' },
    { kind: 'action', text: '2. A jack.' },
    { kind: 'character', text: 'BEN' },
    { kind: 'dialogue', text: 'Almost there.' },
  ]);
  running.delete(program);
  await program.stop();
});

// What the exports write, read back: the program's own Final Draft file imported again, its PDF
// read by pdftotext and its Fountain copy compared byte for byte.
const ROUND_TRIP = `Title: **Round *Trip* Home**
Author: Ann Lee-Longname and Bartholomew Featherstonehaugh-Smythe and Cornelius Vanderbilt the Third
Draft date: 2025

INT. HALL - NIGHT #7#

Mara waits, **bold *both* bold** and _under **ub** under_. Привет, 日本語 & <tags> ]]> "quoted".

> THE END <
> for now <

MARA
~Happy birthday to you
~Happy birthday dear Ben
Now blow.

@McCABE
Made it.

> SMASH CUT TO THE OTHER SIDE OF THE WORLD, WHERE THE SUN IS JUST RISING OVER THE HILLS:

EXT. ROAD - DAY

Dust.
`;

test("a script exported as Final Draft and imported again keeps its nested emphasis, its title's emphasis, its brackets, its date and centred lines; its PDF prints every word", async () => {
  const program = await startWithDialogs(running);
  await openScript(program, 'Round Trip.fountain', ROUND_TRIP, 'INT. HALL - NIGHT');

  assert.equal(await readFile(await exportAs(program, 'trip', 'fountain'), 'utf8'), ROUND_TRIP);

  const { stdout: printed } = await run('pdftotext', [await exportAs(program, 'trip', 'pdf'), '-']);
  const printedWords = printed.split(/\s+/);
  for (const wanted of ['Ann', 'Third', 'SMASH', 'HILLS:', 'McCABE']) assert.ok(printedWords.includes(wanted), `${wanted} in ${printed}`);

  const fdx = await exportAs(program, 'trip', 'fdx');
  await run('xmllint', ['--noout', fdx]);

  const lines = await importedLines(program, fdx, 'trip', 'the Final Draft import', (shown) => shown.some((line) => line.text === 'Dust.'));
  const kindOf = (text) => lines.find((line) => line.text === text)?.kind;
  assert.equal(kindOf('Now blow.'), 'dialogue');
  const text = await editorText(program);
  // The title's emphasis took a set of marks per run, "]]" came back parted and a bare year was no date.
  for (const wanted of [
    'Title: **Round *Trip* Home**',
    'Draft date: 2025',
    'Mara waits, **bold *both* bold** and _under **ub** under_. Привет, 日本語 & <tags> ]]> "quoted".',
    '> THE END <\n> for now <',
  ]) {
    assert.ok(text.includes(wanted), `${wanted} in ${text}`);
  }
  running.delete(program);
  await program.stop();
});

test("a PDF another program printed, its speech continued as MARA CONT'D under - MORE -, comes in as one speech with its title page's date", async () => {
  const { PDFDocument, StandardFonts } = await import('../../web/node_modules/pdf-lib/dist/pdf-lib.esm.js');
  const program = await startWithDialogs(running);
  const doc = await PDFDocument.create();
  const courier = await doc.embedFont(StandardFonts.Courier);
  /** A US Letter page of [x or 'center', baseline, text] runs, with a page number in the corner after the first. */
  const page = (runs) => {
    const sheet = doc.addPage([612, 792]);
    const number = doc.getPageCount();
    for (const [place, y, text] of number > 1 ? [...runs, [525.6, 744, `${number}.`]] : runs) {
      const x = place === 'center' ? (612 - courier.widthOfTextAtSize(text, 12)) / 2 : place;
      sheet.drawText(text, { x, y, size: 12, font: courier });
    }
  };
  /** Rows from the top of the body down, 12 points apart; null for an empty line. */
  const body = (rows) => rows.flatMap((row, i) => (row ? [[row[0], 708 - 12 * i, row[1]]] : []));
  page([
    ['center', 500, 'NIGHT'],
    ['center', 476, 'Written by'],
    ['center', 464, 'Ann Lee'],
    [108, 112, 'Ann Lee'],
    [108, 100, 'ann@example.com'],
    [108, 76, '2025'],
  ]);
  page(body([[108, 'INT. HALL - NIGHT'], null, [108, 'Mara waits.'], null, [266.4, 'MARA'], [180, 'I waited all night'], [180, 'for you.'], [266.4, '- MORE -']]));
  page(body([[266.4, "MARA CONT'D"], [180, 'And you never came.'], null, [266.4, 'BEN'], [180, 'Sorry.']]));
  const file = path.join(program.folders.home, 'continued.pdf');
  await writeFile(file, await doc.save());
  const lines = await importedLines(program, file, 'continued', 'the PDF import', (shown) => shown.some((line) => line.text === 'Sorry.'));
  assert.deepEqual(lines.map((line) => line.text), [
    'Title: NIGHT',
    'Credit: Written by',
    'Author: Ann Lee',
    'Draft date: 2025',
    'Contact: Ann Lee',
    '\tann@example.com',
    'INT. HALL - NIGHT',
    'Mara waits.',
    'MARA',
    'I waited all night for you. And you never came.',
    'BEN',
    'Sorry.',
  ]);
  running.delete(program);
  await program.stop();
});

test("a Word file's hidden words come in as a note that does not print, its symbols as the characters shown, and names typed in lower case at their tab stops as cues", async () => {
  const program = await startWithDialogs(running);
  const run = (text, props = '') => `<w:r>${props ? `<w:rPr>${props}</w:rPr>` : ''}<w:t xml:space="preserve">${text}</w:t></w:r>`;
  const symbol = (font, code) => `<w:r><w:sym w:font="${font}" w:char="${code}"/></w:r>`;
  /** A paragraph typed with one Tab press before it, to the stop the paragraph sets. */
  const atStop = (twips, text) => `<w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="${twips}"/></w:tabs></w:pPr><w:r><w:tab/></w:r>${run(text)}</w:p>`;
  const paragraph = (...runs) => `<w:p>${runs.join('')}</w:p>`;
  const body = [
    paragraph(run('int. garage - night')),
    paragraph(run('ben checks the gauge: 90'), symbol('Symbol', 'F0B0'), run(' and rising '), symbol('Wingdings', 'F0E0'), run(' he nods.'), run(' Cut this? ]]', '<w:vanish/>')),
    atStop(5184, 'ben'),
    atStop(2160, 'almost there.'),
    paragraph(run('mara comes in.')),
    atStop(5184, 'mara'),
    atStop(2160, 'leave it.'),
  ].join('');
  const file = path.join(program.folders.home, 'hidden.docx');
  await writeFile(file, zipSync({ '[Content_Types].xml': strToU8('<Types/>'), 'word/document.xml': strToU8(wordXml(body)) }));
  const lines = await importedLines(program, file, 'hidden', 'the Word import', (shown) => shown.filter((line) => line.kind === 'dialogue').length >= 2);
  assert.deepEqual(lines, [
    { kind: 'scene-heading', text: 'int. garage - night' },
    { kind: 'action', text: 'ben checks the gauge: 90° and rising → he nods.' },
    { kind: 'note', text: '[[Cut this? ] ] ]]' },
    { kind: 'character', text: '@ben' },
    { kind: 'dialogue', text: 'almost there.' },
    { kind: 'action', text: 'mara comes in.' },
    { kind: 'character', text: '@mara' },
    { kind: 'dialogue', text: 'leave it.' },
  ]);
  const printed = await printedRuns(program);
  assert.ok(printed.includes('ben checks the gauge: 90° and rising → he nods.'), JSON.stringify(printed));
  assert.ok(!printed.some((line) => /Cut this|\]/.test(line)), 'the hidden words do not print');
  running.delete(program);
  await program.stop();
});

test("a Final Draft file's page label keeps its place in the sentence, its text styled in capitals reads in capitals, and a side-by-side group set straight in its content comes in", async () => {
  const program = await startWithDialogs(running);
  const paragraph = (type, ...runs) => `<Paragraph Type="${type}">${runs.join('')}</Paragraph>`;
  const text = (words, style) => (style ? `<Text Style="${style}">${words}</Text>` : `<Text>${words}</Text>`);
  const body = [
    paragraph('Scene Heading', '<SceneProperties Length="1" Page="3" Title=""/>', text('INT. GARAGE - NIGHT')),
    paragraph('Action', text('The note on page '), '<DynamicLabel Type="Page #"/>', text(' says '), text('keep out', 'AllCaps'), text('.')),
    `<DualDialogue>${paragraph('Character', text('BEN'))}${paragraph('Dialogue', text('Left.'))}${paragraph('Character', text('MARA'))}${paragraph('Dialogue', text('Right.'))}</DualDialogue>`,
    paragraph('Action', text('They part.')),
  ].join('');
  const file = path.join(program.folders.home, 'labels.fdx');
  await writeFile(file, `<?xml version="1.0" encoding="UTF-8"?><FinalDraft DocumentType="Script" Version="5"><Content>${body}</Content></FinalDraft>`);
  const lines = await importedLines(program, file, 'labels', 'the Final Draft import', (shown) => shown.some((line) => line.text === 'They part.'));
  assert.deepEqual(lines, [
    { kind: 'scene-heading', text: 'INT. GARAGE - NIGHT' },
    { kind: 'action', text: 'The note on page 3 says KEEP OUT.' },
    { kind: 'character', text: 'BEN' },
    { kind: 'dialogue', text: 'Left.' },
    { kind: 'character', text: 'MARA ^' },
    { kind: 'dialogue', text: 'Right.' },
    { kind: 'action', text: 'They part.' },
  ]);
  running.delete(program);
  await program.stop();
});

test("a Final Draft file's headings, transitions and shots typed in lower case come in in the capitals its element settings show them in", async () => {
  const program = await startWithDialogs(running);
  const paragraph = (type, words) => `<Paragraph Type="${type}"><Text>${words}</Text></Paragraph>`;
  const setting = (type, style) => `<ElementSettings Type="${type}"><FontSpec Font="Courier Final Draft" Size="12" Style="${style}"/></ElementSettings>`;
  const body = [
    paragraph('Scene Heading', 'int. garage - night'),
    paragraph('Action', 'Ben works on the car.'),
    paragraph('Shot', 'close on the gauge'),
    paragraph('Transition', 'cut to:'),
    paragraph('Scene Heading', 'ext. road - day'),
    paragraph('Action', 'They drive off.'),
  ].join('');
  const settings = [setting('Scene Heading', 'AllCaps'), setting('Action', ''), setting('Transition', 'AllCaps'), setting('Shot', 'AllCaps')].join('');
  const file = path.join(program.folders.home, 'settings.fdx');
  await writeFile(file, `<?xml version="1.0" encoding="UTF-8"?><FinalDraft DocumentType="Script" Version="5"><Content>${body}</Content>${settings}</FinalDraft>`);
  const lines = await importedLines(program, file, 'settings', 'the Final Draft import', (shown) => shown.some((line) => line.text === 'They drive off.'));
  assert.deepEqual(lines, [
    { kind: 'scene-heading', text: 'INT. GARAGE - NIGHT' },
    { kind: 'action', text: 'Ben works on the car.' },
    { kind: 'action', text: 'CLOSE ON THE GAUGE' },
    { kind: 'transition', text: 'CUT TO:' },
    { kind: 'scene-heading', text: 'EXT. ROAD - DAY' },
    { kind: 'action', text: 'They drive off.' },
  ]);
  running.delete(program);
  await program.stop();
});

test("a Word file's comment comes in as a note that does not print, and a paragraph whose end was deleted as a tracked change reads as one with the next", async () => {
  const program = await startWithDialogs(running);
  const run = (text) => `<w:r><w:t xml:space="preserve">${text}</w:t></w:r>`;
  const paragraph = (...runs) => `<w:p>${runs.join('')}</w:p>`;
  const endDeleted = (...runs) => `<w:p><w:pPr><w:rPr><w:del w:id="5" w:author="Ann"/></w:rPr></w:pPr>${runs.join('')}</w:p>`;
  const comment = (id) => `<w:commentRangeEnd w:id="${id}"/><w:r><w:commentReference w:id="${id}"/></w:r>`;
  const body = [
    paragraph(run('INT. GARAGE - NIGHT')),
    paragraph(),
    endDeleted(run('Ben works on')),
    paragraph(run(' the car.'), comment('0')),
    paragraph(),
    paragraph(run('BEN')),
    endDeleted(run('Almost')),
    paragraph(run(' there.')),
  ].join('');
  const comments =
    '<?xml version="1.0"?><w:comments xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
    `<w:comment w:id="0" w:author="Mara"><w:p><w:r><w:annotationRef/></w:r>${run('Which car?')}</w:p></w:comment></w:comments>`;
  const file = path.join(program.folders.home, 'comments.docx');
  await writeFile(file, zipSync({ '[Content_Types].xml': strToU8('<Types/>'), 'word/document.xml': strToU8(wordXml(body)), 'word/comments.xml': strToU8(comments) }));
  const lines = await importedLines(program, file, 'comments', 'the Word import', (shown) => shown.some((line) => line.kind === 'dialogue'));
  assert.deepEqual(lines, [
    { kind: 'scene-heading', text: 'INT. GARAGE - NIGHT' },
    { kind: 'action', text: 'Ben works on the car.' },
    { kind: 'note', text: '[[Which car?]]' },
    { kind: 'character', text: 'BEN' },
    { kind: 'dialogue', text: 'Almost there.' },
  ]);
  const printed = await printedRuns(program);
  assert.ok(printed.includes('Ben works on the car.'), JSON.stringify(printed));
  assert.ok(!printed.some((line) => line.includes('Which car')), 'the comment does not print');
  running.delete(program);
  await program.stop();
});

test("a Word file's embedded chunks come in where they stand, and one that cannot be read is named in the notice", async () => {
  const program = await startWithDialogs(running);
  const para = (text) => `<w:p><w:r><w:t>${text}</w:t></w:r></w:p>`;
  const chunk = (id) => `<w:altChunk xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" r:id="${id}"/>`;
  const relationship = (id, target) =>
    `<Relationship Id="${id}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/aFChunk" Target="${target}"/>`;
  const body = [para('INT. GARAGE - NIGHT'), para('Ben works on the car.'), chunk('rId1'), chunk('rId2'), para('EXT. ROAD - DAY'), para('They drive off.')].join('');
  const file = path.join(program.folders.home, 'chunks.docx');
  await writeFile(
    file,
    zipSync({
      '[Content_Types].xml': strToU8('<Types/>'),
      'word/document.xml': strToU8(wordXml(body)),
      'word/_rels/document.xml.rels': strToU8(`<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${relationship('rId1', 'speech.htm')}${relationship('rId2', 'lost.docx')}</Relationships>`),
      'word/speech.htm': strToU8('<html><body><p>BEN</p><p>Almost there.</p></body></html>'),
      'word/lost.docx': strToU8('not an archive'),
    }),
  );
  const lines = await importedLines(program, file, 'chunks', 'the Word import', (shown) => shown.some((line) => line.text === 'They drive off.'));
  assert.deepEqual(lines, [
    { kind: 'scene-heading', text: 'INT. GARAGE - NIGHT' },
    { kind: 'action', text: 'Ben works on the car.' },
    { kind: 'character', text: 'BEN' },
    { kind: 'dialogue', text: 'Almost there.' },
    { kind: 'scene-heading', text: 'EXT. ROAD - DAY' },
    { kind: 'action', text: 'They drive off.' },
  ]);
  await noticeWith(program, 'Part of this Word document could not be read (an embedded Word document), so its text is not in the script.');
  running.delete(program);
  await program.stop();
});

test("a Final Draft file's action and speeches typed in lower case come in in the capitals its element settings show them in", async () => {
  const program = await startWithDialogs(running);
  const paragraph = (type, words) => `<Paragraph Type="${type}"><Text>${words}</Text></Paragraph>`;
  const setting = (type, style) => `<ElementSettings Type="${type}"><FontSpec Font="Courier Final Draft" Size="12" Style="${style}"/></ElementSettings>`;
  const body = [
    paragraph('Scene Heading', 'INT. GARAGE - NIGHT'),
    paragraph('Action', 'ben works on the car.'),
    paragraph('Character', 'BEN'),
    paragraph('Dialogue', 'almost there.'),
  ].join('');
  const settings = [setting('Action', 'AllCaps'), setting('Dialogue', 'Bold+AllCaps')].join('');
  const file = path.join(program.folders.home, 'shouted.fdx');
  await writeFile(file, `<?xml version="1.0" encoding="UTF-8"?><FinalDraft DocumentType="Script" Version="5"><Content>${body}</Content>${settings}</FinalDraft>`);
  const lines = await importedLines(program, file, 'shouted', 'the Final Draft import', (shown) => shown.some((line) => line.kind === 'dialogue'));
  assert.deepEqual(lines, [
    { kind: 'scene-heading', text: 'INT. GARAGE - NIGHT' },
    { kind: 'action', text: 'BEN WORKS ON THE CAR.' },
    { kind: 'character', text: 'BEN' },
    { kind: 'dialogue', text: 'ALMOST THERE.' },
  ]);
  running.delete(program);
  await program.stop();
});

test('a Word file of a script set in a table comes in row by row, each speech whole beside its name', async () => {
  const program = await startWithDialogs(running);
  const para = (text) => `<w:p><w:r><w:t>${text}</w:t></w:r></w:p>`;
  const cell = (...texts) => `<w:tc>${texts.length > 0 ? texts.map(para).join('') : '<w:p/>'}</w:tc>`;
  const row = (...cells) => `<w:tr>${cells.join('')}</w:tr>`;
  const body =
    para('INT. GARAGE - NIGHT') +
    '<w:tbl><w:tblGrid><w:gridCol w:w="2500"/><w:gridCol w:w="6000"/></w:tblGrid>' +
    row(cell('BEN', '(wiping his hands)'), cell('Almost there.', 'Pass me the wrench.')) +
    row(cell(), cell('Mara hands it over.')) +
    row(cell('MARA'), cell('Hurry.')) +
    '</w:tbl>';
  const file = path.join(program.folders.home, 'table.docx');
  await writeFile(file, zipSync({ '[Content_Types].xml': strToU8('<Types/>'), 'word/document.xml': strToU8(wordXml(body)) }));
  const lines = await importedLines(program, file, 'table', 'the Word import', (shown) => shown.some((line) => line.text === 'Hurry.'));
  assert.deepEqual(lines, [
    { kind: 'scene-heading', text: 'INT. GARAGE - NIGHT' },
    { kind: 'character', text: 'BEN' },
    { kind: 'parenthetical', text: '(wiping his hands)' },
    { kind: 'dialogue', text: 'Almost there.' },
    { kind: 'dialogue', text: 'Pass me the wrench.' },
    { kind: 'action', text: 'Mara hands it over.' },
    { kind: 'character', text: 'MARA' },
    { kind: 'dialogue', text: 'Hurry.' },
  ]);
  running.delete(program);
  await program.stop();
});

test('a Word file saved by Word on the web, its document and styles under other names, is imported whole', async () => {
  const program = await startWithDialogs(running);
  const para = (text, props = '') => `<w:p>${props ? `<w:pPr>${props}</w:pPr>` : ''}<w:r><w:t>${text}</w:t></w:r></w:p>`;
  const body = para('INT. GARAGE - NIGHT') + para('Ben works on the car.') + para('ben', '<w:pStyle w:val="Character"/>') + para('Almost there.', '<w:pStyle w:val="Dialogue"/>');
  const relationships = (...items) =>
    strToU8(`<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${items.join('')}</Relationships>`);
  const relationship = (kind, target) => `<Relationship Id="rId${kind.length}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/${kind}" Target="${target}"/>`;
  const file = path.join(program.folders.home, 'online.docx');
  await writeFile(
    file,
    zipSync({
      '[Content_Types].xml': strToU8('<Types/>'),
      '_rels/.rels': relationships(relationship('officeDocument', 'word/document2.xml')),
      'word/document2.xml': strToU8(wordXml(body)),
      'word/_rels/document2.xml.rels': relationships(relationship('styles', 'styles2.xml')),
      'word/styles2.xml': strToU8(
        '<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:style w:type="paragraph" w:styleId="Character">' +
          '<w:pPr><w:ind w:left="3168"/></w:pPr><w:rPr><w:caps/></w:rPr></w:style></w:styles>',
      ),
    }),
  );
  const lines = await importedLines(program, file, 'online', 'the Word import', (shown) => shown.some((line) => line.kind === 'dialogue'));
  assert.deepEqual(lines, [
    { kind: 'scene-heading', text: 'INT. GARAGE - NIGHT' },
    { kind: 'action', text: 'Ben works on the car.' },
    { kind: 'character', text: 'BEN' },
    { kind: 'dialogue', text: 'Almost there.' },
  ]);
  running.delete(program);
  await program.stop();
});

test("a Word file's web-page chunk keeps its bold and italic, a drop-down its chosen entry, a page number the page it showed", async () => {
  const program = await startWithDialogs(running);
  const run = (text) => `<w:r><w:t xml:space="preserve">${text}</w:t></w:r>`;
  const paragraph = (...runs) => `<w:p>${runs.join('')}</w:p>`;
  const dropDown =
    '<w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="Mood"/><w:ddList><w:result w:val="1"/><w:listEntry w:val="calm"/><w:listEntry w:val="angry"/></w:ddList></w:ffData></w:fldChar></w:r>' +
    '<w:r><w:instrText> FORMDROPDOWN </w:instrText></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>';
  const body = [
    paragraph(run('INT. GARAGE - NIGHT')),
    paragraph(run('Ben is '), dropDown, run('.')),
    '<w:altChunk r:id="rId9"/>',
    paragraph('<w:r><w:lastRenderedPageBreak/><w:t xml:space="preserve">Page </w:t></w:r><w:r><w:pgNum/></w:r>'),
  ].join('');
  const chunk = '<html><body><p>Ben digs <b>deep</b>, <i>deeper</i>.</p><p>BEN</p><p><strong>Nearly</strong> there.</p></body></html>';
  const file = path.join(program.folders.home, 'chunked.docx');
  await writeFile(
    file,
    zipSync({
      '[Content_Types].xml': strToU8('<Types/>'),
      'word/document.xml': strToU8(wordXml(body)),
      'word/_rels/document.xml.rels': strToU8(
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/aFChunk" Target="part.htm"/></Relationships>',
      ),
      'word/part.htm': strToU8(chunk),
    }),
  );
  const lines = await importedLines(program, file, 'chunked', 'the Word import', (shown) => shown.some((line) => line.text === 'Page 2'));
  assert.deepEqual(lines, [
    { kind: 'scene-heading', text: 'INT. GARAGE - NIGHT' },
    { kind: 'action', text: 'Ben is angry.' },
    { kind: 'action', text: 'Ben digs **deep**, *deeper*.' },
    { kind: 'character', text: 'BEN' },
    { kind: 'dialogue', text: '**Nearly** there.' },
    { kind: 'action', text: 'Page 2' },
  ]);
  running.delete(program);
  await program.stop();
});

test('a PDF with a filled-in form field, comments and watermarks: the field comes in, each comment as a note where it was left, the watermarks named', async () => {
  const program = await startWithDialogs(running);
  const { PDFDocument, PDFString, StandardFonts, degrees, rgb } = await import('../../web/node_modules/pdf-lib/dist/pdf-lib.esm.js');
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Courier);
  const sheets = [
    [[108, 'INT. GARAGE - NIGHT'], [0, ''], [108, 'Ben works on the car.'], [0, ''], [266.4, 'BEN'], [180, 'Almost there.']],
    [[108, 'EXT. STREET - NIGHT'], [0, ''], [108, 'Rain on the road.'], [0, ''], [266.4, 'MARA'], [180, 'Ben?']],
  ];
  const pages = sheets.map((rows) => {
    const page = doc.addPage([612, 792]);
    rows.forEach(([x, text], i) => text && page.drawText(text, { x, y: 708 - 12 * i, size: 12, font }));
    // Laid flat, large, at one place on every page.
    page.drawText('DRAFT', { x: 200, y: 380, size: 72, color: rgb(0.9, 0.9, 0.9), font });
    return page;
  });
  const field = doc.getForm().createTextField('later');
  field.setText('Mara watches from the door.');
  field.addToPage(pages[0], { x: 106, y: 600, width: 330, height: 20, font });
  pages[0].drawText('CONFIDENTIAL', { x: 150, y: 250, size: 60, rotate: degrees(45), color: rgb(0.8, 0.8, 0.8), font });
  const comment = (subtype, rect, text) =>
    doc.context.register(doc.context.obj({ Type: 'Annot', Subtype: subtype, Rect: rect, QuadPoints: [rect[0], rect[3], rect[2], rect[3], rect[0], rect[1], rect[2], rect[1]], Contents: PDFString.of(text) }));
  pages[0].node.addAnnot(comment('Text', [560, 690, 580, 710], 'Too slow here.'));
  pages[1].node.addAnnot(comment('Highlight', [108, 680, 240, 695], 'Heavier rain?'));
  const file = path.join(program.folders.home, 'marked.pdf');
  await writeFile(file, await doc.save());
  const lines = await importedLines(program, file, 'marked', 'the PDF import', (shown) => shown.some((line) => line.text === 'Ben?'));
  assert.deepEqual(
    lines.map((line) => line.text),
    ['INT. GARAGE - NIGHT', '[[Too slow here.]]', 'Ben works on the car.', 'BEN', 'Almost there.', 'Mara watches from the door.', 'EXT. STREET - NIGHT', 'Rain on the road.', '[[Heavier rain?]]', 'MARA', 'Ben?'],
  );
  assert.equal(lines[5].kind, 'action');
  assert.deepEqual([lines[1].kind, lines[8].kind], ['note', 'note']);
  await noticeWith(program, 'Text set large at the same place on every page, as a watermark is (\u201CDRAFT\u201D), was left out.');
  await noticeWith(program, 'Text drawn slantwise across the page, as a watermark is (\u201CCONFIDENTIAL\u201D), was left out.');
  await noticeWith(program, '2 comments left on the pages are kept as notes where they were left.');
  running.delete(program);
  await program.stop();
});

test("a PDF whose side-by-side speeches stand on baselines of their own comes in speech by speech, and a Word page number kept without its result shows its page", async () => {
  const { PDFDocument, StandardFonts } = await import('../../web/node_modules/pdf-lib/dist/pdf-lib.esm.js');
  const program = await startWithDialogs(running);
  const doc = await PDFDocument.create();
  const courier = await doc.embedFont(StandardFonts.Courier);
  const sheet = doc.addPage([612, 792]);
  const draw = (x, y, text) => sheet.drawText(text, { x, y, size: 12, font: courier });
  draw(108, 708, 'INT. HALL - NIGHT');
  draw(108, 684, 'They both speak.');
  // The right column half a line under the left; the next pair's right column a whole line above its left.
  for (const [x, y, text] of [[180, 660, 'GUY'], [144, 648, 'Oh. Well then'], [144, 636, 'I suppose so.'], [396, 654, 'GIRL'], [381.6, 642, '(shy)'], [360, 630, 'Nice to meet'], [360, 618, 'you.']]) draw(x, y, text);
  for (const [x, y, text] of [[180, 582, 'BEN'], [144, 570, 'Me too.'], [396, 594, 'ANNA'], [360, 582, 'And me.']]) draw(x, y, text);
  draw(266.4, 546, 'MARA');
  draw(180, 534, 'Well?');
  draw(108, 510, 'He nods.');
  const pdf = path.join(program.folders.home, 'apart.pdf');
  await writeFile(pdf, await doc.save());
  const lines = await importedLines(program, pdf, 'apart', 'the PDF import', (shown) => shown.some((line) => line.text === 'He nods.'));
  assert.deepEqual(lines, [
    { kind: 'scene-heading', text: 'INT. HALL - NIGHT' },
    { kind: 'action', text: 'They both speak.' },
    { kind: 'character', text: 'GUY' },
    { kind: 'dialogue', text: 'Oh. Well then I suppose so.' },
    { kind: 'character', text: 'GIRL ^' },
    { kind: 'parenthetical', text: '(shy)' },
    { kind: 'dialogue', text: 'Nice to meet you.' },
    { kind: 'character', text: 'BEN' },
    { kind: 'dialogue', text: 'Me too.' },
    { kind: 'character', text: 'ANNA ^' },
    { kind: 'dialogue', text: 'And me.' },
    { kind: 'character', text: 'MARA' },
    { kind: 'dialogue', text: 'Well?' },
    { kind: 'action', text: 'He nods.' },
  ]);
  await noticeWith(program, 'Imported 1 page: 1 scene, 5 character cues, 5 lines of dialogue.');
  // An import is a new unsaved script: saved, so the next import need not ask about it.
  await saveNewScript(program, path.join(program.folders.home, 'Apart.fountain'));

  const run = (text) => `<w:r><w:t xml:space="preserve">${text}</w:t></w:r>`;
  const empty = (instruction) =>
    `<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve">${instruction}</w:instrText></w:r>` +
    '<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>';
  const body = [
    `<w:p>${run('INT. GARAGE - NIGHT')}</w:p>`,
    `<w:p>${run('Ben works on the car.')}</w:p>`,
    `<w:p><w:pPr><w:pageBreakBefore/></w:pPr>${run('Page ')}${empty(' PAGE ')}${run(', drafted ')}${empty(' DATE \\@ "d MMMM yyyy" ')}</w:p>`,
  ].join('');
  const docx = path.join(program.folders.home, 'fields.docx');
  await writeFile(docx, zipSync({ '[Content_Types].xml': strToU8('<Types/>'), 'word/document.xml': strToU8(wordXml(body)) }));
  const words = await importedLines(program, docx, 'fields', 'the Word import', (shown) => shown.some((line) => line.text.startsWith('Page ')));
  assert.deepEqual(words, [
    { kind: 'scene-heading', text: 'INT. GARAGE - NIGHT' },
    { kind: 'action', text: 'Ben works on the car.' },
    { kind: 'action', text: 'Page 2, drafted' },
  ]);
  await noticeWith(program, 'Part of this Word document could not be read (a date field kept without its date), so its text is not in the script.');
  running.delete(program);
  await program.stop();
});
