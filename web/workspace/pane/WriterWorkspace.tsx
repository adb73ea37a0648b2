// The pane's host: the hidden file input of the import, and the writer screens on the local
// preference store.
import { memo, type ChangeEvent, type MutableRefObject } from 'react';
import { WriterContext, type WriterContextValue } from '../../shell/writerContext';
import { IMPORT_ACCEPT } from '../../screenplay/convert/importFile';
import type { WriterPaneProps } from '../types';
import { WriterPane } from './WriterPane';
import { samePaneProps } from './workspacePaneProps';

/** One value for the whole life of the page: every writer screen works on the local store. */
const LOCAL_PREFERENCES: WriterContextValue = {};

export interface WriterWorkspaceProps {
  writerPaneProps: WriterPaneProps;
  importInputRef: MutableRefObject<HTMLInputElement | null>;
  onImportInputChange?: (event: ChangeEvent<HTMLInputElement>) => void;
}

// Left alone while the root draws only its header and dialogs (a sync conflict's choice, say).
export const WriterWorkspace = memo(function WriterWorkspace({ writerPaneProps, importInputRef, onImportInputChange }: WriterWorkspaceProps) {
  return (
    <div className="writer-workspace flex h-full flex-col">
      <input
        ref={importInputRef}
        type="file"
        accept={IMPORT_ACCEPT}
        data-testid="import-input"
        hidden
        onChange={onImportInputChange}
      />
      <WriterContext.Provider value={LOCAL_PREFERENCES}>
        <WriterPane {...writerPaneProps} />
      </WriterContext.Provider>
    </div>
  );
}, sameWorkspaceProps);

function sameWorkspaceProps(a: WriterWorkspaceProps, b: WriterWorkspaceProps): boolean {
  return (
    a.importInputRef === b.importInputRef &&
    a.onImportInputChange === b.onImportInputChange &&
    samePaneProps(a.writerPaneProps, b.writerPaneProps)
  );
}
