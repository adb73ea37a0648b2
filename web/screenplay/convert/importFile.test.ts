import { strToU8 } from 'fflate';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as docxModule from './docx_import';
import { fdxToFountain } from './fdxImport';
import { FDX_PARSE_ERROR, FDX_ROOT_ERROR } from './fdxReader';
import {
  EMPTY_FILE_MESSAGE,
  ImportError,
  importScriptFile,
  PDF_LOADER_MESSAGE,
  PDF_PARSE_MESSAGE,
  PLAIN_TEXT_NOTICE,
  TEXT_PIECE_BYTES,
  UNSUPPORTED_TYPE_MESSAGE,
  WORD_LOADER_MESSAGE,
  WORD_PARSE_MESSAGE,
  type ImportFile,
  type ImportLoaders,
  type ImportResult,
  type PdfExtractModule,
  wholeText,
} from './importFile';
import * as pdfModule from './pdf_to_fountain';
import type { PdfPage } from './pdfTypes';
import { docxFile, para } from './testing/docxFiles';
import { action, cue, line, sheet } from './testing/pdfSheets';

const MAX = 64 * 1024 * 1024;

function file(name: string, content: string | Uint8Array, size?: number): ImportFile {
  const bytes = typeof content === 'string' ? strToU8(content) : content;
  return {
    name,
    size: size ?? bytes.length,
    arrayBuffer: async () => bytes.slice().buffer,
  };
}

const extractReturning = (pages: PdfPage[] | Error): PdfExtractModule => ({
  extractPdfPages: async () => {
    if (pages instanceof Error) throw pages;
    return { pages };
  },
});

function loaders(pdfPages: PdfPage[] | Error = []): ImportLoaders {
  return {
    pdf: async () => [extractReturning(pdfPages), pdfModule],
    docx: async () => [docxModule, pdfModule],
  };
}

