// Snapshots and drafts for the sync screens' tests.
import type { DraftSummary, FileLink } from '../records';
import type { SyncSnapshot, SyncStatus } from '../syncController';

export const LINK: FileLink = {
  draftId: 'd1',
  draftTitle: 'Night Shift',
  userId: 'u1',
  baseUpdatedAt: '2024-05-01T18:00:00Z',
  syncedHash: 'ab',
  linkedAt: '2024-05-01T18:00:00Z',
};

export function snapshotOf(status: SyncStatus, extra: Partial<SyncSnapshot> = {}): SyncSnapshot {
  return {
    status,
    link: status.state === 'unlinked' ? null : LINK,
    foreign: false,
    missing: false,
    working: false,
    notice: null,
    syncedAt: null,
    pulledAt: null,
    failure: null,
    others: [],
    editingElsewhere: null,
    takeOverFailed: false,
    takingOver: false,
    ...extra,
  };
}

export function draft(id: string, title: string, updatedAt: string): DraftSummary {
  return { id, title, logline: null, status: 'draft', createdAt: updatedAt, updatedAt };
}
