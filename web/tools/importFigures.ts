// Measures the imports against their sources: for every script in a folder, each file the import
// reads that carries the script's name (.pdf, .fdx, .docx) is imported as the program would
// import it, and its scene headings, cues and words are set against the .fountain source's.
// With --own, every source is also exported with the program's own PDF and Final Draft exports
// and read back; with --word <out>, written as a Word file each way writers draft one (the test
// drafts' ways) into <out>/<way>/ beside a copy of the source, and read back. Run through
// tools/import-figures.mjs.

import '../screenplay/pages/testing/nodeShims';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { unzipSync } from 'fflate';
import { JSDOM } from 'jsdom';
import { fountainToFdx } from '../screenplay/convert/fdxExport';
import { ImportError, importScriptFile, wholeText, type ImportFile, type ImportLoaders } from '../screenplay/convert/importFile';
import { extractPdfPages } from '../screenplay/convert/pdf_extract.client';
import { renderScriptPdf } from '../screenplay/pages/pdfExport';
import { diskFonts } from '../screenplay/pages/testing/diskFonts';
import { WORD_WAYS, wordScript } from '../screenplay/convert/testing/wordScripts';
import { docxFile } from '../screenplay/convert/testing/docxFiles';
import { compareFigures, fdxFigures, missingFrom, scriptFigures, wordsOf, type Comparison, type ScriptFigures } from './scriptFigures';

// The Final Draft reader parses XML with the platform's parser, which Node lacks.
globalThis.DOMParser ??= new JSDOM('').window.DOMParser;

const IMPORTED_KINDS = ['pdf', 'fdx', 'docx'] as const;
const MAX_BYTES = 64 * 1024 * 1024;
// Node has no web workers: the converters run in this process, on the same steps.
const LOADERS: ImportLoaders = {
  pdf: () => Promise.all([import('../screenplay/convert/pdf_extract.client'), import('../screenplay/convert/pdf_to_fountain')]),
  docx: () => Promise.all([import('../screenplay/convert/docx_import'), import('../screenplay/convert/pdf_to_fountain')]),
};

interface Options {
  folder: string;
  own: boolean;
  detail: boolean;
  /** Print each import's text. */
  show: boolean;
  only: string | null;
  /** Where to write each source as a Word file made each common way, beside a copy of the source. */
  word: string | null;
}

interface Pair {
  name: string;
  /** The source's folder and file name; none for a Final Draft file measured against its own paragraphs. */
  folder: string;
  source: string | null;
  /** What is imported: a file's name and bytes. */
  file: { name: string; bytes: Uint8Array };
  label: string;
}

function usage(): never {
  console.error('Usage: node tools/import-figures.mjs <folder> [--own] [--detail] [--only <name>] [--word <out folder>]');
  process.exit(2);
}

function parseOptions(argv: readonly string[]): Options {
  const options: Options = { folder: '', own: false, detail: false, show: false, only: null, word: null };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--own') options.own = true;
    else if (arg === '--detail') options.detail = true;
    else if (arg === '--show') options.show = true;
    else if (arg === '--only') options.only = argv[++i] ?? usage();
    else if (arg === '--word') options.word = path.resolve(argv[++i] ?? usage());
    else if (arg.startsWith('--')) usage();
    else options.folder = path.resolve(arg);
  }
  if (options.folder === '') usage();
  return options;
}

const stemOf = (file: string) => file.replace(/\.[^.]*$/, '');
const extOf = (file: string) => path.extname(file).slice(1).toLowerCase();

/**
 * The source of an imported file: the .fountain of the same name, or one whose name carries
 * the format as a word of its own ("x-fdx-note.fountain" for "x-note.fdx").
 */
function sourceFor(file: string, sources: readonly string[]): string | null {
  const stem = stemOf(file);
  const ext = extOf(file);
  return (
    sources.find((source) => stemOf(source) === stem) ??
    sources.find((source) => stemOf(source).replace(`-${ext}-`, '-') === stem) ??
    null
  );
}

