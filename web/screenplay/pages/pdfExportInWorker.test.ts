// @vitest-environment node
import { sliceToHand } from '../convert/textSlices';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { channelWorker, failingWorker } from '../convert/testing/channelWorker';
import { renderScriptPdf } from './pdfExport';
import { PDF_WRITER_STOPPED_MESSAGE, renderScriptPdfInWorker } from './pdfExportInWorker';
import { pdfExportWork } from './pdfExportWorker';
import type { FallbackFaceFile } from './screenplayFonts';
import { diskFonts } from './testing/diskFonts';
import { readLayoutSource, WorkerDeriver, type HeldTokens, type ShownScript, type TokenLoan } from '../scriptDeriver';
import { unpackTokens, type PackedTokens } from '../packedTokens';
import { deriveScript } from '../scriptDerivation';
import { plainReadPages, readPagesOf } from './testing/readPages';
import { inPlaceWorker } from '../testing/inPlaceWorker';
import { longScript } from '../testing/longScript';

const inChannel = async () => channelWorker(pdfExportWork);
/** The text in slices of five units, handed over as the page hands them: cuts fall inside line breaks and between the halves of pairs. */
const slicesOf = (text: string) => ({ slices: Array.from({ length: Math.ceil(text.length / 5) }, (_, i) => sliceToHand(text.slice(5 * i, 5 * i + 5))) });

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the PDF export in a worker', () => {
  it.each([
    ['a script with a title page and highlighted parts', 'Title: Night\nAuthor: Ann\n\nINT. HALL - NIGHT\n\nMARA\nHello.\n', ['MARA']],
    ['letters the screenplay face lacks, and one no face has', 'INT. КУХНЯ - НОЧЬ\n\nМаша ставит чайник. 🎬\n', undefined],
    ['Windows line breaks and letters of one to four bytes across the cuts', 'INT. CAFÉ\r\n\r\nMARA\r\nA🎬B🎬€\r\n', ['MARA']],
    ['a script that does not parse cleanly', '', undefined],
  ])('writes the same file from the slices as the page itself from the text for %s', async (_name, text, highlightParts) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
    const onPage = await renderScriptPdf(text, 'Pilot', diskFonts(), { highlightParts });
    const asked: FallbackFaceFile[] = [];
    const fonts = diskFonts();
    const fallback = fonts.fallback!;
    const counted = { ...fonts, fallback: (file: FallbackFaceFile) => (asked.push(file), fallback(file)) };
    const inWorker = await renderScriptPdfInWorker(slicesOf(text), 'Pilot', counted, { highlightParts }, inChannel);
    expect(inWorker.warning).toBe(onPage.warning);
    expect(Buffer.from(inWorker.bytes).equals(Buffer.from(onPage.bytes))).toBe(true);
    // The worker asks the page for a fallback face only when letters need one, and each once.
    expect(asked.includes('mono-regular.ttf')).toBe(/[^\x00-\x7f]/.test(text));
    expect(new Set(asked).size).toBe(asked.length);
  });

  it('fails with the writer’s own message, or says the writer stopped', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const broken = { ...diskFonts(), regular: new Uint8Array([1, 2, 3]) };
    const direct = await renderScriptPdf('INT. HALL\n', 'Pilot', broken).then(() => null, (error: Error) => error.message);
    expect(direct).not.toBeNull();
    await expect(renderScriptPdfInWorker({ slices: ['INT. HALL\n'] }, 'Pilot', broken, {}, inChannel)).rejects.toThrow(direct!);

    const dying = failingWorker(true);
    await expect(renderScriptPdfInWorker({ slices: ['INT. HALL\n'] }, 'Pilot', diskFonts(), {}, async () => dying)).rejects.toThrow(PDF_WRITER_STOPPED_MESSAGE);
    expect(dying.terminated).toBe(true);
    await expect(renderScriptPdfInWorker({ slices: ['INT. HALL\n'] }, 'Pilot', diskFonts(), {}, () => Promise.reject(new TypeError('Load failed')))).rejects.toThrow(
      PDF_WRITER_STOPPED_MESSAGE,
    );
    expect(log).toHaveBeenCalledWith('The PDF export stopped', expect.any(TypeError));
  });
});

