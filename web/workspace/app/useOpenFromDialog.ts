// The Open-from dialog's flag and its draft open. A change of document closes the dialog, unless a
// draft is being opened from it or has just failed to open (then it stays for this one change).
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLatest } from '../../shell/useLatest';
import type { OpenResult } from '../../sync/syncController';

type DraftOpenPhase = 'none' | 'opening' | 'failed';

export interface OpenFromDialog {
  open: boolean;
  show(): void;
  close(): void;
  /** The sync controller's draft open, told apart from the document changes it causes. */
  openDraft(id: string): Promise<OpenResult>;
}

/** `onDocumentChange` runs at each change of the open file or of its load. */
export function useOpenFromDialog(
  openDraft: (id: string) => Promise<OpenResult>,
  openFile: { path: string | null; loadRevision: number },
  onDocumentChange: () => void,
): OpenFromDialog {
  const [open, setOpen] = useState(false);
  const phase = useRef<DraftOpenPhase>('none');
  const documentChanges = useRef(0);
  const latest = useLatest({ openDraft, onDocumentChange });

  useEffect(() => {
    documentChanges.current += 1;
    if (phase.current === 'none') setOpen(false);
    else if (phase.current === 'failed') phase.current = 'none';
    latest.current.onDocumentChange();
  }, [openFile.path, openFile.loadRevision, latest]);

  const openDraftFromDialog = useCallback(
    async (id: string): Promise<OpenResult> => {
      phase.current = 'opening';
      const changesBefore = documentChanges.current;
      try {
        const result = await latest.current.openDraft(id);
        phase.current = result.state === 'failed' && documentChanges.current === changesBefore ? 'failed' : 'none';
        return result;
      } catch (error) {
        phase.current = 'none';
        throw error;
      }
    },
    [latest],
  );
  const show = useCallback(() => setOpen(true), []);
  const close = useCallback(() => {
    setOpen(false);
    phase.current = 'none';
  }, []);

  return { open, show, close, openDraft: openDraftFromDialog };
}
