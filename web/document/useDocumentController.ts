// The open document for the screens: one controller per root, launched once. The controller changes
// when the file, the save state or the dirty mark change, not on every keystroke: its
// `documentValue` and `cursorPosition` read the text when asked, and `textSource` follows it.
import { useEffect, useMemo, useRef, useSyncExternalStore } from 'react';
import { watchOnFocus } from './diskWatch';
import { DocumentCore, type EditorSource } from './documentCore';
import type { FileCommands } from './fileCommands';
import type { OpenedFile } from './records';
import type { DocumentController } from './types';
import { useLatest } from '../shell/useLatest';

/** `openedAhead`: the last script answered before the first render, taken by the first render only. */
export function useDocumentController(
  fileCommands: FileCommands,
  editorRef: EditorSource,
  openedAhead: OpenedFile | null = null,
): DocumentController {
  const commands = useLatest(fileCommands);

  const coreRef = useRef<DocumentCore | null>(null);
  if (coreRef.current === null) coreRef.current = new DocumentCore(() => commands.current, editorRef, openedAhead);
  const core = coreRef.current;

  useEffect(() => {
    core.attach();
    const stopWatching = watchOnFocus(window, () => void core.checkDiskChange());
    return () => {
      stopWatching();
      core.detach();
    };
  }, [core]);

  const state = useSyncExternalStore(core.subscribe, core.getSnapshot);

  return useMemo(() => {
    return {
      get documentValue() {
        return core.current().documentValue;
      },
      get cursorPosition() {
        return core.current().cursorPosition;
      },
      textSource: core.textSource,
      file: state.file,
      isDirty: state.isDirty,
      saveState: state.saveState,
      lastError: state.lastError,
      recent: state.recent,
      draftName: state.draftName,
      loadRevision: state.loadRevision,
      launch: state.launch,
      handleDocumentChange: core.handleDocumentChange,
      dismissError: core.dismissError,
      newFile: core.newFile,
      open: core.open,
      openRecent: core.openRecent,
      save: core.save,
      saveAs: core.saveAs,
      confirmClose: core.confirmClose,
      importDocument: core.importDocument,
      syncDocument: core.syncDocument,
      saveQuietly: core.saveQuietly,
      applyRemoteText: core.applyRemoteText,
      openDraftFile: core.openDraftFile,
      openPath: core.openPath,
      saveForRestart: core.saveForRestart,
    };
  }, [core, state]);
}
