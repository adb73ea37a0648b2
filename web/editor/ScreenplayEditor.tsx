import { forwardRef, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { usePreferenceStore } from '../shell/writerContext';
import type { PreferenceStore } from '../shell/preferences';
import { NO_HISTORY, type EditorHandle, type EditorHistoryState } from './editorHandle';
import type { CheckerLoader } from './proofreading/checker';
import type { ProofreadingStatus } from './proofreading/proofreader';
import type { ReadOnlyNotice } from './readOnlyNotice';
import { PAGE_COLUMNS } from './screenplayLayout';
import {
  DEFAULT_ARIA_LABEL,
  DEFAULT_PLACEHOLDER,
  ScreenplayEditorView,
  type EditorCallbacks,
  type EditorSettings,
} from './screenplayEditorView';
import type { EditorThemeId } from './themes';
import type { Text } from '@codemirror/state';
import type { LiveFigures } from '../screenplay/textSource';
import '../fonts/courier-prime.css';
import './themes.css';
import './editor.css';
import { useLatest } from '../shell/useLatest';

export interface ScreenplayEditorProps {
  /** The text at creation; a later `value` is applied unless it is an echo of the editor's own text. */
  value: string;
  /** The text or the cursor changed, with the whole text as one string built for the call. */
  onChange?: (text: string, cursor: number) => void;
  /**
   * The text or the cursor changed, with the editor's own immutable text, which is never copied:
   * an owner that follows every keystroke of a long script takes this one. `figures` come with
   * changes the editor made itself.
   */
  onTextChange?: (doc: Text, cursor: number, figures: LiveFigures | null) => void;
  onManualSave?: () => void;
  onHistoryChange?: (state: EditorHistoryState) => void;
  theme: EditorThemeId;
  placeholder?: string;
  ariaLabel?: string;
  proofreadingEnabled?: boolean;
  screenplayTypingEnabled?: boolean;
  screenplayLayoutEnabled?: boolean;
  fitWidth?: boolean;
  readOnly?: boolean;
  /** What a key refused while read-only shows: why, and the way out. */
  readOnlyNotice?: ReadOnlyNotice;
  onProofreadingStatusChange?: (status: ProofreadingStatus) => void;
  /** Whether the text has a scene heading as far as its line kinds tell (null: not yet known). */
  onSceneHeadingsChange?: (present: boolean | null) => void;
  /** Where the spelling checker comes from; the real one unless a test hands another. */
  loadChecker?: CheckerLoader;
}

type ShellStyle = CSSProperties & { '--writer-fit-columns'?: string };

export const ScreenplayEditor = forwardRef<EditorHandle, ScreenplayEditorProps>(function ScreenplayEditor(props, ref) {
  const {
    value,
    theme,
    placeholder = DEFAULT_PLACEHOLDER,
    ariaLabel = DEFAULT_ARIA_LABEL,
    proofreadingEnabled = false,
    screenplayTypingEnabled = true,
    screenplayLayoutEnabled = true,
    fitWidth = false,
    readOnly = false,
    readOnlyNotice = null,
  } = props;

  const store = usePreferenceStore();
  const storeRef = useLatest<PreferenceStore>(store);
  const propsRef = useLatest(props);

  const hostRef = useRef<HTMLDivElement>(null);
  const editorRef = useRef<ScreenplayEditorView | null>(null);
  const [created, setCreated] = useState(false);

  const settings: EditorSettings = {
    screenplayTypingEnabled,
    screenplayLayoutEnabled,
    readOnly,
    readOnlyNotice,
    proofreadingEnabled,
    placeholder,
    ariaLabel,
  };
  const settingsRef = useLatest(settings);

  useLayoutEffect(() => {
    const host = hostRef.current;
    if (!host) return undefined;
    const callbacks = (): EditorCallbacks => propsRef.current;
    // Reads follow the store of the latest render, so a new context store is honoured at once.
    const liveStore: PreferenceStore = {
      read: (key) => storeRef.current.read(key),
      write: (key, text) => storeRef.current.write(key, text),
    };
    const editor = new ScreenplayEditorView({
      parent: host,
      value: propsRef.current.value,
      settings: settingsRef.current,
      callbacks,
      store: liveStore,
      loadChecker: propsRef.current.loadChecker,
    });
    editorRef.current = editor;
    setCreated(true);
    return () => {
      editorRef.current = null;
      editor.destroy();
    };
  }, []);

  useLayoutEffect(() => {
    editorRef.current?.setValue(value);
  }, [value]);

  useLayoutEffect(() => {
    editorRef.current?.updateSettings(settingsRef.current);
  }, [screenplayTypingEnabled, screenplayLayoutEnabled, readOnly, readOnlyNotice, proofreadingEnabled, placeholder, ariaLabel]);

  const handle = useMemo<EditorHandle>(
    () => ({
      focus: () => editorRef.current?.focus(),
      getCursor: () => editorRef.current?.getCursor() ?? 0,
      setCursor: (offset) => editorRef.current?.setCursor(offset),
      jumpToLine: (line, options) => editorRef.current?.jumpToLine(line, options),
      replaceDocument: (text, cursor, options) => editorRef.current?.replaceDocument(text, cursor, options),
      undo: () => editorRef.current?.undo(),
      redo: () => editorRef.current?.redo(),
      getHistoryState: () => editorRef.current?.getHistoryState() ?? NO_HISTORY,
      nextProofreadingIssue: () => editorRef.current?.nextProofreadingIssue(),
      previousProofreadingIssue: () => editorRef.current?.previousProofreadingIssue(),
    }),
    [],
  );
  useImperativeHandle(ref, () => handle, [handle]);

  const className = `writer-cm6-shell writer-fountain-theme${fitWidth ? ' writer-cm6-shell--fit' : ''}`;
  const style: ShellStyle | undefined = fitWidth ? { '--writer-fit-columns': String(PAGE_COLUMNS) } : undefined;

  return (
    <div className={className} data-theme={theme} data-testid="writer-cm6-shell" style={style}>
      {!created && (
        <pre className="writer-cm6-ssr" aria-hidden="true">
          {value}
        </pre>
      )}
      <div className="writer-cm6-host" ref={hostRef} />
    </div>
  );
});
