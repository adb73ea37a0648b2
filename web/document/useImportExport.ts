// The page's one entry for importing a file as a new script and exporting the open script.

import { useCallback, useEffect, useMemo, useState } from 'react';
import { isTokenList, type ScriptTokens } from '../screenplay/scriptDeriver';
import type { FileCommands } from './fileCommands';
import type { ImportConversion } from './types';
import type { Notice } from './notice';
import type { ScreenplayFonts } from '../screenplay/pages/screenplayFonts';
import type { TextContent } from '../screenplay/textSource';
import { importScriptFile, type ImportFile } from '../screenplay/convert/importFile';
import { useLatest } from '../shell/useLatest';
import {
  exportFdx as exportFdxFile,
  exportFountain as exportFountainFile,
  exportPdf as exportPdfFile,
  ExportLane,
  importAsNewScript,
  type ExportPdfOptions,
  type ImportExportContext,
  type ImportExportDependencies,
} from './importExport';

const loadPdfWriter = () => import('../screenplay/pages/pdfExportInWorker');

let screenplayFonts: Promise<ScreenplayFonts> | null = null;

/** The faces are fetched once; a failed fetch is tried again by the next export. */
function loadFontsOnce(): Promise<ScreenplayFonts> {
  if (!screenplayFonts) {
    screenplayFonts = import('../screenplay/pages/screenplayFonts').then((module) => module.loadScreenplayFonts());
    screenplayFonts.catch(() => {
      screenplayFonts = null;
    });
  }
  return screenplayFonts;
}

/** How long after the page starts the PDF writer may be fetched, once the page is idle. */
const PREFETCH_AFTER_MS = 5000;

/**
 * Fetches the PDF writer, a piece of its own outside the start, once the page has been up a while
 * and has nothing else to do, so the first export does not wait for it.
 */
function prefetchPdfWriterWhenIdle(): () => void {
  let idle: number | null = null;
  const timer = setTimeout(() => {
    if (typeof requestIdleCallback === 'function') idle = requestIdleCallback(() => void loadPdfWriter().catch(() => {}));
    else void loadPdfWriter().catch(() => {});
  }, PREFETCH_AFTER_MS);
  return () => {
    clearTimeout(timer);
    if (idle !== null) cancelIdleCallback(idle);
  };
}

// The PDF writer, its typeface loader and the Final Draft writer are pieces of their own, loaded
// for the first export that needs them.
export const defaultImportExportDependencies: ImportExportDependencies = {
  importFile: importScriptFile,
  loadFonts: loadFontsOnce,
  renderPdf: async (source, title, fonts, options) => (await loadPdfWriter()).renderScriptPdfInWorker(source, title, fonts, options),
  toFdx: async (source) => (await import('../screenplay/convert/fdxExportInWorker')).fountainToFdxInWorker(source),
  prefetchPdfWriter: prefetchPdfWriterWhenIdle,
};

export interface UseImportExportOptions {
  commands: Pick<FileCommands, 'saveExport'>;
  /** Answers whether the converted text replaced the open script. */
  importDocument(conversion: ImportConversion): Promise<boolean>;
  /** The text, or how to read it as an export starts when the caller does not re-render on typing. */
  documentValue: TextContent | (() => TextContent);
  title: string;
  /** The tokens of the editor's last parse, for exports to take rather than parse the text again. */
  parsedTokens?: () => ScriptTokens | null;
  dependencies?: ImportExportDependencies;
}

/** The part of the hidden file input's change event the import reads. */
export interface ImportInputEvent {
  target: { files: ArrayLike<ImportFile> | null; value: string };
}

export interface ImportExport {
  notice: Notice | null;
  dismissNotice(): void;
  onImportInputChange(event: ImportInputEvent): void;
  exportPdf(options?: ExportPdfOptions): Promise<void>;
  exportFountain(): Promise<void>;
  exportFdx(): Promise<void>;
}

export function useImportExport({
  commands,
  importDocument,
  documentValue,
  title,
  parsedTokens,
  dependencies = defaultImportExportDependencies,
}: UseImportExportOptions): ImportExport {
  const [notice, setNotice] = useState<Notice | null>(null);
  const [lane] = useState(() => new ExportLane());
  // Exports read the newest text, title and parse even when started from a stale callback.
  const latest = useLatest({ documentValue, title, parsedTokens });

  const context = useMemo<ImportExportContext>(
    () => ({
      saveExport: (...args) => commands.saveExport(...args),
      parseOf: async (text) => {
        const tokens = latest.current.parsedTokens?.() ?? null;
        return tokens === null || isTokenList(tokens) || !tokens.parseOf ? null : tokens.parseOf(text);
      },
      lendOf: async (text) => {
        const tokens = latest.current.parsedTokens?.() ?? null;
        return tokens === null || isTokenList(tokens) || !tokens.lendOf ? null : tokens.lendOf(text);
      },
      lane,
      importDocument,
      setNotice,
      dependencies,
    }),
    [commands, importDocument, dependencies, lane, latest],
  );

  useEffect(() => dependencies.prefetchPdfWriter?.(), [dependencies]);

  const dismissNotice = useCallback(() => setNotice(null), []);

  const onImportInputChange = useCallback(
    (event: ImportInputEvent) => {
      const file = event.target.files?.[0];
      // Cleared so that choosing the same file again counts as a change.
      event.target.value = '';
      if (!file) return;
      void importAsNewScript(file, context);
    },
    [context],
  );

  const text = () => {
    const value = latest.current.documentValue;
    return typeof value === 'function' ? value() : value;
  };
  const exportPdf = useCallback(
    (options: ExportPdfOptions = {}) => exportPdfFile(text(), latest.current.title, options, context),
    [context],
  );
  const exportFountain = useCallback(() => exportFountainFile(text(), latest.current.title, context), [context]);
  const exportFdx = useCallback(() => exportFdxFile(text(), latest.current.title, context), [context]);

  return { notice, dismissNotice, onImportInputChange, exportPdf, exportFountain, exportFdx };
}
