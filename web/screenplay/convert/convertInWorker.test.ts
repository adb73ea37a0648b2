// @vitest-environment node
import '../pages/testing/nodeShims';
import { strToU8 } from 'fflate';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderScriptPdf } from '../pages/pdfExport';
import { diskFonts } from '../pages/testing/diskFonts';
import { workerConverters, type ConverterWorkers } from './convertInWorker';
import * as docxModule from './docx_import';
import { docxImportWork } from './docxImportWorker';
import { fountainToFdx } from './fdxExport';
import * as fdxModule from './fdxImport';
import { fdxImportWork } from './fdxImportWorker';
import { FDX_CONTENT_ERROR, FDX_PARSE_ERROR, FDX_ROOT_ERROR } from './fdxReader';
import {
  convertDocxBytes,
  convertFdxFile,
  convertPdfBytes,
  FDX_LOADER_MESSAGE,
  ImportError,
  PDF_LOADER_MESSAGE,
  PDF_PARSE_MESSAGE,
  WORD_LOADER_MESSAGE,
  WORD_PARSE_MESSAGE,
  type ConvertedFdx,
  type ConvertedFile,
} from './fileConversion';
import * as extractModule from './pdf_extract.client';
import * as pdfModule from './pdf_to_fountain';
import { pdfImportWork } from './pdfImportWorker';
import { docxFile, para } from './testing/docxFiles';
import { channelWorker, failingWorker, type ChannelWorker } from './testing/channelWorker';

const SCRIPT = `Title: Night Shift

INT. KITCHEN - NIGHT

Mara waits at the sink.

MARA
(quietly)
Where were you?

BEN
Out.
`;
const LETTER = 'Dear Ann,\n\nThank you for the flowers. They stood on the table all week.\n';

const started: ChannelWorker[] = [];
const workers: ConverterWorkers = {
  pdf: async () => {
    const worker = channelWorker(pdfImportWork);
    started.push(worker);
    return worker;
  },
  docx: async () => {
    const worker = channelWorker(docxImportWork);
    started.push(worker);
    return worker;
  },
  fdx: async () => {
    const worker = channelWorker(fdxImportWork);
    started.push(worker);
    return worker;
  },
};

/** What a conversion gives, or the error it fails with, in a form to compare. */
async function outcome<Converted extends ConvertedFile | ConvertedFdx>(conversion: Promise<Converted>): Promise<Converted | Record<string, unknown>> {
  try {
    return await conversion;
  } catch (error) {
    expect(error).toBeInstanceOf(ImportError);
    const { code, message, plainText } = error as ImportError;
    return { code, message, plainText };
  }
}

afterEach(() => {
  started.length = 0;
  vi.restoreAllMocks();
});

