// The writing screen: menus, toolbar and rails, the stage with the editor, the read view and the
// Cast and Locations sheets, the status bar and the help. Its own state is one reducer (paneState);
// the text belongs to the editor (followed through the script's text source) and the parsed script
// to the preview model.
import { useCallback, useEffect, useMemo, useReducer, useRef } from 'react';
import { mergeCharacterProfiles } from '../../screenplay/cast';
import { lineAtOffset } from '../../screenplay/textSource';
import type { SceneEntry } from '../../screenplay/previewTypes';
import { usePreferenceStore } from '../../shell/writerContext';
import { useLatest } from '../../shell/useLatest';
import { LazyHelpDialog } from '../help/lazyHelpDialog';
import { MenuBar } from '../menus/MenuBar';
import { SIGN_IN_REQUIRED, buildWriterMenus } from '../menus/menuModel';
import { PartsBar } from '../parts/PartsBar';
import { resolveSceneText } from '../scenes/sceneText';
import { copyToClipboard, useCopyStatus } from '../scenes/useCopyStatus';
import type { WriterPaneProps } from '../types';
import { LiveStatusBar, SourceEditor } from './liveParts';
import { PaneToolbar } from './PaneToolbar';
import { useEditorReports, useReadingParts, useViewSwitches } from './paneHooks';
import { INITIAL_PANE_STATE, paneReducer, type Rail } from './paneState';
import { SideRail, useRailRoom } from './SideRail';
import { useSceneHeadings } from './useSceneHeadings';
import { StageLayer } from './stageParts';
import { LazyCastPanel, LazyLocationsPanel, LazyReadView } from './lazySheets';
import { useHeldWhileHidden } from './heldWhileHidden';
import { useLocationIndex } from './useLocationIndex';
import { useForwardedEditorHandle } from './useForwardedEditorHandle';
import { useSceneJump } from './useSceneJump';
import '../../shell/page.css';
import '../workspace.css';