describe('the PDF export from the editor’s own parse', () => {
  const DUAL = 'Title: Night\nAuthor: Ann\n\nINT. HALL - NIGHT #4#\n\nMARA\n(quietly)\nHello.\n\nBEN ^\nHi.\n\nMARA\nGo on.\n\n> THE END <\n';

  it.each([
    ['a title page and dual dialogue, parts highlighted', DUAL, ['MARA', 'BEN']],
    ['a title page and dual dialogue', DUAL, undefined],
    ['letters outside ASCII and notes', 'EXT. КУХНЯ - НОЧЬ\n\n*Маша* [[later]] 🎬\r\n', undefined],
    ['a script parsed in pieces, parts highlighted', longScript(400), ['MARA']],
  ])('writes the same file as from the text for %s', async (_name, text, highlightParts) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
    const deriver = new WorkerDeriver(async () => inPlaceWorker(), undefined, 0);
    const { tokens } = await new Promise<ShownScript>((resolve) => deriver.derive(text, resolve));
    const parsed = await (tokens as HeldTokens).parseOf!(text);
    deriver.dispose();
    expect(parsed).not.toBeNull();
    const fromText = await renderScriptPdf(text, 'Pilot', diskFonts(), { highlightParts });
    const fromParse = await renderScriptPdfInWorker(parsed!, 'Pilot', diskFonts(), { highlightParts }, inChannel);
    expect(fromParse.warning).toBe(fromText.warning);
    expect(Buffer.from(fromParse.bytes).equals(Buffer.from(fromText.bytes))).toBe(true);
  });
});

describe('the PDF export from the editor’s tokens, lent', () => {
  const TEXT = longScript(30);

  /** The editor's parse of TEXT, and a loan of it whose hand-back is watched. */
  async function lent() {
    const deriver = new WorkerDeriver(async () => inPlaceWorker(), undefined, 0);
    const { tokens } = await new Promise<ShownScript>((resolve) => deriver.derive(TEXT, resolve));
    const held = tokens as HeldTokens;
    const loan = (await held.lendOf!(TEXT))!;
    const handedBack: Array<PackedTokens | null> = [];
    // The first hand-back is the one that counts.
    const giveBack = (back: PackedTokens | null) => {
      if (handedBack.length === 0) handedBack.push(back);
      loan.giveBack(back);
    };
    const watched: TokenLoan = { ...loan, giveBack };
    const pages = () => new Promise((resolve) => readLayoutSource(tokens)!((layout) => resolve(plainReadPages(layout))));
    return { deriver, held, watched, handedBack, pages };
  }

  it('writes the same file as from the text, the tokens back on the page before the file is done', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
    const { deriver, watched, handedBack, pages } = await lent();
    let backBeforeDone = false;
    const inWorker = renderScriptPdfInWorker(watched, 'Pilot', diskFonts(), { highlightParts: ['MARA'] }, async () => {
      const worker = channelWorker(pdfExportWork);
      const post = worker.postMessage;
      worker.addEventListener('message', (event: MessageEvent) => {
        if ((event.data as { type: string }).type === 'done') backBeforeDone = handedBack.length === 1;
      });
      return { ...worker, postMessage: post };
    });
    const fromText = await renderScriptPdf(TEXT, 'Pilot', diskFonts(), { highlightParts: ['MARA'] });
    expect(Buffer.from((await inWorker).bytes).equals(Buffer.from(fromText.bytes))).toBe(true);
    expect(backBeforeDone).toBe(true);
    expect(handedBack).toHaveLength(1);
    expect(unpackTokens(handedBack[0]!)).toEqual(deriveScript(TEXT).tokens);
    // Home again: the read view lays its pages out from them.
    expect(await pages()).toEqual(readPagesOf(deriveScript(TEXT).tokens));
    deriver.dispose();
  });

  it.each([
    ['a worker that never starts: handed back untouched', () => Promise.reject(new TypeError('Load failed')), true],
    ['a worker that fails after taking them: lost with it', async () => channelWorker(async () => Promise.reject(new Error('out of memory'))), false],
  ])('hands the loan back after %s', async (_name, start, untouched) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { deriver, held, watched, pages } = await lent();
    await expect(renderScriptPdfInWorker(watched, 'Pilot', diskFonts(), {}, start)).rejects.toThrow();
    // No longer away: home, or lost.
    const after = await held.lendOf!(TEXT);
    expect(after !== null).toBe(untouched);
    after?.end();
    // Either way the read view's pages come: from the tokens, or from the text.
    expect(await pages()).toEqual(readPagesOf(deriveScript(TEXT).tokens));
    deriver.dispose();
  });
});
