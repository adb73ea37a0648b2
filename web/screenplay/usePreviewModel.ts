// Keeps a parsed view of the document in step with typing without parsing on
// every keystroke: typing is reparsed after a quiet spell, a large change or
// a switch away from writing at once. The parse follows a text source outside
// React, so a keystroke re-renders nothing here; the figures that do follow
// each keystroke (the status bar's, the cursor's scene) come from
// `useScriptFigures`, used only where they show. Texts are told apart by their
// version and the editor's own texts, never by making them into strings.

import {
  startTransition,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type MutableRefObject,
} from 'react';
import { paginate } from './pages/paginate';
import { elementLabel, linePreview, writerStatsAt, type TextPosition } from './preview';
import { lineKindAt, updateWordCount, type WordCount } from './textFigures';
import { deriveTokenFigures, type ScriptPages, type TokenFigures } from './scriptDerivation';
import { createScriptDeriver, type ScriptDeriver, type ShownScript } from './scriptDeriver';
import { contentDifference, sameContent, TextStore, type TextContent, type TextSnapshot, type TextSource } from './textSource';
import type { LineKind } from './lineTypes';
import type { ReadingPart } from './partTypes';
import type { ElementTypeLabel, PreviewLayoutFunction, PreviewModel, SceneAnchor, SceneEntry, WriterStats } from './previewTypes';
import type { ScriptToken } from './tokenTypes';
import { useLatest } from '../shell/useLatest';

export const REPARSE_DELAY_MS = 2000;
/** A change at least this large is reparsed at once. */
export const IMMEDIATE_REPARSE_CHARS = 1000;

