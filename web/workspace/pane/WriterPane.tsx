// The writing screen: menus, mode tabs and rails, the stage with the editor, the read view and the
// Cast and Locations sheets, the status bar and the help. Its own state is one reducer (paneState);
// the text belongs to the document controller and the parsed script to the preview model.
import { forwardRef, memo, useCallback, useEffect, useMemo, useReducer, useRef, useSyncExternalStore } from 'react';
import type { EditorHistoryState } from '../../editor/editorHandle';
import { readProofreadingEnabled, writeProofreadingEnabled } from '../../editor/proofreading/proofreadingPrefs';
import type { ProofreadingStatus } from '../../editor/proofreading/proofreader';
import type { EditorHandle } from '../../editor/editorHandle';
import { ScreenplayEditor, type ScreenplayEditorProps } from '../../editor/ScreenplayEditor';
import type { TextSource } from '../../screenplay/textSource';
import { FIT_WIDTH_PREF, SCREENPLAY_LAYOUT_PREF } from '../../editor/screenplayLayout';
import { SCREENPLAY_TYPING_PREF } from '../../editor/screenplayTyping';
import { useEditorTheme } from '../../editor/useEditorTheme';
import { mergeCharacterProfiles } from '../../screenplay/cast';
import { groupScriptBlocks } from '../../screenplay/document';
import { indexLocations } from '../../screenplay/locations';
import { drawReadViewLine, ReadView } from '../../screenplay/pages/ReadView';
import { listReadingParts } from '../../screenplay/parts';
import type { SceneEntry } from '../../screenplay/types';
import { useScriptFigures, type ParsedScript } from '../../screenplay/usePreviewModel';
import { usePreferenceStore } from '../../shell/writerContext';
import { CastPanel } from '../cast/CastPanel';
import { CastRail } from '../cast/CastRail';
import { HelpDialog } from '../help/HelpDialog';
import { LocationsPanel } from '../locations/LocationsPanel';
import { LocationsRail } from '../locations/LocationsRail';
import { MenuBar } from '../menus/MenuBar';
import { SIGN_IN_REQUIRED, buildWriterMenus, outlineTag, type ViewSwitch } from '../menus/menuModel';
import { PartsBar } from '../parts/PartsBar';
import { effectiveSelection } from '../parts/readingSelection';
import { SceneNavigator, type SceneNavigatorProps } from '../scenes/SceneNavigator';
import { StatusBar, type StatusBarProps } from '../scenes/StatusBar';
import { resolveSceneText } from '../scenes/sceneText';
import { copyToClipboard, useCopyStatus } from '../scenes/useCopyStatus';
import { SprintTimer } from '../sprint/SprintTimer';
import { MODE_LABELS, WRITER_MODES, type WriterMode, type WriterPaneProps } from '../types';
import { cursorLine, sceneHeadingLine } from './editorNavigation';
import { INITIAL_PANE_STATE, paneReducer, type Rail } from './paneState';
import { RailSwitch, StageLayer } from './stageParts';
import { useForwardedEditorHandle } from './useForwardedEditorHandle';
import { usePreferenceFlag } from './usePreferenceFlag';
import '../../shell/page.css';
import '../workspace.css';

export const WIDE_WINDOW_QUERY = '(min-width: 1024px)';

/** Where a jump to a scene lands in the read view: its heading's line, else the top of its page. */
function readViewTarget(body: HTMLElement, scenes: readonly SceneEntry[], sceneNo: number): HTMLElement | null {
  const scene = scenes.find((entry) => entry.sceneNo === sceneNo);
  if (scene) drawReadViewLine(body, scene.lineNumber - 1);
  const heading = scene ? body.querySelector<HTMLElement>(`.writer-read__run[data-line="${scene.lineNumber - 1}"]`) : null;
  if (heading) return heading;
  return (
    Array.from(body.querySelectorAll<HTMLElement>('.writer-read__marker')).find(
      (element) => element.dataset.sceneNo === String(sceneNo),
    ) ?? null
  );
}

const READ_TOP_MARGIN_PX = 16;

/**
 * Puts `target` at the top of the read view at once. Pages drawn on the way in may settle to their
 * real height and move it, so the place is checked again over the next few frames.
 */
