// Keeps a parsed view of the document in step with typing without parsing on
// every keystroke: typing is reparsed after a quiet spell, a large change or
// a switch away from writing at once.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { buildBreakdown } from './cast';
import { groupScriptBlocks } from './document';
import { paginate } from './pages/paginate';
import { parseFountainDocument } from './parse';
import {
  buildPageTable,
  computeWriterStats,
  cursorLineIndex,
  elementLabel,
  linePreview,
  lineStarts,
  textDifference,
} from './preview';
import { updateLineKinds, updateWordCount, type LineKinds, type WordCount } from './textFigures';
import type {
  PreviewLayoutFunction,
  PreviewModel,
  SceneAnchor,
  SceneEntry,
  ScriptToken,
} from './types';

export const REPARSE_DELAY_MS = 2000;
/** A change at least this large is reparsed at once. */
export const IMMEDIATE_REPARSE_CHARS = 1000;

export interface UsePreviewModelOptions {
  documentValue: string;
  /** Character offset of the cursor in `documentValue`. */
  cursorPosition: number;
  initialTokens?: ScriptToken[];
  initialScenes?: SceneEntry[];
  onParseError?: (message: string) => void;
  immediate?: boolean;
  reparseDelayMs?: number;
  /** Lays the script out as pages for the page figures; keep it the same function between renders. */
  layout?: PreviewLayoutFunction;
  /** Grows each time another script is loaded (opened, imported or new): the selected scene then belongs to the old one. */
  loadRevision?: number;
}

interface ParseResult {
  text: string;
  tokens: ScriptToken[];
  scenes: SceneEntry[];
  error: string | null;
}

const EMPTY_TOKENS: ScriptToken[] = [];
const EMPTY_SCENES: SceneEntry[] = [];

function parseText(text: string): ParseResult {
  try {
    const parsed = parseFountainDocument(text);
    return { text, ...parsed };
  } catch (error) {
    return { text, tokens: [], scenes: [], error: error instanceof Error ? error.message : String(error) };
  }
}

export function usePreviewModel({
  documentValue,
  cursorPosition,
  initialTokens = EMPTY_TOKENS,
  initialScenes = EMPTY_SCENES,
  onParseError,
  immediate = false,
  reparseDelayMs = REPARSE_DELAY_MS,
  layout = paginate,
  loadRevision = 0,
}: UsePreviewModelOptions): PreviewModel {
  // The text handed to the parser, with the load it belongs to.
  const [parsing, setParsing] = useState({ text: documentValue, revision: loadRevision });
  const parsedText = parsing.text;
  const setParsedText = useCallback((text: string) => setParsing((current) => ({ text, revision: current.revision })), []);
  const [result, setResult] = useState<(ParseResult & { revision: number }) | null>(null);
  const [selectedAnchor, setSelectedAnchor] = useState<SceneAnchor | null>(null);
  const onParseErrorRef = useRef(onParseError);
  onParseErrorRef.current = onParseError;

  // Another script: forget the old one's selected scene and read the new text at once.
  if (parsing.revision !== loadRevision) {
    setParsing({ text: documentValue, revision: loadRevision });
    setSelectedAnchor(null);
  }

  useEffect(() => {
    if (documentValue === parsedText) return undefined;
    if (immediate || textDifference(documentValue, parsedText) >= IMMEDIATE_REPARSE_CHARS) {
      setParsedText(documentValue);
      return undefined;
    }
    const timer = setTimeout(() => setParsedText(documentValue), reparseDelayMs);
    return () => clearTimeout(timer);
  }, [documentValue, parsedText, immediate, reparseDelayMs, setParsedText]);

  useEffect(() => {
    const parsed = parseText(parsing.text);
    setResult({ ...parsed, revision: parsing.revision });
    if (parsed.error !== null) onParseErrorRef.current?.(parsed.error);
  }, [parsing]);

  const tokens = result?.tokens ?? initialTokens;
  const scenes = result?.scenes ?? initialScenes;
  // Scenes of the script before the last load are not the ones to select from.
  const scenesOfThisLoad = result === null || result.revision === loadRevision;

  useEffect(() => {
    if (selectedAnchor !== null || !scenesOfThisLoad) return;
    const first = scenes.find((scene) => scene.lineNumber > 0);
    if (first) setSelectedAnchor({ scene_no: first.sceneNo, line_no: 1 });
  }, [scenes, selectedAnchor, scenesOfThisLoad]);

  const onSceneSelect = useCallback(
    (sceneNo: number) => {
      const scene = scenes.find((entry) => entry.sceneNo === sceneNo);
      if (scene && scene.lineNumber > 0) setSelectedAnchor({ scene_no: sceneNo, line_no: 1 });
    },
    [scenes],
  );

  const pages = useMemo(() => {
    const laidOut = layout(groupScriptBlocks(tokens), { includeTitlePage: false });
    return { pageCount: laidOut.pageCount, scenePages: laidOut.scenePages, pageTable: buildPageTable(laidOut) };
  }, [tokens, layout]);

  const starts = useMemo(() => lineStarts(documentValue), [documentValue]);
  // Kept up to date by each edit rather than recounted over the whole script.
  const wordCountKept = useRef<WordCount | null>(null);
  const wordCount = useMemo(() => {
    wordCountKept.current = updateWordCount(wordCountKept.current, documentValue);
    return wordCountKept.current.words;
  }, [documentValue]);
  const lineKindsKept = useRef<LineKinds | null>(null);
  const lineKinds = useMemo(() => {
    lineKindsKept.current = updateLineKinds(lineKindsKept.current, documentValue);
    return lineKindsKept.current.kinds;
  }, [documentValue]);

  const writerStats = useMemo(
    () =>
      computeWriterStats({
        text: documentValue,
        starts,
        cursor: cursorPosition,
        scenes,
        pageCount: pages.pageCount,
        scenePages: pages.scenePages,
        pageTable: pages.pageTable,
        wordCount,
      }),
    [documentValue, starts, cursorPosition, scenes, pages, wordCount],
  );

  const breakdown = useMemo(() => buildBreakdown(tokens, { pageCount: pages.pageCount }), [tokens, pages.pageCount]);

  const cursorLine = cursorLineIndex(starts, documentValue.length, cursorPosition);
  const currentElementKind = cursorLine < 0 ? 'action' : lineKinds[cursorLine];
  const currentLine =
    cursorLine < 0 ? undefined : documentValue.slice(starts[cursorLine], (starts[cursorLine + 1] ?? documentValue.length + 1) - 1);

  const cursorSceneNo = writerStats.currentScene > 0 ? writerStats.currentScene : null;
  return {
    previewTokens: tokens,
    scenes,
    parseError: result?.error ?? null,
    isParsing: result?.text !== documentValue,
    selectedAnchor,
    setSelectedAnchor,
    cursorSceneNo,
    activeSceneNo: cursorSceneNo ?? selectedAnchor?.scene_no ?? null,
    onSceneSelect,
    writerStats,
    currentElementKind,
    currentElementType: elementLabel(currentElementKind),
    currentLinePreview: linePreview(currentLine),
    breakdown,
  };
}
