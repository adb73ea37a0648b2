// Import of a file as a new script and export of the open script, each outcome told as one
// notice. Everything the work needs comes in as dependencies, so the steps can be tested alone.

import type { ExportKind } from './records';
import type { ImportConversion } from './types';
import type { Notice } from './notice';
import { partsFileSuffix } from '../screenplay/parts';
import type { ScreenplayFonts } from '../screenplay/pages/screenplayFonts';
import { ImportError, suggestedTitleOf, type ImportFile, type ImportOptions, type ImportResult } from '../screenplay/convert/importFile';
import { nextTask } from '../shell/nextTask';
import { slicesInSteps, type ExportContent } from './textUpload';
import { sameContent, type TextContent } from '../screenplay/textSource';
import { utf8Length } from '../screenplay/convert/textSlices';
import type { ParsedSource, ScriptSource } from '../screenplay/convert/scriptSource';
import type { TokenLoan } from '../screenplay/scriptDeriver';

export const IMPORT_FILE_LIMIT = 64 * 1024 * 1024;
export const IMPORT_RESULT_LIMIT = 16 * 1024 * 1024;
export const RESULT_TOO_LARGE_MESSAGE =
  'That converts to a script too large to open again (over 16MB). Split it into parts, or remove what is not script text, and import again.';
export const IMPORT_AS_PLAIN_TEXT = 'Import as plain text';

export interface ExportPdfOptions {
  /** Reading-part ids to highlight, in the order the writer chose them. */
  highlightParts?: readonly string[];
}

export interface RenderedExport {
  /** A text is encoded to UTF-8 as it is handed over, a piece at a time. */
  bytes: ExportContent;
  warning: string | null;
}

export interface ImportExportDependencies {
  importFile(file: ImportFile, options: ImportOptions): Promise<ImportResult>;
  loadFonts(): Promise<ScreenplayFonts>;
  /**
   * The script's parse (lent: the writer hands the tokens back once it has copied them), or its text
   * as slices the writer joins in its worker.
   */
  renderPdf(source: ScriptSource | TokenLoan, title: string, fonts: ScreenplayFonts, options: ExportPdfOptions): Promise<RenderedExport>;
  /** Starts fetching the PDF writer ahead of the first export; answers how to call that off. */
  prefetchPdfWriter?(): () => void;
  /** The Final Draft file, its bytes made in the export's worker. */
  toFdx(source: ScriptSource): Promise<RenderedExport>;
}

/** What makes one export's file, for telling the same file asked for twice. */
interface ExportKey {
  kind: ExportKind;
  text: TextContent;
  /** The options, written out. */
  options: string;
}

/**
 * Makes the exports' files one at a time: the worker drawing a long script holds hundreds of MB,
 * and two at once would hold twice that. A file asked for again while the same one (the same kind,
 * text and options) waits or is being made is made once for both. Save dialogs come one at a time,
 * in the order their files were made.
 */
export class ExportLane {
  private made: Promise<unknown> = Promise.resolve();
  private saved: Promise<unknown> = Promise.resolve();
  private readonly underWay: { key: ExportKey; file: Promise<RenderedExport> }[] = [];

  /** The file of `key`: the one under way for it, or `produce` once the files before it are made. */
  file(key: ExportKey, produce: () => Promise<RenderedExport>): Promise<RenderedExport> {
    const same = this.underWay.find(
      ({ key: other }) => other.kind === key.kind && other.options === key.options && sameContent(other.text, key.text),
    );
    if (same) return same.file;
    const entry = { key, file: this.made.then(produce, produce) };
    this.underWay.push(entry);
    const done = () => void this.underWay.splice(this.underWay.indexOf(entry), 1);
    this.made = entry.file.then(done, done);
    return entry.file;
  }

  /** Runs `save` once the dialogs before it are closed. */
  save<T>(save: () => Promise<T>): Promise<T> {
    const result = this.saved.then(save, save);
    this.saved = result.catch(() => {});
    return result;
  }
}

export interface ImportExportContext {
  saveExport(content: ExportContent, kind: ExportKind, name: string): Promise<string | null>;
  /** The editor's own parse of `text`, a copy for the export's worker; null when it is of another text. */
  parseOf?(text: TextContent): Promise<ParsedSource | null>;
  /** The editor's own parse of `text`, lent, not copied; null when it is of another text. */
  lendOf?(text: TextContent): Promise<TokenLoan | null>;
  /** Where exports' files are made and saved in turn; each export on its own without one. */
  lane?: ExportLane;
  /** Answers whether the converted text replaced the open script. */
  importDocument(conversion: ImportConversion): Promise<boolean>;
  /** Takes the new notice, or how to make it from the one shown. */
  setNotice(notice: Notice | null | ((shown: Notice | null) => Notice | null)): void;
  dependencies: ImportExportDependencies;
}