async function pairsOf(options: Options): Promise<Pair[]> {
  const files = readdirSync(options.folder).sort();
  const sources = files.filter((file) => extOf(file) === 'fountain');
  const read = (file: string) => new Uint8Array(readFileSync(path.join(options.folder, file)));
  const pairs: Pair[] = [];
  for (const file of files) {
    if (!(IMPORTED_KINDS as readonly string[]).includes(extOf(file))) continue;
    const source = sourceFor(file, sources);
    if (source) pairs.push({ name: stemOf(source), folder: options.folder, source, file: { name: file, bytes: read(file) }, label: extOf(file) });
    // A Final Draft file names each paragraph's element: those are what its import must keep.
    else if (extOf(file) === 'fdx') pairs.push({ name: stemOf(file), folder: options.folder, source: null, file: { name: file, bytes: read(file) }, label: 'fdx (own)' });
  }
  if (options.own) {
    const fonts = diskFonts();
    for (const source of sources) {
      const text = readFileSync(path.join(options.folder, source), 'utf8');
      const stem = stemOf(source);
      const pdf = await renderScriptPdf(text, stem, fonts);
      pairs.push({ name: stem, folder: options.folder, source, file: { name: `${stem}.pdf`, bytes: pdf.bytes }, label: 'own pdf' });
      const fdx = new TextEncoder().encode(fountainToFdx(text).xml);
      pairs.push({ name: stem, folder: options.folder, source, file: { name: `${stem}.fdx`, bytes: fdx }, label: 'own fdx' });
    }
  }
  if (options.word) pairs.push(...(await wordPairs(options.word, options.folder, sources)));
  const only = options.only;
  return only ? pairs.filter((pair) => pair.name.includes(only)) : pairs;
}

/** Each source written as a Word file each common way, into <folder>/<way>/ beside a copy of it. */
async function wordPairs(folder: string, from: string, sources: readonly string[]): Promise<Pair[]> {
  const pairs: Pair[] = [];
  for (const way of WORD_WAYS) {
    const wayFolder = path.join(folder, way.name);
    mkdirSync(wayFolder, { recursive: true });
    for (const source of sources) {
      const text = readFileSync(path.join(from, source), 'utf8');
      const stem = stemOf(source);
      const bytes = await wordScript(text, way);
      writeFileSync(path.join(wayFolder, source), text);
      writeFileSync(path.join(wayFolder, `${stem}.docx`), bytes);
      pairs.push({ name: stem, folder: wayFolder, source, file: { name: `${stem}.docx`, bytes }, label: way.name });
    }
  }
  // The Fountain text typed or pasted into a word processor as it stands: a paragraph a line,
  // no styles, with its blank lines kept as empty paragraphs or dropped.
  for (const [label, keepBlanks] of [['text-lines', true], ['text-dense', false]] as const) {
    for (const source of sources) {
      const stem = stemOf(source);
      const bytes = fountainLinesDocx(readFileSync(path.join(from, source), 'utf8'), keepBlanks);
      pairs.push({ name: stem, folder: from, source, file: { name: `${stem}.docx`, bytes }, label });
    }
  }
  return pairs;
}

function fountainLinesDocx(text: string, keepBlanks: boolean): Uint8Array {
  const escape = (line: string) => line.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  const body = text
    .replace(/\r\n?/g, '\n')
    .split('\n')
    .filter((line) => keepBlanks || line.trim() !== '')
    .map((line) => `<w:p><w:r><w:t xml:space="preserve">${escape(line)}</w:t></w:r></w:p>`)
    .join('');
  return docxFile(body);
}

function importFile({ name, bytes }: Pair['file']): ImportFile {
  return {
    name,
    size: bytes.length,
    arrayBuffer: async () => bytes.slice().buffer,
  };
}

