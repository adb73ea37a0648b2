import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { ConvertedDocument, ImportConversion } from './types';
import type { Notice } from './notice';
import { joinSlices, utf8Length } from '../screenplay/convert/textSlices';
import { Text } from '@codemirror/state';
import { buildEditorText } from '../editor/editorText';
import { contentString, rememberParts, rememberString } from '../screenplay/textSource';
import {
  EMPTY_FILE_MESSAGE,
  ImportError,
  importScriptFile,
  TEXT_PIECE_BYTES,
  type ImportFile,
  type ImportResult,
} from '../screenplay/convert/importFile';
import {
  exportFdx,
  exportFileName,
  exportFountain,
  exportPdf,
  EXPORTING_FDX_MESSAGE,
  EXPORTING_PDF_MESSAGE,
  IMPORT_AS_PLAIN_TEXT,
  IMPORT_RESULT_LIMIT,
  importAsNewScript,
  notImportedNotice,
  RESULT_TOO_LARGE_MESSAGE,
  utf8LengthOver,
  type ImportExportContext,
  type ImportExportDependencies,
} from './importExport';
import { useImportExport } from './useImportExport';

const FONTS = { regular: new Uint8Array(), bold: new Uint8Array(), italic: new Uint8Array(), boldItalic: new Uint8Array() };

function dependencies(overrides: Partial<ImportExportDependencies> = {}): ImportExportDependencies {
  return {
    importFile: vi.fn(),
    loadFonts: vi.fn(async () => FONTS),
    renderPdf: vi.fn(async () => ({ bytes: new Uint8Array([37, 80, 68, 70]), warning: null })),
    toFdx: vi.fn(async () => ({ bytes: new TextEncoder().encode('<FinalDraft/>\n'), warning: null })),
    ...overrides,
  };
}

/**
 * A context whose document controller runs every conversion and keeps what it answered; with
 * `keepEditing` the writer, asked again as a text lands, keeps the script they typed in.
 */
function harness(overrides: Partial<ImportExportDependencies> = {}, saved: string | null = 'Pilot.pdf', keepEditing = false) {
  const notices: Array<Notice | null> = [];
  const imported: Array<ConvertedDocument | null | undefined> = [];
  const saveExport = vi.fn(async () => saved);
  const context: ImportExportContext = {
    saveExport,
    importDocument: async (conversion: ImportConversion) => {
      const converted = await conversion();
      if (keepEditing) return false;
      imported.push(converted);
      return Boolean(converted);
    },
    setNotice: (notice) => notices.push(typeof notice === 'function' ? notice(notices[notices.length - 1] ?? null) : notice),
    dependencies: dependencies(overrides),
  };
  return { context, notices, imported, saveExport, lastNotice: () => notices[notices.length - 1] };
}

const picked = (name: string): ImportFile => ({ name, size: 10, arrayBuffer: async () => new ArrayBuffer(10) });
const result = (content: string, notice: string | null = null): ImportResult => ({
  content,
  suggestedTitle: 'Pilot',
  summary: null,
  notice,
});

/** A file the platform lets be read a slice at a time. */
function slicedFile(name: string, bytes: Uint8Array): ImportFile {
  return {
    name,
    size: bytes.length,
    arrayBuffer: async () => bytes.slice().buffer,
    slice: (start, end) => ({ arrayBuffer: async () => bytes.slice(start, end).buffer }),
  };
}

/**
 * A file of `size` letters "a", read a slice at a time from one piece's bytes: sixteen megabytes of
 * them are never made, only decoded.
 */
function filledFile(name: string, size: number): ImportFile {
  const piece = new Uint8Array(TEXT_PIECE_BYTES).fill(0x61);
  const bytes = (length: number) => (length === piece.length ? piece : piece.slice(0, length)).buffer;
  return {
    name,
    size,
    arrayBuffer: async () => new Uint8Array(size).fill(0x61).buffer,
    slice: (start, end) => ({ arrayBuffer: async () => bytes(Math.min(end, size) - start) }),
  };
}

/** A text's length, counted over its parts without joining them. */
const partsLength = (content: string | readonly string[]) =>
  typeof content === 'string' ? content.length : content.reduce((sum, part) => sum + part.length, 0);

