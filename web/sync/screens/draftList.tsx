// The pieces both draft-choosing dialogs share: the list loaded afresh on each opening, its status
// line, one draft's label and the service reference under an error.
import { useEffect, useState } from 'react';
import type { DraftSummary } from '../records';
import { serviceText } from '../serviceText';
import { syncErrorMessage, toSyncError } from '../syncErrors';
import { formatWhen } from './timeText';

export type DraftListState =
  | { state: 'loading' }
  | { state: 'loaded'; drafts: DraftSummary[] }
  | { state: 'failed'; message: string };

function timeOf(draft: DraftSummary): number {
  const parsed = Date.parse(draft.updatedAt);
  return Number.isNaN(parsed) ? 0 : parsed;
}

export function newestFirst(drafts: readonly DraftSummary[]): DraftSummary[] {
  return [...drafts].sort((a, b) => timeOf(b) - timeOf(a));
}

/** Asks for the drafts each time `open` turns true; an answer for an earlier opening is dropped. */
export function useDraftList(open: boolean, listDrafts: () => Promise<DraftSummary[]>): DraftListState {
  const [list, setList] = useState<DraftListState>({ state: 'loading' });
  useEffect(() => {
    if (!open) return undefined;
    let current = true;
    setList({ state: 'loading' });
    listDrafts().then(
      (drafts) => {
        if (current) setList({ state: 'loaded', drafts: newestFirst(drafts) });
      },
      (error: unknown) => {
        if (current) setList({ state: 'failed', message: syncErrorMessage(toSyncError(error)) });
      },
    );
    return () => {
      current = false;
    };
    // The list is asked for once per opening, whichever function the root hands over.
  }, [open]);
  return list;
}

export function DraftListStatus({ list }: { list: DraftListState }) {
  if (list.state === 'loading') {
    return (
      <p className="sync-dialog__muted" aria-live="polite">
        Loading your drafts…
      </p>
    );
  }
  if (list.state === 'failed') {
    return (
      <p role="alert" className="sync-dialog__alert">
        {list.message}
      </p>
    );
  }
  if (list.drafts.length === 0) return <p className="sync-dialog__muted">No drafts on Quorvallen yet.</p>;
  return null;
}

export function DraftLabel({ draft }: { draft: DraftSummary }) {
  return (
    <span className="sync-draft__label">
      <span className="sync-draft__title">{serviceText(draft.title)}</span>
      <span className="sync-draft__when">{`Changed ${formatWhen(draft.updatedAt)}`}</span>
    </span>
  );
}

export function ReferenceLine({ reference }: { reference: string | null | undefined }) {
  if (!reference) return null;
  return <p className="sync-dialog__reference">{`Reference ${reference.slice(0, 8)}`}</p>;
}
