// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import type { Notice } from './notice';
import { exportFdx, exportPdf, ExportLane, EXPORTING_PDF_MESSAGE, type ImportExportContext, type RenderedExport } from './importExport';
import type { ScriptSource } from '../screenplay/convert/scriptSource';
import { unpackTokens } from '../screenplay/packedTokens';
import { deriveScript } from '../screenplay/scriptDerivation';
import { readLayoutSource, WorkerDeriver, type HeldTokens, type ScriptTokens, type ShownScript } from '../screenplay/scriptDeriver';
import { plainReadPages, readPagesOf } from '../screenplay/pages/testing/readPages';
import { inPlaceWorker } from '../screenplay/testing/inPlaceWorker';

const FONTS = { regular: new Uint8Array(), bold: new Uint8Array(), italic: new Uint8Array(), boldItalic: new Uint8Array() };

interface Made {
  source: ScriptSource;
  finish(file?: RenderedExport): void;
  fail(error: Error): void;
}

/** A context whose writers finish only when told, each call kept in order. */
function harness(parseOf?: ImportExportContext['parseOf'], lendOf?: ImportExportContext['lendOf'], loadFonts = async () => FONTS) {
  const made: Made[] = [];
  const writer = (kind: string) =>
    vi.fn(
      (source: ScriptSource) =>
        new Promise<RenderedExport>((resolve, reject) =>
          made.push({ source, finish: (file) => resolve(file ?? { bytes: new TextEncoder().encode(kind), warning: null }), fail: reject }),
        ),
    );
  const notices: Array<Notice | null> = [];
  let saves = 0;
  const saveExport = vi.fn(async (_content: unknown, kind: string) => `${kind}-${++saves}`);
  const renderPdf = writer('pdf');
  const toFdx = writer('fdx');
  const context: ImportExportContext = {
    saveExport,
    parseOf,
    lendOf,
    lane: new ExportLane(),
    importDocument: async () => false,
    setNotice: (notice) => notices.push(typeof notice === 'function' ? notice(notices[notices.length - 1] ?? null) : notice),
    dependencies: { importFile: vi.fn(), loadFonts, renderPdf: (source) => renderPdf(source), toFdx },
  };
  return { context, made, notices, saveExport, renderPdf, toFdx };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
const readLayoutOf = (tokens: ScriptTokens) => new Promise((resolve) => readLayoutSource(tokens)!((layout) => resolve(plainReadPages(layout))));

describe('exports while another runs', () => {
  it('makes the same file once for a second click, and still asks where to save each', async () => {
    const { context, made, notices, saveExport } = harness();
    const first = exportPdf('INT. A', 'Pilot', {}, context);
    const second = exportPdf('INT. A', 'Pilot', {}, context);
    await vi.waitFor(() => expect(made).toHaveLength(1));
    expect(notices.at(-1)).toEqual({ kind: 'info', message: EXPORTING_PDF_MESSAGE });
    made[0].finish();
    await Promise.all([first, second]);
    expect(made).toHaveLength(1);
    expect(saveExport.mock.calls.map(([, kind]) => kind)).toEqual(['pdf', 'pdf']);
    expect(notices.at(-1)).toEqual({ kind: 'info', message: 'Exported pdf-2.' });
  });

  it.each<[string, (context: ImportExportContext) => Promise<void>, string]>([
    ['a Final Draft export', (context) => exportFdx('INT. A', 'Pilot', context), 'INT. A'],
    ['a PDF of the text typed since', (context) => exportPdf('INT. A\n\nShe waits.', 'Pilot', {}, context), 'INT. A\n\nShe waits.'],
    ['a PDF with other parts highlighted', (context) => exportPdf('INT. A', 'Pilot', { highlightParts: ['ANNA'] }, context), 'INT. A'],
  ])('starts %s only once the PDF under way is made, then makes it of its own text', async (_name, next, text) => {
    const { context, made, saveExport } = harness();
    const first = exportPdf('INT. A', 'Pilot', {}, context);
    const second = next(context);
    await vi.waitFor(() => expect(made).toHaveLength(1));
    await settled();
    expect(made).toHaveLength(1);
    made[0].finish();
    await vi.waitFor(() => expect(made).toHaveLength(2));
    expect(made[1].source).toEqual({ slices: [text] });
    made[1].finish();
    await Promise.all([first, second]);
    expect(saveExport).toHaveBeenCalledTimes(2);
  });

  it('goes on with the next export after one fails', async () => {
    const { context, made, notices } = harness();
    const first = exportPdf('INT. A', 'Pilot', {}, context);
    const second = exportFdx('INT. A', 'Pilot', context);
    await vi.waitFor(() => expect(made).toHaveLength(1));
    made[0].fail(new Error('Out of memory.'));
    await first;
    expect(notices.at(-1)).toEqual({ kind: 'error', message: 'Out of memory.' });
    await vi.waitFor(() => expect(made).toHaveLength(2));
    made[1].finish();
    await second;
    expect(notices.at(-1)).toEqual({ kind: 'info', message: 'Exported fdx-1.' });
  });
});

describe('exports from the editor’s own parse', () => {
  it('take the parse only when it is of the text exported, else the text itself', async () => {
    const parsedText = 'Title: Night\n\nINT. HALL - NIGHT\n\nMARA\nHello.\n';
    const typedSince = `${parsedText}\nBEN\nHi.\n`;
    // No parse of the text typed since is asked for within the deriver's short wait for one.
    const deriver = new WorkerDeriver(async () => inPlaceWorker(), undefined, 0, undefined, undefined, 10);
    const { tokens, error } = await new Promise<ShownScript>((resolve) => deriver.derive(parsedText, resolve));
    const { context, made } = harness((text) => (tokens as HeldTokens).parseOf!(text));

    const behind = exportPdf(typedSince, 'Pilot', {}, context);
    await vi.waitFor(() => expect(made).toHaveLength(1));
    expect(made[0].source).toEqual({ slices: [typedSince] });
    made[0].finish();
    await behind;

    const current = exportFdx(parsedText, 'Pilot', context);
    await vi.waitFor(() => expect(made).toHaveLength(2));
    const source = made[1].source;
    expect('tokens' in source && { tokens: unpackTokens(source.tokens), error: source.error }).toEqual({
      tokens: deriveScript(parsedText).tokens,
      error,
    });
    made[1].finish();
    await current;
    deriver.dispose();
  });
});

describe('a PDF export borrowing the editor’s tokens', () => {
  const atClick = 'Title: Night\n\nINT. HALL - NIGHT\n\nMARA\nHello.\n';
  const typed = `${atClick}\nBEN\nHi.\n`;

  it('prints the text at the click while keys typed meanwhile are parsed at once, and the tokens come home after', async () => {
    const deriver = new WorkerDeriver(async () => inPlaceWorker(), undefined, 0);
    const first = await new Promise<ShownScript>((resolve) => deriver.derive(atClick, resolve));
    const held = first.tokens as HeldTokens;
    const { context, made } = harness(undefined, (text) => held.lendOf!(text));
    const exported = exportPdf(atClick, 'Pilot', {}, context);
    await vi.waitFor(() => expect(made).toHaveLength(1));
    const source = made[0].source;
    // The writer has the tokens of the text at the click, lent; the editor's next parse does not wait for them.
    expect('tokens' in source && 'giveBack' in source).toBe(true);
    const next = await new Promise<ShownScript>((resolve) => deriver.derive(typed, resolve));
    expect(next.scenes).toHaveLength(1);
    expect(await readLayoutOf(next.tokens)).toEqual(readPagesOf(deriveScript(typed).tokens));
    expect('tokens' in source && unpackTokens(source.tokens)).toEqual(deriveScript(atClick).tokens);
    // A writer that never hands them back: they come home when its file is done.
    made[0].finish();
    await exported;
    expect(await readLayoutOf(first.tokens)).toEqual(readPagesOf(deriveScript(atClick).tokens));
    expect(await held.lendOf!(atClick)).not.toBeNull();
    deriver.dispose();
  });

  it('gives the tokens back when the faces fail to load', async () => {
    const deriver = new WorkerDeriver(async () => inPlaceWorker(), undefined, 0);
    const { tokens } = await new Promise<ShownScript>((resolve) => deriver.derive(atClick, resolve));
    const held = tokens as HeldTokens;
    const { context, made, notices } = harness(undefined, (text) => held.lendOf!(text), async () => {
      throw new Error('Unable to load the screenplay font for PDF export.');
    });
    await exportPdf(atClick, 'Pilot', {}, context);
    expect(made).toHaveLength(0);
    expect(notices.at(-1)).toEqual({ kind: 'error', message: 'Unable to load the screenplay font for PDF export.' });
    const again = await held.lendOf!(atClick);
    expect(again).not.toBeNull();
    again!.end();
    deriver.dispose();
  });
});