function scrollToTop(body: HTMLElement, target: HTMLElement, checks = 3): void {
  const offset = target.getBoundingClientRect().top - body.getBoundingClientRect().top - READ_TOP_MARGIN_PX;
  if (Math.abs(offset) < 1) return;
  body.scrollTo({ top: body.scrollTop + offset, behavior: 'auto' });
  if (checks > 0) requestAnimationFrame(() => scrollToTop(body, target, checks - 1));
}

type FollowedScript = Pick<ParsedScript, 'source' | 'scenes' | 'pages' | 'selectedAnchor'>;

/** The status bar, the one part of the pane redrawn on every keystroke. */
const LiveStatusBar = memo(function LiveStatusBar({
  script,
  ...rest
}: { script: FollowedScript } & Omit<StatusBarProps, 'writerStats' | 'currentElementType' | 'currentElementKind' | 'currentLinePreview'>) {
  const { writerStats, currentElementType, currentElementKind, currentLinePreview } = useScriptFigures(script);
  return (
    <StatusBar
      writerStats={writerStats}
      currentElementType={currentElementType}
      currentElementKind={currentElementKind}
      currentLinePreview={currentLinePreview}
      {...rest}
    />
  );
});

/** The scene list, marking the cursor's scene; its rows are redrawn only when that scene changes. */
const LiveSceneNavigator = memo(function LiveSceneNavigator({
  script,
  ...rest
}: { script: FollowedScript } & Omit<SceneNavigatorProps, 'activeSceneNo' | 'scenes'>) {
  const { activeSceneNo } = useScriptFigures(script);
  return <SceneNavigator scenes={script.scenes} activeSceneNo={activeSceneNo} {...rest} />;
});

/**
 * The editor over the open text. The editor holds the text and reports each change as its own
 * immutable text; `value` changes only when the source takes a plain string from elsewhere (a text
 * put in place while no editor was there), which the editor then applies as one change.
 */
const SourceEditor = forwardRef<EditorHandle, Omit<ScreenplayEditorProps, 'value'> & { source: TextSource }>(
  function SourceEditor({ source, ...props }, ref) {
    const outside = useRef<string | null>(null);
    const value = useSyncExternalStore(source.subscribe, () => {
      const { content } = source.snapshot();
      if (typeof content === 'string') outside.current = content;
      else if (outside.current === null) outside.current = source.snapshot().text;
      return outside.current;
    });
    return <ScreenplayEditor ref={ref} value={value} {...props} />;
  },
);

function startsWide(): boolean {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' && window.matchMedia(WIDE_WINDOW_QUERY).matches;
}

