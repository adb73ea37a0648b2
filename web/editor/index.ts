// The editor's public names, for the writing screen and the document controller.

export { ScreenplayEditor, type ScreenplayEditorProps } from './ScreenplayEditor';
export type { EditorHandle, EditorHistoryState, JumpToLineOptions, ReplaceDocumentOptions } from './editorHandle';
export { NO_HISTORY } from './editorHandle';
export type { ReadOnlyNotice } from './readOnlyNotice';
export { SCREENPLAY_TYPING_PREF } from './screenplayTyping';
export { SCREENPLAY_LAYOUT_PREF, FIT_WIDTH_PREF } from './screenplayLayout';
export { plainLineText, readsAs, makeCue } from './typingHelpers';
export { isInTitlePage } from './titlePage';
export {
  createProofreader,
  PROOFREADING_MODEL_SIZE,
  type Proofreader,
  type ProofreadingState,
  type ProofreadingStatus,
} from './proofreading/proofreader';
export { readProofreadingEnabled, writeProofreadingEnabled } from './proofreading/proofreadingPrefs';
export {
  EDITOR_THEMES,
  EDITOR_THEME_LABELS,
  LIGHT_EDITOR_THEMES,
  DARK_EDITOR_THEMES,
  EDITOR_THEME_KEY,
  type EditorThemeId,
} from './themes';
export { useEditorTheme, type EditorThemeChoice } from './useEditorTheme';