/** Characters counted in one task. */
const COUNTED_AT_ONCE = 1 << 20;

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/**
 * Whether the text (a string, or parts that joined read as it) is over `limit` bytes in UTF-8. Only
 * a text that could be either way is counted, a piece a task, by the platform's encoder into a
 * buffer kept for the count, so a long import's result does not hold the page.
 */
export async function utf8LengthOver(text: string | readonly string[], limit: number): Promise<boolean> {
  const parts = typeof text === 'string' ? [text] : text;
  const length = parts.reduce((sum, part) => sum + part.length, 0);
  // A character takes one to three bytes for each of its UTF-16 units.
  if (length > limit) return true;
  if (length * 3 <= limit) return false;
  const encoder = new TextEncoder();
  const buffer = new Uint8Array(3 * (COUNTED_AT_ONCE + 1));
  let bytes = 0;
  let endedHigh = false;
  for (const part of parts) {
    // A pair cut between two parts is counted as two halves of three bytes each, not as its four.
    if (endedHigh && isLowSurrogate(part.charCodeAt(0))) bytes -= 2;
    for (let start = 0; start < part.length; ) {
      // Not in the task that made the text, which may have copied all of it.
      await nextTask();
      let end = Math.min(part.length, start + COUNTED_AT_ONCE);
      // A piece never ends between the two halves of a pair.
      if (isHighSurrogate(part.charCodeAt(end - 1)) && end < part.length) end++;
      bytes += encoder.encodeInto(part.slice(start, end), buffer).written;
      if (bytes > limit) return true;
      start = end;
    }
    endedHigh = part.length > 0 && isHighSurrogate(part.charCodeAt(part.length - 1));
  }
  return bytes > limit;
}

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

const tooLargeNotice = (): Notice => ({ kind: 'error', message: RESULT_TOO_LARGE_MESSAGE });

/** Shown while a file converts, so the last outcome does not stand as if nothing were happening. */
export const importingNotice = (fileName: string): Notice => ({ kind: 'info', message: `Importing ${fileName}…` });
/**
 * A file that converted but did not replace the open script: the writer, asked again as it landed
 * after they had typed, kept editing. Without it the converter's summary would stand as if it had.
 */
export const notImportedNotice = (fileName: string): Notice => ({
  kind: 'info',
  message: `${fileName} was not imported. Your script is open as you left it.`,
});
export const EXPORTING_PDF_MESSAGE = 'Exporting the PDF…';
export const EXPORTING_FDX_MESSAGE = 'Exporting the Final Draft file…';

function plainTextAction(context: ImportExportContext, fileName: string, plainText: string) {
  return {
    label: IMPORT_AS_PLAIN_TEXT,
    run: () => {
      if (utf8Length(plainText) > IMPORT_RESULT_LIMIT) {
        context.setNotice(tooLargeNotice());
        return;
      }
      context.setNotice(null);
      void importConverted(context, fileName, async () => ({ content: plainText, title: suggestedTitleOf(fileName) }));
    },
  };
}

/** Runs `conversion` in the document's import; a text it converted that did not replace the script is told. */
async function importConverted(context: ImportExportContext, fileName: string, conversion: ImportConversion): Promise<void> {
  let converted = false;
  const applied = await context.importDocument(async () => {
    const result = await conversion();
    converted = Boolean(result);
    return result;
  });
  if (converted && !applied) context.setNotice(notImportedNotice(fileName));
}

/** Imports the file as a new unsaved script; the open script stays as it was unless the whole conversion worked. */
export function importAsNewScript(file: ImportFile, context: ImportExportContext): Promise<void> {
  return importConverted(context, file.name, async () => {
    context.setNotice(importingNotice(file.name));
    try {
      const result = await context.dependencies.importFile(file, { maxBytes: IMPORT_FILE_LIMIT });
      if (await utf8LengthOver(result.content, IMPORT_RESULT_LIMIT)) {
        context.setNotice(tooLargeNotice());
        return null;
      }
      context.setNotice(result.notice ? { kind: 'info', message: result.notice } : null);
      return { content: result.content, title: result.suggestedTitle };
    } catch (error) {
      const notice: Notice = { kind: 'error', message: errorMessage(error) };
      if (error instanceof ImportError && error.plainText !== undefined) {
        notice.action = plainTextAction(context, file.name, error.plainText);
      }
      context.setNotice(notice);
      return null;
    }
  });
}