export const WIDE_WINDOW_QUERY = '(min-width: 1024px)';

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
  const [copyStatus, showCopyStatus] = useCopyStatus();
  const [state, dispatch] = useReducer(paneReducer, INITIAL_PANE_STATE);
  const { rail, highlightedCharacter, highlightedLocation, history, proofreading, spelling, helpTopic, openAt } = state;
  const { switches, toggleSwitch, theme, setTheme } = useViewSwitches(store, spelling, dispatch);
  const { screenplayTyping, screenplayLayout, fitWidth } = switches;
  const { setHistory, setProofreading } = useEditorReports(dispatch);
  useEffect(() => {
    if (startsWide()) dispatch({ type: 'openRail', rail: 'scenes' });
  }, []);
  const { previewTokens, isParsing, selectedAnchor, scenes, onSceneSelect, breakdown, source, pages, readingParts } = script;
  const followed = useMemo(() => ({ source, scenes, pages, selectedAnchor }), [source, scenes, pages, selectedAnchor]);
  const [mountedEditor, editor] = useForwardedEditorHandle(editorHandleRef);
  const readOnlyReason = readOnly?.reason ?? null;
  const readOnlyNotice = useMemo(
    () => (readOnly ? { reason: readOnly.reason, action: readOnly.action ?? null } : undefined),
    [readOnly],
  );
  const placeholderReason = versionsCta?.reason || SIGN_IN_REQUIRED;

  const { parts, selection, togglePart, clearParts, exportPdf } = useReadingParts(
    readingParts,
    state.partsSelection,
    isParsing,
    dispatch,
    onExportPdf,
  );

  const mergedCast = useMemo(
    () => mergeCharacterProfiles(breakdown, characterProfiles.profiles),
    [breakdown, characterProfiles.profiles],
  );
  const locationsShowing = mode === 'locations' || rail === 'locations';
  const castBreakdown = useHeldWhileHidden(breakdown, mode === 'cast');
  const locationIndex = useLocationIndex(scenes, locationsShowing);

  const { selectScene, selectSceneFromLocations, selectRun } = useSceneJump({
    mode,
    onModeChange,
    scenes,
    selectedAnchor,
    onSceneSelect,
    editor,
    previewBodyRef,
  });
  // The text and the cursor are read as they are at the moment they are needed.
  const latestSource = useLatest(source);

  // Each switch to Read opens the read view at the editor's cursor.
  const previousMode = useRef(mode);
  useEffect(() => {
    const before = previousMode.current;
    previousMode.current = mode;
    if (mode !== 'preview' || before === 'preview') return;
    dispatch({ type: 'openReadAt', line: lineAtOffset(latestSource.current.snapshot().content, editor.getCursor()) });
  }, [mode, editor, latestSource]);

  const sceneHeadings = useSceneHeadings();
  const railRoom = useRailRoom(rail, scenes.length, isParsing, sceneHeadings.present);
  const toggleRail = useCallback((next: Rail) => dispatch({ type: 'toggleRail', rail: next }), []);

  const menus = buildWriterMenus({
    files,
    app,
    onImportClick,
    onDownloadFountain,
    exportPdf,
    onExportFdx,
    mode,
    onModeChange,
    switches,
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
      void copyToClipboard(resolveSceneText(latestSource.current.snapshot().text, scene, index)).then((outcome) =>
        showCopyStatus({ sceneNo: scene.sceneNo, status: outcome }),
      );
    },
    [showCopyStatus, latestSource],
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

  const selectLocation = useCallback(
    (key: string) => {
      dispatch({ type: 'showLocation', key });
      onModeChange('locations');
    },
    [onModeChange],
  );

  return (
    <div className={`writer-pane${className ? ` ${className}` : ''}`} data-mode={mode}>
      <div className="writer-pane__menus">
        <MenuBar menus={menus} />
      </div>
      <PaneToolbar
        mode={mode}
        onModeChange={onModeChange}
        rail={rail}
        onToggleRail={toggleRail}
        hasScenes={railRoom.hasScenes}
        placeholderReason={placeholderReason}
      />
      {mode === 'preview' ? (
        <PartsBar
          parts={parts}
          selection={selection}
          onToggle={togglePart}
          onClear={clearParts}
          onDownload={exportPdf}
        />
      ) : null}
      <div className={`writer-pane__stage${railRoom.shown ? ' writer-pane__stage--railed' : ''}`}>
        <SideRail
          rail={rail}
          script={followed}
          copyStatus={copyStatus}
          onSceneSelect={selectScene}
          onCopyScene={copyScene}
          cast={mergedCast}
          onCharacterSelect={selectCharacter}
          locationIndex={locationIndex}
          locationDetails={locationDetails.details}
          onLocationSelect={selectLocation}
          awaitingScenes={railRoom.awaitingScenes}
          hasScenes={railRoom.hasScenes}
        />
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
              onSceneHeadingsChange={sceneHeadings.set}
            />
          </StageLayer>
          <StageLayer visible={mode === 'preview'} className="writer-pane__read-layer">
            <LazyReadView
              tokens={previewTokens}
              active={mode === 'preview'}
              isParsing={isParsing}
              bodyRef={previewBodyRef}
              theme={theme}
              onRunSelect={selectRun}
              openAt={openAt}
              highlightParts={selection}
            />
          </StageLayer>
          <StageLayer visible={mode === 'cast'} className="writer-pane__cast-layer">
            <LazyCastPanel
              breakdown={castBreakdown}
              highlightedCharacter={highlightedCharacter}
              isActive={mode === 'cast'}
              profiles={characterProfiles.profiles}
              onProfileSave={characterProfiles.onSave}
              note={app?.castNote}
            />
          </StageLayer>
          {mode === 'locations' && locationIndex ? (
            <StageLayer visible className="writer-pane__locations-layer">
              <LazyLocationsPanel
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
          {mode === 'locations' && !locationIndex ? (
            <StageLayer visible className="writer-pane__locations-layer">
              <div className="writer-sheet writer-sheet--empty" aria-busy="true">
                <p>Reading the scene headings…</p>
              </div>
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
      <LazyHelpDialog topic={helpTopic} onClose={() => dispatch({ type: 'help', topic: null })} />
    </div>
  );
}