describe('a Fountain or text file imported', () => {
  const piece = TEXT_PIECE_BYTES;
  const encode = (text: string) => new TextEncoder().encode(text);
  const long = (at: number, cut: string) => `${'a'.repeat(at)}${cut}INT. HALL\n${'b'.repeat(piece)}\nEnd.`;

  it.each<[string, Uint8Array, string]>([
    ['a short file', encode('INT. HALL\r\n\nCafé.'), 'INT. HALL\r\n\nCafé.'],
    ['with a byte order mark, which is dropped', encode('\uFEFFINT. HALL\n'), 'INT. HALL\n'],
    ['"é" across the first piece end', encode(long(piece - 1, 'é')), long(piece - 1, 'é')],
    ['"😀" across the first piece end', encode(long(piece - 2, '😀')), long(piece - 2, '😀')],
    ['"\\r\\n" across the first piece end', encode(long(piece - 1, '\r\n')), long(piece - 1, '\r\n')],
    ['a byte order mark, and one inside kept', encode(`\uFEFF${long(piece, '\uFEFF')}`), long(piece, '\uFEFF')],
    ['a byte that is no UTF-8, as U+FFFD', new Uint8Array([...encode(long(piece - 1, '')), 0xff, 0x41]), `${long(piece - 1, '')}\uFFFDA`],
  ])('reads in the editor as the file decoded as UTF-8: %s', async (_name, bytes, text) => {
    const { context, imported } = harness({ importFile: importScriptFile });
    await importAsNewScript(slicedFile('Pilot.fountain', bytes), context);
    const { content } = imported[0] ?? { content: '' };
    // A long one comes in the parts it was read in.
    expect(typeof content === 'string').toBe(bytes.length <= piece);
    const doc = await buildEditorText(content, { pause: async () => undefined });
    expect(contentString(doc)).toBe(text);
    expect(doc.eq(Text.of(text.split(/\r\n?|\n/)))).toBe(true);
  });

  it('refuses an empty file, and a text over 16 MiB of UTF-8 in parts as whole', async () => {
    const { context, imported, notices } = harness({ importFile: importScriptFile });
    await importAsNewScript(slicedFile('Empty.txt', new Uint8Array()), context);
    expect(notices[notices.length - 1]).toEqual({ kind: 'error', message: EMPTY_FILE_MESSAGE });
    // The limit falls inside the last part; one more byte is over it.
    await importAsNewScript(filledFile('Exact.txt', IMPORT_RESULT_LIMIT), context);
    await importAsNewScript(filledFile('Over.txt', IMPORT_RESULT_LIMIT + 1), context);
    expect(imported.map((document) => (document ? partsLength(document.content) : null))).toEqual([null, IMPORT_RESULT_LIMIT, null]);
    expect(notices[notices.length - 1]).toEqual({ kind: 'error', message: RESULT_TOO_LARGE_MESSAGE });
  });
});

