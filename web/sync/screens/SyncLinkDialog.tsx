// Put the open script on the service: as a new draft, or matched to a draft already there.
import { useEffect, useState } from 'react';
import { SERVICE_HOST } from '../../shell/serviceOrigin';
import { ModalDialog } from '../../shell/ModalDialog';
import type { DraftSummary } from '../records';
import type { LinkResult } from '../syncController';
import { DraftLabel, DraftListStatus, useDraftList } from './draftList';
import './sync.css';

export interface SyncLinkDialogProps {
  open: boolean;
  onClose: () => void;
  fileName: string;
  suggestedTitle: string;
  working: boolean;
  listDrafts: () => Promise<DraftSummary[]>;
  linkNew: (title: string) => Promise<LinkResult>;
  linkExisting: (id: string) => Promise<LinkResult>;
}

type Choice = 'new' | 'match';

export function SyncLinkDialog(props: SyncLinkDialogProps) {
  const { open, onClose, fileName, suggestedTitle, working, listDrafts, linkNew, linkExisting } = props;
  const list = useDraftList(open, listDrafts);
  const [choice, setChoice] = useState<Choice>('new');
  const [title, setTitle] = useState(suggestedTitle);
  const [draftId, setDraftId] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    setChoice('new');
    setTitle(suggestedTitle);
    setDraftId(null);
    setError(null);
    // The suggestion is taken when the dialog opens, not while it is open.
  }, [open]);

  const ready = !working && (choice === 'new' ? title.trim() !== '' : draftId !== null);
  const label = choice === 'new' ? (working ? 'Putting on Quorvallen…' : 'Put on Quorvallen') : working ? 'Matching…' : 'Match';

  const submit = async () => {
    setError(null);
    const result = choice === 'new' ? await linkNew(title.trim()) : await linkExisting(draftId as string);
    if (!result.ok) setError(result.message);
  };

  const footer = (
    <button type="button" className="sync-dialog__button sync-dialog__button--main" disabled={!ready} onClick={() => void submit()}>
      {label}
    </button>
  );

  return (
    <ModalDialog
      open={open}
      onClose={onClose}
      titleId="desktop-sync-link-title"
      title="Put this script on Quorvallen"
      subtitle={fileName}
      closeLabel="Close"
      footer={footer}
    >
      <fieldset className="sync-link__choices">
        <legend className="sync-dialog__hidden">How</legend>
        <label className="sync-link__choice">
          <input type="radio" name="sync-link-target" checked={choice === 'new'} onChange={() => setChoice('new')} />
          As a new draft
        </label>
        {choice === 'new' ? (
          <label className="sync-link__field">
            Draft title
            <input type="text" value={title} onChange={(event) => setTitle(event.target.value)} />
          </label>
        ) : null}
        <label className="sync-link__choice">
          <input type="radio" name="sync-link-target" checked={choice === 'match'} onChange={() => setChoice('match')} />
          Match it to a draft already there
        </label>
        {choice === 'match' ? (
          <div className="sync-link__drafts">
            <DraftListStatus list={list} />
            {list.state === 'loaded'
              ? list.drafts.map((draft) => (
                  <label key={draft.id} className="sync-link__draft">
                    <input
                      type="radio"
                      name="sync-link-draft"
                      checked={draftId === draft.id}
                      onChange={() => setDraftId(draft.id)}
                    />
                    <DraftLabel draft={draft} />
                  </label>
                ))
              : null}
            <p className="sync-dialog__muted">
              If the draft&apos;s text is different from this script, you choose which to keep. Neither is replaced until
              you do.
            </p>
          </div>
        ) : null}
      </fieldset>
      <p className="sync-dialog__muted">
        {`Only the script text syncs. The title, logline, status and privacy are set on ${SERVICE_HOST}. Locations, character profiles and notes stay on this computer.`}
      </p>
      <p className="sync-dialog__muted">
        Syncing belongs to this file where it is now. A copy made with Save As, or a file you move or rename, does not
        sync.
      </p>
      {error ? (
        <p role="alert" className="sync-dialog__alert">
          {error}
        </p>
      ) : null}
    </ModalDialog>
  );
}
