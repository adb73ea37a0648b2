// Open a draft from the service: the file already kept in step with it, or a new file.
import { useEffect, useState } from 'react';
import type { OpenPathOutcome } from '../../document/types';
import { ModalDialog } from '../../shell/ModalDialog';
import type { DraftSummary, PairedFile } from '../records';
import { syncErrorMessage, toSyncError } from '../syncErrors';
import type { OpenResult } from '../syncController';
import { DraftLabel, DraftListStatus, ReferenceLine, useDraftList } from './draftList';
import './sync.css';

export interface SyncOpenFromDialogProps {
  open: boolean;
  onClose: () => void;
  listDrafts: () => Promise<DraftSummary[]>;
  openDraft: (id: string) => Promise<OpenResult>;
  pairedFiles?: (draftIds: string[]) => Promise<Record<string, PairedFile[]>>;
  openFile?: (path: string) => Promise<OpenPathOutcome>;
}

interface OpenError {
  message: string;
  reference: string | null;
}

type Pairs = { drafts: DraftSummary[]; files: Record<string, PairedFile[]> } | null;

export function SyncOpenFromDialog({ open, onClose, listDrafts, openDraft, pairedFiles, openFile }: SyncOpenFromDialogProps) {
  const list = useDraftList(open, listDrafts);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<OpenError | null>(null);
  const [pairs, setPairs] = useState<Pairs>(null);

  useEffect(() => {
    if (!open) return;
    setBusy(null);
    setError(null);
    setPairs(null);
  }, [open]);

  const askPairs = Boolean(pairedFiles && openFile);
  const drafts = list.state === 'loaded' ? list.drafts : null;
  useEffect(() => {
    if (!drafts || !pairedFiles || !openFile) return undefined;
    let current = true;
    const settle = (files: Record<string, PairedFile[]>) => {
      if (current) setPairs({ drafts, files });
    };
    pairedFiles(drafts.map((draft) => draft.id)).then(settle, () => settle({}));
    return () => {
      current = false;
    };
    // Asked once per loaded list.
  }, [drafts]);

  const pairsReady = !askPairs || (pairs !== null && pairs.drafts === drafts);

  async function run(id: string, action: () => Promise<OpenResult | OpenPathOutcome>, withReference: boolean) {
    setError(null);
    setBusy(id);
    let result: OpenResult | OpenPathOutcome;
    try {
      result = await action();
    } catch (thrown) {
      const failure = toSyncError(thrown);
      result = {
        state: 'failed',
        message: syncErrorMessage(failure),
        reference: failure.kind === 'server' ? (failure.reference ?? null) : null,
      };
    }
    setBusy(null);
    if (result.state === 'opened') onClose();
    else if (result.state === 'failed') {
      const reference = withReference && 'reference' in result ? result.reference : null;
      setError({ message: result.message, reference });
    }
  }

  return (
    <ModalDialog
      open={open}
      onClose={onClose}
      titleId="desktop-sync-open-from-title"
      title="Open from Quorvallen"
      subtitle="Your drafts, most recently changed first"
      closeLabel="Close"
    >
      <DraftListStatus list={list} />
      {drafts && drafts.length > 0 ? (
        <ul className="sync-draft-list">
          {drafts.map((draft) => {
            const entry = pairsReady && pairs ? pairs.files[draft.id] : undefined;
            const local = (entry ?? []).filter((file) => file.exists);
            const disabled = !pairsReady || busy !== null;
            const fromService = () => run(draft.id, () => openDraft(draft.id), true);
            const onClick =
              local.length > 0 && openFile ? () => run(draft.id, () => openFile(local[0].path), false) : fromService;
            return (
              <li key={draft.id} className="sync-draft-list__item">
                <button type="button" className="sync-draft" disabled={disabled} onClick={() => void onClick()}>
                  <DraftLabel draft={draft} />
                  {local.length > 0 ? (
                    <span className="sync-draft__where">{`On this computer: ${local.map((file) => file.name).join(', ')}`}</span>
                  ) : entry ? (
                    <span className="sync-draft__where">The file is missing</span>
                  ) : null}
                  {busy === draft.id ? <span className="sync-draft__where">Opening…</span> : null}
                </button>
                {local.length > 0 ? (
                  <button type="button" className="sync-dialog__small" disabled={disabled} onClick={() => void fromService()}>
                    Save another copy…
                  </button>
                ) : null}
              </li>
            );
          })}
        </ul>
      ) : null}
      {error ? (
        <>
          <p role="alert" className="sync-dialog__alert">
            {error.message}
          </p>
          <ReferenceLine reference={error.reference} />
        </>
      ) : null}
      <p className="sync-dialog__muted">
        A draft that is not on this computer yet opens as a new file, kept in step with the draft. A draft that is
        opens the file you already have.
      </p>
    </ModalDialog>
  );
}
