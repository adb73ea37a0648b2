// The pane's own state, a hook a concern: the view switches, the editor's reports, the reading parts.
import { useCallback, useEffect, useMemo, useRef, type Dispatch } from 'react';
import type { EditorHistoryState } from '../../editor/editorHandle';
import type { ProofreadingStatus } from '../../editor/proofreading/proofreader';
import { readProofreadingEnabled, writeProofreadingEnabled } from '../../editor/proofreading/proofreadingPrefs';
import { FIT_WIDTH_PREF, SCREENPLAY_LAYOUT_PREF } from '../../editor/screenplayLayout';
import { SCREENPLAY_TYPING_PREF } from '../../editor/screenplayTyping';
import { useEditorTheme } from '../../editor/useEditorTheme';
import type { ReadingPart } from '../../screenplay/partTypes';
import type { PreferenceStore } from '../../shell/preferences';
import type { ViewSwitch } from '../menus/menuModel';
import { effectiveSelection } from '../parts/readingSelection';
import type { ExportPdfOptions } from '../types';
import { INITIAL_PANE_STATE, type PaneAction } from './paneState';
import { usePreferenceFlag } from './usePreferenceFlag';

/** The View menu's switches, the spelling switch and the editor theme, kept in the preferences. */
export function useViewSwitches(store: PreferenceStore, spelling: boolean, dispatch: Dispatch<PaneAction>) {
  const [screenplayTyping, setScreenplayTyping] = usePreferenceFlag(SCREENPLAY_TYPING_PREF, store);
  const [screenplayLayout, setScreenplayLayout] = usePreferenceFlag(SCREENPLAY_LAYOUT_PREF, store);
  const [fitWidth, setFitWidth] = usePreferenceFlag(FIT_WIDTH_PREF, store);
  const { theme, setTheme } = useEditorTheme(store);
  useEffect(() => {
    dispatch({ type: 'spelling', on: readProofreadingEnabled(store) });
  }, [store, dispatch]);

  const toggleSwitch = (name: ViewSwitch) => {
    if (name === 'screenplayTyping') setScreenplayTyping(!screenplayTyping);
    else if (name === 'screenplayLayout') setScreenplayLayout(!screenplayLayout);
    else if (name === 'fitWidth') setFitWidth(!fitWidth);
    else {
      dispatch({ type: 'spelling', on: !spelling });
      writeProofreadingEnabled(!spelling, store);
    }
  };
  return { switches: { screenplayTyping, screenplayLayout, fitWidth, spelling }, toggleSwitch, theme, setTheme };
}

/**
 * The editor reports its history and spelling status on every keystroke; only a change from the
 * last report reaches the reducer (these callbacks are its only source of both), so an unchanged
 * report re-renders nothing.
 */
export function useEditorReports(dispatch: Dispatch<PaneAction>) {
  const reported = useRef({ history: INITIAL_PANE_STATE.history, proofreading: INITIAL_PANE_STATE.proofreading });
  const setHistory = useCallback(
    (next: EditorHistoryState) => {
      const { canUndo, canRedo } = reported.current.history;
      if (next.canUndo === canUndo && next.canRedo === canRedo) return;
      reported.current.history = next;
      dispatch({ type: 'history', history: next });
    },
    [dispatch],
  );
  const setProofreading = useCallback(
    (status: ProofreadingStatus) => {
      const before = reported.current.proofreading;
      if (status.state === before.state && status.count === before.count && status.feedback === before.feedback) return;
      reported.current.proofreading = status;
      dispatch({ type: 'proofreading', status });
    },
    [dispatch],
  );
  return { setHistory, setProofreading };
}

/** Reading parts and the selection, which drops parts the script no longer has once parsing settles. */
export function useReadingParts(
  parts: readonly ReadingPart[],
  chosen: readonly string[],
  isParsing: boolean,
  dispatch: Dispatch<PaneAction>,
  onExportPdf: ((options?: ExportPdfOptions) => void) | undefined,
) {
  const selection = useMemo(() => effectiveSelection(chosen, parts), [chosen, parts]);
  useEffect(() => {
    if (selection !== chosen && !isParsing) dispatch({ type: 'keepParts', selection });
  }, [selection, chosen, isParsing, dispatch]);
  const togglePart = useCallback((id: string) => dispatch({ type: 'togglePart', id }), [dispatch]);
  const clearParts = useCallback(() => dispatch({ type: 'clearParts' }), [dispatch]);
  const exportPdf = useMemo(() => {
    if (!onExportPdf) return undefined;
    return () => (selection.length > 0 ? onExportPdf({ highlightParts: [...selection] }) : onExportPdf());
  }, [onExportPdf, selection]);
  return { parts, selection, togglePart, clearParts, exportPdf };
}