export interface ParsedScriptOptions {
  /** The text to follow. */
  source: TextSource;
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

export interface UsePreviewModelOptions extends Omit<ParsedScriptOptions, 'source'> {
  documentValue: string;
  /** Character offset of the cursor in `documentValue`. */
  cursorPosition: number;
}

export type { ScriptPages } from './scriptDerivation';

/** The parsed script: changes only when a parse lands, the selected scene moves or typing starts. */
export interface ParsedScript
  extends Pick<
    PreviewModel,
    | 'previewTokens'
    | 'scenes'
    | 'parseError'
    | 'isParsing'
    | 'selectedAnchor'
    | 'setSelectedAnchor'
    | 'onSceneSelect'
    | 'breakdown'
  > {
  source: TextSource;
  pages: ScriptPages;
  /** The reading parts the script holds, directions first. */
  readingParts: ReadingPart[];
}

/** What follows the cursor and the text on every keystroke. */
export interface ScriptFigures {
  writerStats: WriterStats;
  currentElementKind: LineKind;
  currentElementType: ElementTypeLabel;
  currentLinePreview: string;
  cursorSceneNo: number | null;
  activeSceneNo: number | null;
}

/** A text handed to the parser: its version in the source and the load it belongs to. */
interface HandedText {
  content: TextContent;
  version: number;
  revision: number;
}

/** A parse that landed: the text handed for it (its load included), and all that came of it. */
interface ParseResult extends ShownScript {
  handed: HandedText;
}

function handedFrom(snapshot: TextSnapshot, revision: number): HandedText {
  return { content: snapshot.content, version: snapshot.version, revision };
}

const EMPTY_TOKENS: ScriptToken[] = [];
const EMPTY_SCENES: SceneEntry[] = [];

/** Longest wait for a frame: a hidden window paints none. */
export const PAINT_WAIT_LIMIT_MS = 500;

/** Runs `run` once the next frame is painted, or after the wait limit; returns a cancel. */
function afterNextPaint(run: () => void): () => void {
  let frame: number | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancel = () => {
    if (frame !== null) cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
    frame = null;
    timer = null;
  };
  const go = () => {
    cancel();
    run();
  };
  // A frame callback runs before its frame is painted; the task it queues runs once it is.
  frame = requestAnimationFrame(() => {
    frame = null;
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(go, 0);
  });
  timer = setTimeout(go, PAINT_WAIT_LIMIT_MS);
  return cancel;
}

/** What a parse of the handed text needs of the hook: its refs and setter, never its render's values. */
interface DeriveHandedOptions {
  parsing: HandedText;
  deriver: ScriptDeriver;
  lastParse: MutableRefObject<ParseResult | null>;
  setResult(result: ParseResult): void;
  onParseErrorRef: { readonly current: ((message: string) => void) | undefined };
  loadRevisionRef: { readonly current: number };
  immediateRef: { readonly current: boolean };
}

/**
 * Parses the handed text unless its parse is already in; answers how to call it off. Kept out of
 * the hook's body on purpose: a callback made there would hold that render's scope (with its
 * tokens, whose handle holds the callback that parsed them, and so on back), and every parse of
 * the session would stay alive through the newest one.
 */
function deriveHanded({
  parsing,
  deriver,
  lastParse,
  setResult,
  onParseErrorRef,
  loadRevisionRef,
  immediateRef,
}: DeriveHandedOptions): (() => void) | undefined {
  const last = lastParse.current;
  // The same text handed on again for a new load (its first notice came before the load's
  // render): the parse already made holds for it.
  if (last !== null && (last.handed === parsing || sameContent(last.handed.content, parsing.content))) {
    if (last.handed !== parsing) {
      const reused = { ...last, handed: parsing };
      lastParse.current = reused;
      setResult(reused);
    }
    return undefined;
  }
  let cancelDerive: (() => void) | null = null;
  const run = () => {
    cancelDerive = deriver.derive(parsing.content, (derived) => {
      const parsed: ParseResult = { ...derived, handed: parsing };
      lastParse.current = parsed;
      // Drawn in slices that give way to typing: a long script's lists take a while to render.
      startTransition(() => setResult(parsed));
      if (parsed.error !== null) onParseErrorRef.current?.(parsed.error);
    });
  };
  // Another script shows its text first; the views made from its parse follow its first paint.
  const cancelPaint =
    last !== null && last.handed.revision !== loadRevisionRef.current && !immediateRef.current ? afterNextPaint(run) : (run(), null);
  return () => {
    cancelPaint?.();
    cancelDerive?.();
  };
}

export function useParsedScript({
  source,
  initialTokens = EMPTY_TOKENS,
  initialScenes = EMPTY_SCENES,
  onParseError,
  immediate = false,
  reparseDelayMs = REPARSE_DELAY_MS,
  layout = paginate,
  loadRevision = 0,
}: ParsedScriptOptions): ParsedScript {
  // The text handed to the parser, with the load it belongs to.
  const [parsing, setParsing] = useState<HandedText>(() => handedFrom(source.snapshot(), loadRevision));
  const handed = useRef(parsing);
  // Whether the text has moved on from the one handed to the parser.
  const [behind, setBehind] = useState(false);
  const [result, setResult] = useState<ParseResult | null>(null);
  const [selectedAnchor, setSelectedAnchor] = useState<SceneAnchor | null>(null);
  const onParseErrorRef = useLatest(onParseError);
  const deriver = useMemo(() => createScriptDeriver(layout), [layout]);
  useEffect(() => () => deriver.dispose(), [deriver]);

  // Another script: forget the old one's selected scene and read the new text at once.
  if (parsing.revision !== loadRevision) {
    const snapshot = source.snapshot();
    // React may run this render more than once before it commits: each run hands on the same ask,
    // so the load is parsed once.
    const asked = handed.current;
    const next =
      asked.revision === loadRevision && asked.version === snapshot.version ? asked : handedFrom(snapshot, loadRevision);
    handed.current = next;
    setParsing(next);
    setBehind(false);
    setSelectedAnchor(null);
  }

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let seenVersion = -1;
    // The edits since the handed text, added up: more than the texts can differ by.
    let editedSince = 0;
    const stop = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    };
    const hand = (snapshot: TextSnapshot) => {
      stop();
      editedSince = 0;
      setBehind(false);
      if (handed.current.version === snapshot.version || sameContent(handed.current.content, snapshot.content)) {
        handed.current = { ...handed.current, version: snapshot.version };
        return;
      }
      handed.current = handedFrom(snapshot, handed.current.revision);
      setParsing(handed.current);
    };
    const check = () => {
      const snapshot = source.snapshot();
      const { version, figures } = snapshot;
      if (version === seenVersion) return;
      seenVersion = version;
      const parsed = handed.current;
      const same = version === parsed.version || sameContent(snapshot.content, parsed.content);
      if (same) {
        stop();
        editedSince = 0;
        setBehind(false);
        return;
      }
      setBehind(true);
      editedSince = figures ? editedSince + figures.editSize : Infinity;
      // A piece of a larger edit is compared and handed on with its last piece; the wait below
      // still hands it on should the rest never come.
      const piece = figures?.piecesFollow === true;
      if (
        !piece &&
        (immediate ||
          (editedSince >= IMMEDIATE_REPARSE_CHARS && contentDifference(snapshot.content, parsed.content) >= IMMEDIATE_REPARSE_CHARS))
      ) {
        hand(snapshot);
        return;
      }
      stop();
      timer = setTimeout(() => {
        timer = null;
        hand(source.snapshot());
      }, reparseDelayMs);
    };
    check();
    const unsubscribe = source.subscribe(check);
    return () => {
      unsubscribe();
      stop();
    };
  }, [source, immediate, reparseDelayMs]);

  const immediateRef = useLatest(immediate);
  const loadRevisionRef = useLatest(loadRevision);
  // The last text parsed and its result: a text handed on again is not parsed again.
  const lastParse = useRef<ParseResult | null>(null);

  useEffect(
    () => deriveHanded({ parsing, deriver, lastParse, setResult, onParseErrorRef, loadRevisionRef, immediateRef }),
    [parsing, deriver],
  );

  const tokens = result?.tokens ?? initialTokens;
  const scenes = result?.scenes ?? initialScenes;
  // Scenes of the script before the last load are not the ones to select from.
  const scenesOfThisLoad = result === null || result.handed.revision === loadRevision;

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

  // Until the first parse lands, the figures of the tokens given to start with.
  const startFigures = useMemo(
    () => (result === null ? deriveTokenFigures(initialTokens, layout) : null),
    [result === null, initialTokens, layout], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const { pages, breakdown, readingParts } = result ?? (startFigures as TokenFigures);

  const isParsing = behind || result?.handed !== parsing;
  return useMemo(
    () => ({
      source,
      previewTokens: tokens,
      scenes,
      parseError: result?.error ?? null,
      isParsing,
      selectedAnchor,
      setSelectedAnchor,
      onSceneSelect,
      pages,
      breakdown,
      readingParts,
    }),
    [source, tokens, scenes, result, isParsing, selectedAnchor, onSceneSelect, pages, breakdown, readingParts],
  );
}