describe('import as a new script', () => {
  it('opens the converted text named after the file, with the converter notice or none', async () => {
    const { context, notices, imported } = harness({
      importFile: vi.fn().mockResolvedValueOnce(result('A', 'Imported 1 page.')).mockResolvedValueOnce(result('B')),
    });
    await importAsNewScript(picked('Pilot.pdf'), context);
    await importAsNewScript(picked('Pilot.fountain'), context);
    expect(imported).toEqual([
      { content: 'A', title: 'Pilot' },
      { content: 'B', title: 'Pilot' },
    ]);
    expect(notices).toEqual([
      { kind: 'info', message: 'Importing Pilot.pdf…' },
      { kind: 'info', message: 'Imported 1 page.' },
      { kind: 'info', message: 'Importing Pilot.fountain…' },
      null,
    ]);
  });

  it.each([
    ['a PDF: its summary does not stand as if it had come in', 'Pilot.pdf', () => Promise.resolve(result('A', 'Imported 1 page.')), notImportedNotice('Pilot.pdf')],
    ['a Fountain file, which has no notice of its own', 'Pilot.fountain', () => Promise.resolve(result('B')), notImportedNotice('Pilot.fountain')],
    ['a failed conversion: its error stays', 'Pilot.pdf', () => Promise.reject('Disk gone'), { kind: 'error', message: 'Disk gone' }],
  ])('the writer typed while it converted and kept editing when asked: %s', async (_, name, convert, told) => {
    const { context, imported, lastNotice } = harness({ importFile: vi.fn(convert) }, 'Pilot.pdf', true);
    await importAsNewScript(picked(name), context);
    expect(imported).toEqual([]);
    expect(lastNotice()).toEqual(told);
  });

  it('accepts a script of exactly 16 MiB in UTF-8 and refuses one byte more', async () => {
    const exact = 'a'.repeat(IMPORT_RESULT_LIMIT - 2) + 'é';
    const over = 'a'.repeat(IMPORT_RESULT_LIMIT - 1) + 'é';
    expect([utf8Length(exact), utf8Length(over), utf8Length('😀')]).toEqual([IMPORT_RESULT_LIMIT, IMPORT_RESULT_LIMIT + 1, 4]);
    const { context, imported, notices } = harness({
      importFile: vi.fn().mockResolvedValueOnce(result(exact)).mockResolvedValueOnce(result(over)),
    });
    await importAsNewScript(picked('a.pdf'), context);
    await importAsNewScript(picked('a.pdf'), context);
    expect(imported.map((document) => document?.content.length ?? null)).toEqual([IMPORT_RESULT_LIMIT - 1, null]);
    expect(notices[3]).toEqual({ kind: 'error', message: RESULT_TOO_LARGE_MESSAGE });
  });

  it('counts a long text in pieces without splitting a pair of surrogates across two, a lone half as three bytes', async () => {
    const text = `${'a'.repeat((1 << 20) - 1)}😀${'é'.repeat(1000)}\uD800a\uDC00`;
    const bytes = (1 << 20) - 1 + 4 + 2000 + 7;
    expect(utf8Length(text)).toBe(bytes);
    // Whole, and in parts cut between the pair's halves and beside the lone ones.
    const cut = (...at: number[]) => [0, ...at].map((from, i) => text.slice(from, [...at, text.length][i]));
    for (const read of [text, cut(1 << 20), cut(1 << 20, text.length - 2), cut(5, text.length - 3), cut(text.length - 1)]) {
      expect(await Promise.all([bytes, bytes - 1, text.length - 1, 3 * text.length].map((limit) => utf8LengthOver(read, limit)))).toEqual([
        false,
        true,
        true,
        false,
      ]);
    }
  });

  it('refuses a 70 MB file before any conversion', async () => {
    const arrayBuffer = vi.fn();
    const { context, imported, lastNotice } = harness({ importFile: importScriptFile });
    await importAsNewScript({ name: 'Huge.pdf', size: 70_000_000, arrayBuffer }, context);
    expect(imported).toEqual([null]);
    expect(lastNotice()).toEqual({ kind: 'error', message: 'File size must be under 64MB.' });
    expect(arrayBuffer).not.toHaveBeenCalled();
  });

  it('shows a failure, and offers the plain text when there is some', async () => {
    const { context, imported, lastNotice } = harness({
      importFile: vi
        .fn()
        .mockRejectedValueOnce('Disk gone')
        .mockRejectedValueOnce(new ImportError('no_screenplay_structure', 'Not a screenplay.', 'Dear Ann,\n')),
    });
    await importAsNewScript(picked('Letter.final.pdf'), context);
    expect(lastNotice()).toEqual({ kind: 'error', message: 'Disk gone' });
    await importAsNewScript(picked('Letter.final.pdf'), context);
    const notice = lastNotice();
    expect(notice).toMatchObject({ kind: 'error', message: 'Not a screenplay.', action: { label: IMPORT_AS_PLAIN_TEXT } });
    expect(imported).toEqual([null, null]);

    notice?.action?.run();
    await vi.waitFor(() => expect(imported).toHaveLength(3), { timeout: 30_000 });
    expect(imported[2]).toEqual({ content: 'Dear Ann,\n', title: 'Letter.final' });
    expect(lastNotice()).toBeNull();
  });

  it('refuses plain text that is itself too large', async () => {
    const huge = 'x'.repeat(IMPORT_RESULT_LIMIT + 1);
    const { context, imported, lastNotice } = harness({
      importFile: vi.fn().mockRejectedValueOnce(new ImportError('no_screenplay_structure', 'Not a screenplay.', huge)),
    });
    await importAsNewScript(picked('a.pdf'), context);
    lastNotice()?.action?.run();
    expect(lastNotice()).toEqual({ kind: 'error', message: RESULT_TOO_LARGE_MESSAGE });
    expect(imported).toEqual([null]);
  });
});