describe('converting in a worker', () => {
  const pdfOf = async (text: string) => (await renderScriptPdf(text, 'Night', diskFonts())).bytes;

  it.each<[string, () => Promise<Uint8Array>]>([
    ['a printed script', () => pdfOf(SCRIPT)],
    ['a printed letter, offered as plain text', () => pdfOf(LETTER)],
    ['a damaged file', async () => strToU8('%PDF-1.7 not really')],
  ])('gives what the page itself gives for %s, and ends the worker', async (_name, bytes) => {
    const onPage = await outcome(convertPdfBytes(await bytes(), [extractModule, pdfModule]));
    const inWorker = await outcome(workerConverters(workers).pdf(await bytes()));
    expect(inWorker).toEqual(onPage);
    expect(started.map((worker) => worker.terminated)).toEqual([true]);
  });

  it.each<[string, Uint8Array]>([
    ['a Word script', docxFile([para('INT. HALL - NIGHT'), para('MARA'), para('Hello.')].join(''))],
    ['a Word letter, imported as written', docxFile([para('Dear Ann,'), para('Thank you.')].join(''))],
    ['a file that is no Word document', strToU8('plain text')],
  ])('gives what the page itself gives for %s', async (_name, bytes) => {
    const onPage = await outcome(convertDocxBytes(bytes, [docxModule, pdfModule]));
    expect(await outcome(workerConverters(workers).docx(bytes.slice()))).toEqual(onPage);
  });

  it.each<[string, string, string | null]>([
    ['a Final Draft script with a title page', fountainToFdx(`Title: Night\n\n${SCRIPT.replace('Title: Night Shift\n', '')}`).xml, null],
    ['a file cut short', fountainToFdx(SCRIPT).xml.slice(0, 200), FDX_PARSE_ERROR],
    ['another kind of XML', '<?xml version="1.0"?><Script><Content/></Script>', FDX_ROOT_ERROR],
    ['a Final Draft file without its paragraphs', '<FinalDraft><TitlePage/></FinalDraft>', FDX_CONTENT_ERROR],
    ['a file that is not XML', LETTER, FDX_PARSE_ERROR],
  ])('gives what the page itself gives for %s, in the reader\'s words', async (_name, text, refusal) => {
    const bytes = strToU8(text);
    const onPage = await outcome(convertFdxFile(bytes, fdxModule));
    expect(await outcome(workerConverters(workers).fdx(bytes.slice()))).toEqual(onPage);
    expect(await outcome(workerConverters(workers).fdx(new Blob([bytes])))).toEqual(onPage);
    if (refusal === null) expect((onPage as ConvertedFdx).content.join('')).toBe(await fdxModule.fdxToFountain(text));
    else expect(onPage).toEqual({ code: 'parse_failed', message: refusal, plainText: undefined });
  });

  it('hands the bytes to the worker instead of copying them', async () => {
    const bytes = await pdfOf(SCRIPT);
    const mine = bytes.slice();
    await workerConverters(workers).pdf(mine);
    expect(mine.byteLength).toBe(0);
  });

  it.each([
    ['pdf', 'PDF', PDF_LOADER_MESSAGE, PDF_PARSE_MESSAGE],
    ['docx', 'Word', WORD_LOADER_MESSAGE, WORD_PARSE_MESSAGE],
    ['fdx', 'Final Draft', FDX_LOADER_MESSAGE, FDX_PARSE_ERROR],
  ] as const)('tells the writer when the %s worker fails, in the words of the page', async (kind, bundle, loaderMessage, parseMessage) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bytes = () => strToU8('x');
    const fails = (start: ConverterWorkers['pdf']) =>
      outcome<ConvertedFile | ConvertedFdx>(workerConverters({ ...workers, [kind]: start })[kind](bytes()));

    expect(await fails(() => Promise.reject(new TypeError('Importing a module script failed.')))).toEqual({
      code: 'loader_failed',
      message: loaderMessage,
      plainText: undefined,
    });
    expect(log).toHaveBeenLastCalledWith(`Failed to load the ${bundle} import bundle`, expect.any(TypeError));
    expect(await fails(async () => failingWorker(false))).toMatchObject({ code: 'loader_failed', message: loaderMessage });

    const dying = failingWorker(true);
    expect(await fails(async () => dying)).toEqual({ code: 'parse_failed', message: parseMessage, plainText: undefined });
    expect(dying.terminated).toBe(true);
    expect(log).toHaveBeenLastCalledWith(`The ${bundle} import stopped`, expect.objectContaining({ message: 'The worker stopped: out of memory' }));
  });
});

// Saves wait behind an import: a conversion that never answered held every save after it.
describe('a conversion that never ends', () => {
  it.each([
    ['pdf', PDF_PARSE_MESSAGE],
    ['docx', WORD_PARSE_MESSAGE],
    ['fdx', FDX_PARSE_ERROR],
  ] as const)('%s: its worker is ended and the import fails once the time limit passes', async (kind, message) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const hanging = channelWorker(() => new Promise<never>(() => {}));
    const endless: ConverterWorkers = { pdf: async () => hanging, docx: async () => hanging, fdx: async () => hanging };
    const converters = workerConverters(endless, 50);
    const conversion = kind === 'fdx' ? outcome(converters.fdx(strToU8('<FinalDraft/>'))) : outcome(converters[kind](strToU8('bytes')));
    expect(await conversion).toEqual({ code: 'parse_failed', message, plainText: undefined });
    expect(hanging.terminated).toBe(true);
  });
});

describe('a large file', () => {
  afterEach(() => vi.useRealTimers());

  it('is given a minute more for each MiB before its conversion is ended', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const hanging = channelWorker(() => new Promise<never>(() => {}));
    const endless: ConverterWorkers = { pdf: async () => hanging, docx: async () => hanging, fdx: async () => hanging };
    const conversion = outcome(workerConverters(endless, 50).pdf(new Uint8Array(2 * 1024 * 1024 + 1)));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(hanging.terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(60_100);
    expect(hanging.terminated).toBe(true);
    expect(await conversion).toMatchObject({ code: 'parse_failed' });
  });
});