export function exportFileName(title: string, kind: ExportKind, highlightParts?: readonly string[]): string {
  if (kind === 'fountain') return `${title} copy.fountain`;
  const suffix = kind === 'pdf' ? partsFileSuffix(highlightParts) : '';
  return `${title}${suffix}.${kind}`;
}

/**
 * Makes and saves the export. With `working`, that notice shows while it runs; a cancelled save
 * puts back the notice it replaced.
 */
async function exportBytes(
  key: ExportKey,
  name: string,
  produce: () => Promise<RenderedExport>,
  context: ImportExportContext,
  working?: Notice,
): Promise<void> {
  const { kind } = key;
  const lane = context.lane;
  let replaced: Notice | null = null;
  if (working) {
    context.setNotice((shown) => {
      replaced = shown;
      return working;
    });
  }
  try {
    // The Fountain copy needs no worker and never waits for one.
    const { bytes, warning } = await (lane && kind !== 'fountain' ? lane.file(key, produce) : produce());
    const save = () => context.saveExport(bytes, kind, name);
    const saved = await (lane ? lane.save(save) : save());
    if (saved === null || saved === undefined) {
      if (working) context.setNotice((shown) => (shown === working ? replaced : shown));
      return;
    }
    context.setNotice({ kind: 'info', message: `Exported ${saved}.${warning ? ` ${warning}` : ''}` });
  } catch (error) {
    context.setNotice({ kind: 'error', message: errorMessage(error) });
  }
}

/**
 * The script as its export's worker takes it: the editor's own parse when it is of this text, so
 * the worker need not parse it again; else (the parse is behind the text) the text itself, as
 * slices read in steps, joined in the worker, so the page never holds the whole string.
 */
async function scriptSource(text: TextContent, context: ImportExportContext): Promise<ScriptSource> {
  const parsed = (await context.parseOf?.(text)) ?? null;
  return parsed ?? { slices: await slicesInSteps(text) };
}

function isLoan(source: ScriptSource | TokenLoan): source is TokenLoan {
  return 'giveBack' in source;
}

/** As `scriptSource`, the parse lent rather than copied when it can be. */
async function lentSource(text: TextContent, context: ImportExportContext): Promise<ScriptSource | TokenLoan> {
  if (!context.lendOf) return scriptSource(text, context);
  return (await context.lendOf(text)) ?? { slices: await slicesInSteps(text) };
}

export function exportPdf(text: TextContent, title: string, options: ExportPdfOptions, context: ImportExportContext): Promise<void> {
  const { dependencies } = context;
  const working: Notice = { kind: 'info', message: EXPORTING_PDF_MESSAGE };
  const key: ExportKey = { kind: 'pdf', text, options: JSON.stringify(options.highlightParts ?? []) };
  return exportBytes(key, exportFileName(title, 'pdf', options.highlightParts), async () => {
    // The editor's tokens are lent while the writer copies them; whatever happens they go back.
    const lending = lentSource(text, context);
    let source: ScriptSource | TokenLoan | null = null;
    try {
      const fonts = await dependencies.loadFonts();
      source = await lending;
      return await dependencies.renderPdf(source, title, fonts, options);
    } finally {
      const taken = source ?? (await lending.catch(() => null));
      if (taken && isLoan(taken)) taken.end();
    }
  }, context, working);
}

export function exportFdx(text: TextContent, title: string, context: ImportExportContext): Promise<void> {
  const working: Notice = { kind: 'info', message: EXPORTING_FDX_MESSAGE };
  const key: ExportKey = { kind: 'fdx', text, options: '' };
  return exportBytes(key, exportFileName(title, 'fdx'), async () => context.dependencies.toFdx(await scriptSource(text, context)), context, working);
}

// The Fountain copy is handed over as the editor's own text, read a piece at a time as a save is.
export function exportFountain(text: TextContent, title: string, context: ImportExportContext): Promise<void> {
  return exportBytes({ kind: 'fountain', text, options: '' }, exportFileName(title, 'fountain'), async () => ({ bytes: text, warning: null }), context);
}