/** Over a megabyte, so an export reads it in more than one step. */
const LONG_SCRIPT = 'INT. HALL - DAY\n\nShe waits. Caf\u00e9 \u{1F3AC}\n'.repeat(40_000);

function givenAs(text: string): Text {
  const doc = Text.of(text.split(/\r\n|\r|\n/));
  rememberString(doc, text);
  return doc;
}

function givenInParts(parts: string[]): Text {
  const doc = Text.of(parts.join('').split(/\r\n|\r|\n/));
  rememberParts(doc, parts);
  return doc;
}

describe('export', () => {
  it.each([
    ['fountain', undefined, 'Pilot copy.fountain'],
    ['fdx', undefined, 'Pilot.fdx'],
    ['pdf', undefined, 'Pilot.pdf'],
    ['pdf', ['ANNA', 'BEN'], 'Pilot - ANNA, BEN.pdf'],
    ['pdf', ['A/B'], 'Pilot - AB.pdf'],
  ] as const)('suggests a %s export with parts %j as %j', (kind, parts, name) => {
    expect(exportFileName('Pilot', kind, parts)).toBe(name);
  });

  it('writes each kind and tells the saved name, with the warning after it', async () => {
    const { context, saveExport, notices } = harness(
      {
        renderPdf: vi.fn(async () => ({ bytes: new Uint8Array([1]), warning: 'The PDF uses simplified formatting.' })),
      },
      'Pilot.pdf',
    );
    await exportPdf('INT. A', 'Pilot', { highlightParts: ['ANNA'] }, context);
    await exportFdx('INT. A', 'Pilot', context);
    await exportFountain('Café', 'Pilot', context);
    expect(context.dependencies.renderPdf).toHaveBeenCalledWith({ slices: ['INT. A'] }, 'Pilot', FONTS, { highlightParts: ['ANNA'] });
    const calls = saveExport.mock.calls as unknown as Array<[Uint8Array | string, string, string]>;
    const asText = (content: Uint8Array | string) => (typeof content === 'string' ? content : new TextDecoder().decode(content));
    expect(calls.map(([content, kind, name]) => [asText(content), kind, name])).toEqual([
      ['\u0001', 'pdf', 'Pilot - ANNA.pdf'],
      ['<FinalDraft/>\n', 'fdx', 'Pilot.fdx'],
      ['Café', 'fountain', 'Pilot copy.fountain'],
    ]);
    expect(notices).toEqual([
      { kind: 'info', message: EXPORTING_PDF_MESSAGE },
      { kind: 'info', message: 'Exported Pilot.pdf. The PDF uses simplified formatting.' },
      { kind: 'info', message: EXPORTING_FDX_MESSAGE },
      { kind: 'info', message: 'Exported Pilot.pdf.' },
      { kind: 'info', message: 'Exported Pilot.pdf.' },
    ]);
  });

  it.each<[string, () => Text]>([
    ["the editor's text", () => Text.of(LONG_SCRIPT.split('\n'))],
    ['a text read with Windows line breaks', () => givenAs(LONG_SCRIPT.replaceAll('\n', '\r\n'))],
    ['a text read in parts', () => givenInParts([LONG_SCRIPT.slice(0, 5001), LONG_SCRIPT.slice(5001)])],
  ])('exports a long script given as %s: the writers get slices of its exact string, never read or joined whole, the Fountain copy the text itself', async (_name, make) => {
    const text = make();
    const expected = contentString(text);
    const wholeReads = vi.spyOn(Text.prototype, 'toString');
    const { context, saveExport } = harness();
    await exportPdf(text, 'Pilot', {}, context);
    await exportFdx(text, 'Pilot', context);
    await exportFountain(text, 'Pilot', context);
    expect(wholeReads).not.toHaveBeenCalled();
    wholeReads.mockRestore();
    const [[pdfSource], [fdxSource]] = [vi.mocked(context.dependencies.renderPdf).mock.calls[0], vi.mocked(context.dependencies.toFdx).mock.calls[0]];
    const [pdfText, fdxText] = [pdfSource, fdxSource].map((source) => ('slices' in source ? source.slices : []));
    expect(joinSlices(pdfText) === expected && joinSlices(fdxText) === expected).toBe(true);
    // Several slices, each as its bytes: the page never holds the whole string.
    expect(pdfText.length).toBeGreaterThan(1);
    expect(fdxText.every((slice) => ArrayBuffer.isView(slice))).toBe(true);
    expect((saveExport.mock.calls as unknown as Array<[unknown]>)[2][0]).toBe(text);
  });

  it('says nothing when the save dialog is cancelled, and puts back the notice the working one replaced', async () => {
    const { context, notices } = harness({}, null);
    await exportFountain('x', 'Pilot', context);
    expect(notices).toEqual([]);
    const earlier = { kind: 'info' as const, message: 'Imported 1 page.' };
    context.setNotice(earlier);
    await exportPdf('x', 'Pilot', {}, context);
    await exportFdx('x', 'Pilot', context);
    expect(notices).toEqual([
      earlier,
      { kind: 'info', message: EXPORTING_PDF_MESSAGE },
      earlier,
      { kind: 'info', message: EXPORTING_FDX_MESSAGE },
      earlier,
    ]);
  });

  it.each<[string, Partial<ImportExportDependencies>, string]>([
    ['the typeface', { loadFonts: vi.fn(async () => Promise.reject(new Error('Unable to load the screenplay font for PDF export.'))) }, 'Unable to load the screenplay font for PDF export.'],
    ['the writer', { renderPdf: vi.fn(async () => Promise.reject(new Error('Out of memory.'))) }, 'Out of memory.'],
  ])('shows a failure of %s', async (_name, overrides, message) => {
    const { context, notices, saveExport } = harness(overrides);
    await exportPdf('x', 'Pilot', {}, context);
    expect(notices).toEqual([{ kind: 'info', message: EXPORTING_PDF_MESSAGE }, { kind: 'error', message }]);
    expect(saveExport).not.toHaveBeenCalled();
  });

  it('shows the native refusal of the save', async () => {
    const { context, notices, saveExport } = harness();
    saveExport.mockRejectedValueOnce('“Pilot.fountain” is one of your scripts. Use Save or Save As to write it, or export under another name.');
    await exportFountain('x', 'Pilot', context);
    expect(notices[0]).toEqual({
      kind: 'error',
      message: '“Pilot.fountain” is one of your scripts. Use Save or Save As to write it, or export under another name.',
    });
  });
});