const PRINTED_NUMBER = /^[0-9]+[A-Z]?[.)]?$/;
const MORE_LINE = /^\(\s*MORE\s*\)$/i;
const CONTINUED_CUE = /\(\s*CONT(?:'|\u2019)?D\s*\)$/i;

function xmlText(xml: string, paragraphEnd: RegExp): string {
  return xml
    .replace(paragraphEnd, '\n')
    .replace(/<[^>]*>/g, '')
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&amp;/g, '&');
}

/**
 * Every word the file itself holds, whatever the import makes of it. Its note and hidden-text
 * marks are its text too: read as marks, they hid words the file holds from the count, and an
 * import that hid them as well lost nothing by this measure.
 */
async function fileWords(file: Pair['file']): Promise<string[]> {
  return wordsOf((await fileText(file)).replace(/\[\[|\]\]|\/\*|\*\//g, ' '));
}

async function fileText({ name, bytes }: Pair['file']): Promise<string> {
  switch (extOf(name)) {
    case 'pdf': {
      const { pages } = await extractPdfPages(bytes);
      // Page and scene numbers are the printer's, not the script's words; so are a speech's
      // "(MORE)" at a page's foot and its cue set again atop the next page.
      const texts: string[] = [];
      let more = false;
      for (const page of pages) {
        let repeatCue = more;
        more = false;
        for (const { text } of page.runs) {
          const trimmed = text.trim();
          if (PRINTED_NUMBER.test(trimmed)) continue;
          if (MORE_LINE.test(trimmed)) {
            more = true;
            continue;
          }
          if (repeatCue && CONTINUED_CUE.test(trimmed)) {
            repeatCue = false;
            continue;
          }
          texts.push(text);
        }
      }
      return texts.join(' ');
    }
    case 'fdx':
      return xmlText(new TextDecoder().decode(bytes), /<\/Paragraph>/g);
    case 'docx': {
      const xml = unzipSync(bytes, { filter: (file) => file.name === 'word/document.xml' })['word/document.xml'];
      return xml ? xmlText(new TextDecoder().decode(xml).replace(/<w:(br|tab|cr)\b[^>]*>/g, ' '), /<\/w:p>/g) : '';
    }
    default:
      return '';
  }
}

interface Row {
  pair: Pair;
  source: ScriptFigures;
  imported: ScriptFigures | null;
  comparison: Comparison | null;
  failure: string | null;
  /** Source words the file itself lacks: its maker left them out, there was nothing to import. */
  absent: string[];
  /** The import offered the file as plain text instead, and that is what was measured. */
  plain: boolean;
  /** The imported text, as measured. */
  text: string | null;
}

async function measure(pair: Pair): Promise<Row> {
  const source =
    pair.source === null
      ? fdxFigures(new TextDecoder().decode(pair.file.bytes))
      : scriptFigures(readFileSync(path.join(pair.folder, pair.source), 'utf8'));
  const absent = missingFrom(
    source.words.map((w) => w.word),
    await fileWords(pair.file).catch(() => []),
  );
  const compare = (imported: ScriptFigures): Comparison => {
    const comparison = compareFigures(source, imported);
    // A word the file never held is not one the import lost.
    return { ...comparison, wordsLost: missingFrom(comparison.wordsLost, absent) };
  };
  try {
    const result = await importScriptFile(importFile(pair.file), { maxBytes: MAX_BYTES, loaders: LOADERS });
    const text = wholeText(result.content);
    const imported = scriptFigures(text);
    return { pair, source, imported, comparison: compare(imported), failure: null, absent, plain: false, text };
  } catch (error) {
    const failure = error instanceof Error ? error.message : String(error);
    // The writer is offered the text as written: measure what that keeps.
    if (error instanceof ImportError && error.plainText !== undefined) {
      const text = plainAsAction(error.plainText);
      const imported = scriptFigures(text);
      return { pair, source, imported, comparison: compare(imported), failure, absent, plain: true, text };
    }
    return { pair, source, imported: null, comparison: null, failure, absent, plain: false, text: null };
  }
}

/** Plain text taken in as it stands: every paragraph action, whatever Fountain would make of it. */
function plainAsAction(text: string): string {
  return text
    .split('\n')
    .map((line) => (line.trim() === '' ? '' : `!${line}`))
    .join('\n');
}

const pad = (text: string | number, width: number) => String(text).padEnd(width);
const padLeft = (text: string | number, width: number) => String(text).padStart(width);

function fraction(found: number, all: number): string {
  return `${found}/${all}`;
}

function printRow(row: Row): void {
  const { pair, source, imported, comparison } = row;
  const head = `${pad(pair.name, 34)} ${pad(row.plain ? `${pair.label}*` : pair.label, 11)}`;
  if (!imported || !comparison) {
    console.log(`${head} failed: ${row.failure}`);
    return;
  }
  const headings = fraction(source.headings.length - comparison.headingsMissing.length, source.headings.length);
  const cues = fraction(source.cues.length - comparison.cuesMissing.length, source.cues.length);
  const whole =
    comparison.headingsMissing.length === 0 &&
    comparison.cuesMissing.length === 0 &&
    comparison.wordsLost.length === 0 &&
    comparison.kindChanges.length === 0 &&
    comparison.outOfOrder === 0;
  console.log(
    `${head} ${padLeft(headings, 9)} ${padLeft(cues, 9)} ${padLeft(source.words.length, 7)} ${padLeft(row.absent.length, 6)} ` +
      `${padLeft(imported.words.length, 7)} ${padLeft(comparison.wordsLost.length, 5)} ${padLeft(comparison.wordsAdded.length, 5)} ${padLeft(comparison.kindChanges.length, 5)} ${padLeft(comparison.outOfOrder, 5)}  ${whole ? 'whole' : '-'}`,
  );
}

function sample(list: readonly string[], limit = 30): string {
  const shown = list.slice(0, limit).join(' | ');
  return list.length > limit ? `${shown} | … (${list.length - limit} more)` : shown;
}

function printDetail(row: Row): void {
  const comparison = row.comparison;
  if (!comparison) return;
  const lines: Array<[string, string[]]> = [
    ['headings missing', comparison.headingsMissing],
    ['headings added', comparison.headingsAdded],
    ['cues missing', comparison.cuesMissing],
    ['cues added', comparison.cuesAdded],
    ['not in the file', row.absent],
    ['words lost', comparison.wordsLost],
    ['words added', comparison.wordsAdded],
    ['kind changed', comparison.kindChanges],
  ];
  for (const [label, list] of lines) if (list.length > 0) console.log(`    ${label}: ${sample(list)}`);
}

export async function main(argv: readonly string[]): Promise<void> {
  const options = parseOptions(argv);
  const pairs = await pairsOf(options);
  console.log(
    `${pad('script', 34)} ${pad('file', 11)} ${padLeft('headings', 9)} ${padLeft('cues', 9)} ${padLeft('words', 7)} ` +
      `${padLeft('absent', 6)} ${padLeft('import', 7)} ${padLeft('lost', 5)} ${padLeft('added', 5)} ${padLeft('kind', 5)} ${padLeft('order', 5)}`,
  );
  const plainRows: string[] = [];
  for (const pair of pairs) {
    const row = await measure(pair);
    printRow(row);
    if (options.detail) printDetail(row);
    if (options.show && row.text !== null) console.log(row.text.replace(/^/gm, '    | '));
    if (row.plain) plainRows.push(`${pair.name} ${pair.label}: ${row.failure}`);
  }
  if (plainRows.length > 0) console.log(`\n* not read as a screenplay; the plain text it offered instead was measured:\n  ${plainRows.join('\n  ')}`);
}