export function WriterPane({
  className,
  view: { mode, onModeChange },
  document: { onDocumentChange, readOnly },
  script,
  refs: { editorHandleRef, previewBodyRef },
  notes: { characterProfiles, locationDetails },
  transfers: { onImportClick, onDownloadFountain, onExportPdf, onExportFdx },
  menus: { files, app, versionsCta },
}: WriterPaneProps) {
  const store = usePreferenceStore();
  const [screenplayTyping, setScreenplayTyping] = usePreferenceFlag(SCREENPLAY_TYPING_PREF, store);
  const [screenplayLayout, setScreenplayLayout] = usePreferenceFlag(SCREENPLAY_LAYOUT_PREF, store);
  const [fitWidth, setFitWidth] = usePreferenceFlag(FIT_WIDTH_PREF, store);
  const { theme, setTheme } = useEditorTheme(store);
  const [copyStatus, showCopyStatus] = useCopyStatus();

  const [state, dispatch] = useReducer(paneReducer, INITIAL_PANE_STATE);
  const { rail, highlightedCharacter, highlightedLocation, history, proofreading, spelling, helpTopic, openAt } = state;
  useEffect(() => {
    dispatch({ type: 'spelling', on: readProofreadingEnabled(store) });
  }, [store]);
  useEffect(() => {
    if (startsWide()) dispatch({ type: 'openRail', rail: 'scenes' });
  }, []);
  // The editor reports both on every keystroke; only a change from the last report reaches the
  // reducer (these callbacks are its only source of both), so an unchanged report re-renders nothing.
  const reported = useRef({ history: INITIAL_PANE_STATE.history, proofreading: INITIAL_PANE_STATE.proofreading });
  const setHistory = useCallback((next: EditorHistoryState) => {
    const { canUndo, canRedo } = reported.current.history;
    if (next.canUndo === canUndo && next.canRedo === canRedo) return;
    reported.current.history = next;
    dispatch({ type: 'history', history: next });
  }, []);
  const setProofreading = useCallback((status: ProofreadingStatus) => {
    const before = reported.current.proofreading;
    if (status.state === before.state && status.count === before.count && status.feedback === before.feedback) return;
    reported.current.proofreading = status;
    dispatch({ type: 'proofreading', status });
  }, []);

  const { previewTokens, isParsing, selectedAnchor, scenes, onSceneSelect, breakdown, source, pages } = script;
  const followed = useMemo(() => ({ source, scenes, pages, selectedAnchor }), [source, scenes, pages, selectedAnchor]);
  const [mountedEditor, editor] = useForwardedEditorHandle(editorHandleRef);
  const readOnlyReason = readOnly?.reason ?? null;
  const readOnlyNotice = useMemo(
    () => (readOnly ? { reason: readOnly.reason, action: readOnly.action ?? null } : undefined),
    [readOnly],
  );
  const placeholderReason = versionsCta?.reason || SIGN_IN_REQUIRED;

  // Reading parts and the selection, which drops parts the script no longer has once parsing settles.
  const parts = useMemo(() => listReadingParts(groupScriptBlocks(previewTokens).blocks), [previewTokens]);
  const selection = useMemo(() => effectiveSelection(state.partsSelection, parts), [state.partsSelection, parts]);
  useEffect(() => {
    if (selection !== state.partsSelection && !isParsing) dispatch({ type: 'keepParts', selection });
  }, [selection, state.partsSelection, isParsing]);
  const togglePart = useCallback((id: string) => dispatch({ type: 'togglePart', id }), []);
  const clearParts = useCallback(() => dispatch({ type: 'clearParts' }), []);
  const exportPdf = useMemo(() => {
    if (!onExportPdf) return undefined;
    return () => (selection.length > 0 ? onExportPdf({ highlightParts: [...selection] }) : onExportPdf());
  }, [onExportPdf, selection]);

  const mergedCast = useMemo(
    () => mergeCharacterProfiles(breakdown, characterProfiles.profiles),
    [breakdown, characterProfiles.profiles],
  );
  const locationsShowing = mode === 'locations' || rail === 'locations';
  const locationIndex = useMemo(() => (locationsShowing ? indexLocations(scenes) : null), [locationsShowing, scenes]);

  // Navigation between the editor and the read view; the text is read as it is at that moment.
  const latest = useRef({ source, mode });
  latest.current = { source, mode };
  const currentText = () => latest.current.source.snapshot().text;
  const pendingScroll = useRef<number | null>(null);
  const pendingJump = useRef<number | null>(null);
  const handledAnchor = useRef<string | null>(null);

  const latestScenes = useRef(scenes);
  latestScenes.current = scenes;

  const showInReadView = useCallback(
    (sceneNo: number) => {
      const body = previewBodyRef.current;
      if (!body) return;
      const target = readViewTarget(body, latestScenes.current, sceneNo);
      if (!target) {
        pendingScroll.current = sceneNo;
        return;
      }
      pendingScroll.current = null;
      scrollToTop(body, target);
    },
    [previewBodyRef],
  );

  const scrollReadView = useCallback(
    (sceneNo: number) => {
      if (previewBodyRef.current) requestAnimationFrame(() => showInReadView(sceneNo));
    },
    [previewBodyRef, showInReadView],
  );

  const jumpEditorToScene = useCallback(
    (sceneNo: number, focus: boolean) => {
      const line = sceneHeadingLine(currentText(), sceneNo);
      if (line !== null) editor.jumpToLine(line, { focus });
    },
    [editor],
  );

  useEffect(() => {
    if (mode !== 'preview' || pendingScroll.current === null) return;
    const sceneNo = pendingScroll.current;
    pendingScroll.current = null;
    scrollReadView(sceneNo);
  }, [mode, scrollReadView]);

  useEffect(() => {
    if (!selectedAnchor) {
      handledAnchor.current = null;
      return;
    }
    const key = `${selectedAnchor.scene_no}:${selectedAnchor.line_no}`;
    const jumping = selectedAnchor.scene_no === pendingJump.current;
    if (key === handledAnchor.current && !jumping) return;
    handledAnchor.current = key;
    scrollReadView(selectedAnchor.scene_no);
    if (jumping) {
      const sceneNo = selectedAnchor.scene_no;
      pendingJump.current = null;
      if (mode === 'write') jumpEditorToScene(sceneNo, true);
      // While reading, the hidden editor follows only after the jump's frame and the one after it
      // (which draws the neighbouring pages), so its work holds up neither.
      else requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => jumpEditorToScene(sceneNo, false), 0)));
    }
  }, [selectedAnchor, mode, scrollReadView, jumpEditorToScene]);

  const selectScene = useCallback(
    (sceneNo: number) => {
      pendingJump.current = sceneNo;
      // While reading, the page is drawn and put in place before the coming frame, not in it.
      if (latest.current.mode === 'preview') showInReadView(sceneNo);
      onSceneSelect(sceneNo);
    },
    [onSceneSelect, showInReadView],
  );

  const selectSceneFromLocations = useCallback(
    (sceneNo: number) => {
      onModeChange('write');
      selectScene(sceneNo);
    },
    [onModeChange, selectScene],
  );

  const onRunSelect = useCallback(
    ({ line }: { line: number }) => {
      onModeChange('write');
      requestAnimationFrame(() => editor.jumpToLine(line + 1, { focus: true }));
    },
    [onModeChange, editor],
  );

  // Each switch to Read opens the read view at the editor's cursor.
  const previousMode = useRef(mode);
  useEffect(() => {
    const before = previousMode.current;
    previousMode.current = mode;
    if (mode !== 'preview' || before === 'preview') return;
    dispatch({ type: 'openReadAt', line: cursorLine(currentText(), editor.getCursor()) });
  }, [mode, editor]);

  const toggleRail = (next: Rail) => dispatch({ type: 'toggleRail', rail: next });

  const toggleSwitch = (name: ViewSwitch) => {
    if (name === 'screenplayTyping') setScreenplayTyping(!screenplayTyping);
    else if (name === 'screenplayLayout') setScreenplayLayout(!screenplayLayout);
    else if (name === 'fitWidth') setFitWidth(!fitWidth);
    else {
      dispatch({ type: 'spelling', on: !spelling });
      writeProofreadingEnabled(!spelling, store);
    }
  };

  const menus = buildWriterMenus({
    files,
    app,
    onImportClick,
    onDownloadFountain,
    exportPdf,
    onExportFdx,
    mode,
    onModeChange,
    switches: { screenplayTyping, screenplayLayout, fitWidth, spelling },
    onToggleSwitch: toggleSwitch,
    theme,
    onThemeChange: setTheme,
    history,
    onUndo: () => editor.undo(),
    onRedo: () => editor.redo(),
    partsSelection: selection,
    onOpenHelp: () => dispatch({ type: 'help', topic: 'fountain' }),
    placeholderReason,
    readOnlyReason,
  });

  const copyScene = useCallback(
    (scene: SceneEntry, index: number) => {
      void copyToClipboard(resolveSceneText(currentText(), scene, index)).then((outcome) =>
        showCopyStatus({ sceneNo: scene.sceneNo, status: outcome }),
      );
    },
    [showCopyStatus],
  );
  const selectCharacter = useCallback(
    (name: string) => {
      dispatch({ type: 'showCharacter', name });
      onModeChange('cast');
    },
    [onModeChange],
  );

  const previousIssue = useCallback(() => editor.previousProofreadingIssue(), [editor]);
  const nextIssue = useCallback(() => editor.nextProofreadingIssue(), [editor]);

  const showScenesRail = rail === 'scenes' && scenes.length > 0;
  const railShown = showScenesRail || rail === 'cast' || rail === 'locations';

  return (
    <div className={`writer-pane${className ? ` ${className}` : ''}`} data-mode={mode}>
      <div className="writer-pane__menus">
        <MenuBar menus={menus} />
      </div>
      <div className="writer-pane__toolbar">
        <div className="writer-pane__tabs">
          {WRITER_MODES.map((each: WriterMode) => (
            <button
              key={each}
              type="button"
              className="writer-pane__tab"
              aria-pressed={mode === each}
              onClick={() => onModeChange(each)}
            >
              {MODE_LABELS[each]}
            </button>
          ))}
        </div>
        <span className="writer-pane__divider" aria-hidden="true" />
        {scenes.length > 0 ? (
          <RailSwitch
            label="Scenes"
            accessibleLabel="Toggle scene list"
            pressed={rail === 'scenes'}
            onClick={() => toggleRail('scenes')}
          />
        ) : null}
        <RailSwitch
          label="Character list"
          accessibleLabel="Toggle character list"
          pressed={rail === 'cast'}
          onClick={() => toggleRail('cast')}
        />
        <RailSwitch
          label="Location list"
          accessibleLabel="Toggle location list"
          pressed={rail === 'locations'}
          onClick={() => toggleRail('locations')}
        />
        <button type="button" className="writer-pane__tool" disabled aria-label={`Outline. ${placeholderReason}`}>
          Outline
          <span className="writer-pane__tag">{outlineTag(placeholderReason)}</span>
        </button>
        <SprintTimer className="writer-pane__sprint" />
      </div>
      {mode === 'preview' ? (
        <PartsBar
          parts={parts}
          selection={selection}
          onToggle={togglePart}
          onClear={clearParts}
          onDownload={exportPdf}
        />
      ) : null}
      <div className={`writer-pane__stage${railShown ? ' writer-pane__stage--railed' : ''}`}>
        {showScenesRail ? (
          <LiveSceneNavigator
            script={followed}
            copyStatus={copyStatus}
            onSceneSelect={selectScene}
            onCopyScene={copyScene}
          />
        ) : null}
        {rail === 'cast' ? (
          <nav aria-label="Characters" className="writer-rail">
            <CastRail
              breakdown={mergedCast}
              onCharacterSelect={selectCharacter}
            />
          </nav>
        ) : null}
        {rail === 'locations' && locationIndex ? (
          <nav aria-label="Locations" className="writer-rail">
            <LocationsRail
              breakdown={locationIndex}
              details={locationDetails.details}
              onLocationSelect={(key) => {
                dispatch({ type: 'showLocation', key });
                onModeChange('locations');
              }}
            />
          </nav>
        ) : null}
        <div className="writer-pane__layers">
          <StageLayer visible={mode === 'write'} className="writer-pane__editor-layer">
            <SourceEditor
              ref={mountedEditor}
              source={source}
              onTextChange={onDocumentChange}
              onManualSave={readOnly ? undefined : files?.onSave}
              onHistoryChange={setHistory}
              theme={theme}
              proofreadingEnabled={spelling && mode === 'write' && !readOnly}
              readOnly={Boolean(readOnly)}
              readOnlyNotice={readOnlyNotice}
              screenplayTypingEnabled={screenplayTyping}
              screenplayLayoutEnabled={screenplayLayout}
              fitWidth={fitWidth}
              onProofreadingStatusChange={setProofreading}
            />
          </StageLayer>
          <StageLayer visible={mode === 'preview'} className="writer-pane__read-layer">
            <ReadView
              tokens={previewTokens}
              active={mode === 'preview'}
              isParsing={isParsing}
              bodyRef={previewBodyRef}
              theme={theme}
              onRunSelect={onRunSelect}
              openAt={openAt}
              highlightParts={selection}
            />
          </StageLayer>
          <StageLayer visible={mode === 'cast'} className="writer-pane__cast-layer">
            <CastPanel
              breakdown={breakdown}
              highlightedCharacter={highlightedCharacter}
              isActive={mode === 'cast'}
              profiles={characterProfiles.profiles}
              onProfileSave={characterProfiles.onSave}
              note={app?.castNote}
            />
          </StageLayer>
          {mode === 'locations' && locationIndex ? (
            <StageLayer visible className="writer-pane__locations-layer">
              <LocationsPanel
                breakdown={locationIndex}
                highlightedLocation={highlightedLocation}
                onSceneSelect={selectSceneFromLocations}
                details={locationDetails.details}
                onDetailsSave={locationDetails.onSave}
                canEditProductionNotes={locationDetails.canEditProductionNotes}
                signUpHref={locationDetails.signUpHref}
              />
            </StageLayer>
          ) : null}
        </div>
      </div>
      <LiveStatusBar
        script={followed}
        showSpelling={spelling && mode === 'write'}
        proofreading={proofreading}
        onPreviousIssue={previousIssue}
        onNextIssue={nextIssue}
      />
      <HelpDialog topic={helpTopic} onClose={() => dispatch({ type: 'help', topic: null })} />
    </div>
  );
}