describe('useImportExport', () => {
  it('imports the chosen file once, clears the input, and keeps notices until dismissed or replaced', async () => {
    const importDocument = vi.fn(async (conversion: ImportConversion) => Boolean(await conversion()));
    const saveExport = vi.fn().mockResolvedValueOnce('Pilot.fdx').mockResolvedValueOnce(null).mockResolvedValueOnce(null);
    const deps = dependencies({ importFile: vi.fn(async () => result('A', 'Imported 1 page.')) });
    const { result: hook, rerender } = renderHook((props: { text: string }) =>
      useImportExport({ commands: { saveExport }, importDocument, documentValue: props.text, title: 'Pilot', dependencies: deps }),
      { initialProps: { text: 'old' } },
    );

    const input = { files: [picked('Pilot.pdf')], value: 'C:\\fakepath\\Pilot.pdf' };
    await act(async () => hook.current.onImportInputChange({ target: input }));
    expect(input.value).toBe('');
    expect(importDocument).toHaveBeenCalledTimes(1);
    expect(hook.current.notice).toEqual({ kind: 'info', message: 'Imported 1 page.' });

    await act(async () => hook.current.onImportInputChange({ target: { files: [], value: '' } }));
    expect(importDocument).toHaveBeenCalledTimes(1);

    rerender({ text: 'new text' });
    await act(() => hook.current.exportFdx());
    expect(deps.toFdx).toHaveBeenCalledWith({ slices: ['new text'] });
    expect(hook.current.notice).toEqual({ kind: 'info', message: 'Exported Pilot.fdx.' });
    await act(() => hook.current.exportFdx());
    expect(hook.current.notice).toEqual({ kind: 'info', message: 'Exported Pilot.fdx.' });
    await act(() => hook.current.exportPdf());
    expect(hook.current.notice).toEqual({ kind: 'info', message: 'Exported Pilot.fdx.' });

    act(() => hook.current.dismissNotice());
    expect(hook.current.notice).toBeNull();
  });
});