/** The cursor's figures counted from the text, for a snapshot that came without the editor's. */
interface CountedFigures {
  position: TextPosition;
  kind: LineKind;
  line: string | undefined;
}

// Counted once a snapshot, whichever view asks first.
const countedBySnapshot = new WeakMap<TextSnapshot, CountedFigures>();
// Each source's last word count, so the next text is counted from the edit.
const wordCounts = new WeakMap<TextSource, WordCount>();

function countedFigures(source: TextSource, snapshot: TextSnapshot): CountedFigures {
  const known = countedBySnapshot.get(snapshot);
  if (known) return known;
  const { text, cursor } = snapshot;
  const words = updateWordCount(wordCounts.get(source) ?? null, text);
  wordCounts.set(source, words);
  const onText = Number.isFinite(cursor) && cursor >= 0 && cursor <= text.length;
  let totalLines = 1;
  let cursorLine = 0;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) {
    totalLines++;
    if (onText && at < cursor) cursorLine++;
  }
  const position = { totalLines, currentLine: cursorLine + 1, charCount: text.length, wordCount: words.words };
  let figures: CountedFigures = { position, kind: 'action', line: undefined };
  if (onText) {
    const start = cursor === 0 ? 0 : text.lastIndexOf('\n', cursor - 1) + 1;
    const end = text.indexOf('\n', cursor);
    figures = { position, kind: lineKindAt(text, cursorLine), line: text.slice(start, end < 0 ? text.length : end) };
  }
  countedBySnapshot.set(snapshot, figures);
  return figures;
}

function figuresOf(
  snapshot: TextSnapshot,
  script: Pick<ParsedScript, 'source' | 'scenes' | 'pages' | 'selectedAnchor'>,
): ScriptFigures {
  const { figures } = snapshot;
  const { position, kind, line } = figures
    ? {
        position: { totalLines: figures.lines, currentLine: figures.line + 1, charCount: figures.chars, wordCount: figures.words },
        kind: figures.kind,
        line: figures.lineText,
      }
    : countedFigures(script.source, snapshot);
  const writerStats = writerStatsAt(position, { scenes: script.scenes, ...script.pages });
  const cursorSceneNo = writerStats.currentScene > 0 ? writerStats.currentScene : null;
  return {
    writerStats,
    currentElementKind: kind,
    currentElementType: elementLabel(kind),
    currentLinePreview: linePreview(line),
    cursorSceneNo,
    activeSceneNo: cursorSceneNo ?? script.selectedAnchor?.scene_no ?? null,
  };
}

/** The figures at the cursor, following every change of the script's text source. */
export function useScriptFigures(script: Pick<ParsedScript, 'source' | 'scenes' | 'pages' | 'selectedAnchor'>): ScriptFigures {
  const snapshot = useSyncExternalStore(script.source.subscribe, script.source.snapshot);
  const { source, scenes, pages, selectedAnchor } = script;
  return useMemo(
    () => figuresOf(snapshot, { source, scenes, pages, selectedAnchor }),
    [snapshot, source, scenes, pages, selectedAnchor],
  );
}

/** A text source fed from a component's own `text` and `cursor`, told of each change after render. */
export function useValueSource(text: string, cursor: number): TextSource {
  const [store] = useState(() => new TextStore(text, cursor));
  // Taken at once, so whatever reads the source while rendering sees these values.
  store.set(text, cursor);
  useLayoutEffect(() => store.notify());
  return store;
}

/** The parsed script and its figures for a text and cursor held in React state. */
export function usePreviewModel({ documentValue, cursorPosition, ...options }: UsePreviewModelOptions): PreviewModel & ParsedScript {
  const source = useValueSource(documentValue, cursorPosition);
  const script = useParsedScript({ ...options, source });
  const figures = useScriptFigures(script);
  return { ...script, ...figures };
}