async function importFailure(promise: Promise<ImportResult>): Promise<ImportError> {
  const failure = await promise.then(
    () => null,
    (error: unknown) => error,
  );
  expect(failure).toBeInstanceOf(ImportError);
  return failure as ImportError;
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('importScriptFile: names and sizes', () => {
  it.each([
    ['Pilot.FOUNTAIN', 'Pilot'],
    ['Act.1.final.txt', 'Act.1.final'],
    ['.fountain', ''],
  ])('opens %s as written, titled %j', async (name, title) => {
    const text = 'INT. HALL\n\nCafé.\r\n';
    await expect(importScriptFile(file(name, text), { maxBytes: MAX, loaders: loaders() })).resolves.toEqual({
      content: text,
      suggestedTitle: title,
      summary: null,
      notice: null,
    });
  });

  it.each<[string, ImportFile, string, string]>([
    ['another type, even when empty', file('notes.md', ''), 'invalid_file_type', UNSUPPORTED_TYPE_MESSAGE],
    ['a name that only looks like a type', file('pilot.pdf.bak', 'x'), 'invalid_file_type', UNSUPPORTED_TYPE_MESSAGE],
    ['an empty file', file('Pilot.pdf', ''), 'empty_file', EMPTY_FILE_MESSAGE],
    ['a file over the limit', file('Pilot.pdf', 'x', 70_000_000), 'file_too_large', 'File size must be under 64MB.'],
  ])('refuses %s before any conversion', async (_name, picked, code, message) => {
    const pdf = vi.fn();
    const failure = await importFailure(importScriptFile(picked, { maxBytes: MAX, loaders: { pdf, docx: pdf } }));
    expect(failure).toMatchObject({ code, message });
    expect(pdf).not.toHaveBeenCalled();
  });

  it('reads a long file a piece at a time, characters cut between pieces kept whole', async () => {
    // "é" and "😀" straddle the first and second piece's ends; a byte-order mark leads.
    const piece = TEXT_PIECE_BYTES;
    const text = `\uFEFF${'a'.repeat(piece - 4)}é${'b'.repeat(piece - 3)}😀\nINT. HALL\n`;
    const bytes = strToU8(text);
    const slices: number[] = [];
    const whole = vi.fn();
    const sliced: ImportFile = {
      name: 'Long.fountain',
      size: bytes.length,
      arrayBuffer: whole,
      slice: (start, end) => {
        slices.push(end - start);
        return { arrayBuffer: async () => bytes.slice(start, end).buffer };
      },
    };
    const result = await importScriptFile(sliced, { maxBytes: MAX, loaders: loaders() });
    // In the parts it was read in, never joined.
    expect(result.content).toHaveLength(3);
    expect(wholeText(result.content)).toBe(text.slice(1));
    expect(whole).not.toHaveBeenCalled();
    expect(slices).toEqual([piece, piece, piece]);
  });

  it('words the limit in whole MiB', async () => {
    const picked = file('a.txt', 'x', 2 * 1024 * 1024);
    const failure = await importFailure(importScriptFile(picked, { maxBytes: 1.5 * 1024 * 1024, loaders: loaders() }));
    expect(failure.message).toBe('File size must be under 1MB.');
  });
});

describe('importScriptFile: converters', () => {
  const screenplay = [sheet(1, [action('INT. HALL - NIGHT'), null, cue('MARA'), line('Hello there,'), line('friend.')])];
  const letter = [sheet(1, [action('Dear Ann,'), null, action('Thank you for'), action('the flowers.')])];

  it('converts a PDF with its summary as the notice', async () => {
    const result = await importScriptFile(file('Pilot.pdf', '%PDF'), { maxBytes: MAX, loaders: loaders(screenplay) });
    expect(result).toMatchObject({
      content: 'INT. HALL - NIGHT\n\nMARA\nHello there, friend.\n',
      suggestedTitle: 'Pilot',
      notice: 'Imported 1 page: 1 scene, 1 character cue, 1 line of dialogue.',
    });
    expect(result.summary?.pages).toBe(1);
  });

  it.each<[string, PdfPage[] | Error, string, string, string | undefined]>([
    ['a scan', [sheet(1, [])], 'image_only', pdfModule.IMAGE_ONLY_MESSAGE, undefined],
    ['a letter', letter, 'no_screenplay_structure', pdfModule.NOT_A_SCREENPLAY_MESSAGE, 'Dear Ann,\n\nThank you for\nthe flowers.\n'],
    ['a damaged file', new Error('Invalid PDF structure.'), 'parse_failed', PDF_PARSE_MESSAGE, undefined],
  ])('turns %s into an import error', async (_name, pages, code, message, plainText) => {
    const failure = await importFailure(importScriptFile(file('a.pdf', 'x'), { maxBytes: MAX, loaders: loaders(pages) }));
    expect(failure).toMatchObject({ code, message });
    expect(failure.plainText).toBe(plainText);
  });

  it.each([
    ['pdf', 'a.pdf', 'Failed to load the PDF import bundle', PDF_LOADER_MESSAGE],
    ['docx', 'a.docx', 'Failed to load the Word import bundle', WORD_LOADER_MESSAGE],
  ] as const)('reports a %s converter that could not be loaded', async (kind, name, logLine, message) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const broken = { ...loaders(), [kind]: () => Promise.reject(new TypeError('Importing a module script failed.')) };
    const failure = await importFailure(importScriptFile(file(name, 'x'), { maxBytes: MAX, loaders: broken }));
    expect(failure).toMatchObject({ code: 'loader_failed', message });
    expect(log).toHaveBeenCalledWith(logLine, expect.any(TypeError));
  });

  it('converts a Word document, or imports it as plain text with a notice', async () => {
    const script = docxFile([para('INT. HALL - NIGHT'), para('MARA'), para('Hello.')].join(''));
    await expect(importScriptFile(file('Pilot.docx', script), { maxBytes: MAX, loaders: loaders() })).resolves.toMatchObject({
      content: 'INT. HALL - NIGHT\n\nMARA\nHello.\n',
      notice: 'Imported 1 page: 1 scene, 1 character cue, 1 line of dialogue.',
    });
    const essay = docxFile([para('Dear Ann,'), para('Thank you.')].join(''));
    await expect(importScriptFile(file('Letter.docx', essay), { maxBytes: MAX, loaders: loaders() })).resolves.toEqual({
      content: 'Dear Ann,\nThank you.\n',
      suggestedTitle: 'Letter',
      summary: null,
      notice: PLAIN_TEXT_NOTICE,
    });
  });

  it.each<[string, Uint8Array, string, string]>([
    ['not a Word file', strToU8('plain text'), 'not_a_docx', 'That file is not a Word document. Save it as .docx and try again.'],
    ['an empty document', docxFile('<w:p/>'), 'empty_document', 'That Word document has no text in it.'],
  ])('turns %s into an import error', async (_name, bytes, code, message) => {
    const failure = await importFailure(importScriptFile(file('a.docx', bytes), { maxBytes: MAX, loaders: loaders() }));
    expect(failure).toMatchObject({ code, message });
    expect(failure.plainText).toBeUndefined();
  });

  it('turns any other Word failure into the Word parse message', async () => {
    const throwing = { ...docxModule, docxToFountain: () => { throw new RangeError('boom'); } };
    const failure = await importFailure(
      importScriptFile(file('a.docx', 'x'), { maxBytes: MAX, loaders: { ...loaders(), docx: async () => [throwing, pdfModule] } }),
    );
    expect(failure).toMatchObject({ code: 'parse_failed', message: WORD_PARSE_MESSAGE });
  });

  it('converts Final Draft and passes its reader error on unchanged', async () => {
    const fdx = '<?xml version="1.0"?><FinalDraft><Content><Paragraph Type="Action"><Text>Rain.</Text></Paragraph></Content></FinalDraft>';
    await expect(importScriptFile(file('Rain.fdx', fdx), { maxBytes: MAX, loaders: loaders() })).resolves.toEqual({
      content: '\nRain.\n',
      suggestedTitle: 'Rain',
      summary: null,
      notice: null,
    });
    await expect(importScriptFile(file('x.fdx', '<Script/>'), { maxBytes: MAX, loaders: loaders() })).rejects.toThrow(FDX_ROOT_ERROR);
  });

  it('converts a long Final Draft file as its whole text converts, handing the text back in parts', async () => {
    // Characters of two and four bytes, and a title page after the paragraphs.
    const paragraphs: string[] = [];
    for (let i = 0, length = 0; length < 1.6 * TEXT_PIECE_BYTES; i++) {
      paragraphs.push(`<Paragraph Type="${i % 3 ? 'Action' : 'Scene Heading'}"><Text>INT. ROOM ${i} - NIGHT é 😀 rain</Text></Paragraph>\n`);
      length += paragraphs[paragraphs.length - 1].length + 4;
    }
    const xml =
      `<?xml version="1.0" encoding="UTF-8"?>\n<FinalDraft DocumentType="Script"><Content>\n${paragraphs.join('')}</Content>` +
      '<TitlePage><Content><Paragraph Alignment="Center"><Text>RAIN</Text></Paragraph></Content></TitlePage></FinalDraft>\n';
    const whole = await fdxToFountain(xml);
    const result = await importScriptFile(file('Rain.fdx', xml), { maxBytes: MAX, loaders: loaders() });
    expect(typeof result.content).not.toBe('string');
    expect(wholeText(result.content)).toBe(whole);
    expect(whole).toMatch(/^Title: RAIN\n\n\.?INT\. ROOM 0 - NIGHT é 😀 rain/);
  }, 60_000);

  it('refuses a Final Draft file it cannot read in its reader\'s words', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const refused = (text: string) => importFailure(importScriptFile(file('x.fdx', text), { maxBytes: MAX, loaders: loaders() }));
    expect(await refused('<FinalDraft><Content><Paragraph>')).toMatchObject({ code: 'parse_failed', message: FDX_PARSE_ERROR });
    expect(await refused('\uFEFF<Script/>')).toMatchObject({ code: 'parse_failed', message: FDX_ROOT_ERROR });
    expect(log).not.toHaveBeenCalled();
  });
});
