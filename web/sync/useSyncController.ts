// The sync controller for the page's root: made once, fed the open file, the account, saves and
// edits and the window's state, and read back as one snapshot plus the dialog the writer has open.
import { useCallback, useEffect, useLayoutEffect, useState, useSyncExternalStore } from 'react';
import type { OpenDraftOutcome, RemoteTextOutcome, SyncDocument } from '../document/types';
import type { SyncCopies } from './copies';
import type { DraftSummary } from './records';
import type { SyncClient } from './syncClient';
import {
  SyncController,
  type ConflictChoice,
  type LinkResult,
  type OpenDraftFile,
  type OpenResult,
  type SyncAccount,
  type SyncSnapshot,
} from './syncController';
import { systemClock, type EngineClock } from './timers';
import { useLatest } from '../shell/useLatest';

export type SyncDialog = 'link' | 'conflict' | 'details';

export interface SyncControllerProps {
  client: SyncClient;
  copies: SyncCopies;
  path: string | null;
  loadRevision: number;
  /** When the last successful save happened, or null. */
  savedAt: string | null;
  account: SyncAccount | null;
  onNotConnected?: () => void;
  document: () => SyncDocument;
  save: () => Promise<void>;
  saveQuietly?: () => Promise<void>;
  applyRemote: (path: string, text: string, expected: string) => Promise<RemoteTextOutcome>;
  openDraftFile?: OpenDraftFile;
  dirty: boolean;
  clock?: EngineClock;
  hash?: (text: string) => Promise<string>;
}

export interface SyncControllerView {
  snapshot: SyncSnapshot;
  dialog: SyncDialog | null;
  closeDialog(): void;
  openLink(): void;
  openConflict(): void;
  openDetails(): void;
  syncNow(): Promise<void>;
  unlink(): Promise<void>;
  listDrafts(): Promise<DraftSummary[]>;
  linkNew(title: string): Promise<LinkResult>;
  linkExisting(id: string): Promise<LinkResult>;
  resolve(choice: ConflictChoice): Promise<void>;
  dismissNotice(): void;
  openDraft(id: string): Promise<OpenResult>;
  dismissPulled(): void;
  takeOver(): Promise<void>;
  editingElsewhere: { label: string } | null;
}

const NO_DRAFT_OPENING: OpenDraftOutcome = { state: 'failed', message: 'Drafts cannot be opened here.' };

export function useSyncController(props: SyncControllerProps): SyncControllerView {
  const latest = useLatest(props);

  const [controller] = useState(() => {
    const clock = props.clock ?? systemClock;
    return new SyncController({
      client: props.client,
      copies: props.copies,
      hash: props.hash,
      now: () => clock.now(),
      setTimer: (callback, ms) => clock.setTimer(callback, ms),
      clearTimer: (handle) => clock.clearTimer(handle),
      onNotConnected: () => latest.current.onNotConnected?.(),
      host: {
        document: () => latest.current.document(),
        save: () => latest.current.save(),
        saveQuietly: () => (latest.current.saveQuietly ?? (() => Promise.resolve()))(),
        applyRemote: (path, text, expected) => latest.current.applyRemote(path, text, expected),
        openDraftFile: (text, saveDraft) => {
          const open = latest.current.openDraftFile;
          return open ? open(text, saveDraft) : Promise.resolve(NO_DRAFT_OPENING);
        },
      },
    });
  });

  const snapshot = useSyncExternalStore(
    useCallback((listener: () => void) => controller.subscribe(listener), [controller]),
    controller.getSnapshot,
  );
  const [dialog, setDialog] = useState<SyncDialog | null>(null);

  const userId = props.account?.userId ?? null;
  useLayoutEffect(() => {
    controller.setAccount(latest.current.account ?? null);
  }, [controller, userId]);
  useLayoutEffect(() => {
    controller.setDocument(props.path, props.loadRevision);
    setDialog(null);
  }, [controller, props.path, props.loadRevision]);

  useEffect(() => {
    if (props.savedAt !== null) controller.saved();
  }, [controller, props.savedAt]);
  useEffect(() => {
    if (props.dirty) controller.edited();
  }, [controller, props.dirty]);

  useEffect(() => {
    if (document.hasFocus()) controller.windowFocused();
    controller.setWindowVisible(document.visibilityState !== 'hidden');
    const onFocus = () => controller.windowFocused();
    const onBlur = () => controller.windowBlurred();
    const onPageHide = () => controller.leave();
    const onVisibility = () => controller.setWindowVisible(document.visibilityState !== 'hidden');
    window.addEventListener('focus', onFocus);
    window.addEventListener('blur', onBlur);
    window.addEventListener('pagehide', onPageHide);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('focus', onFocus);
      window.removeEventListener('blur', onBlur);
      window.removeEventListener('pagehide', onPageHide);
      document.removeEventListener('visibilitychange', onVisibility);
      controller.dispose();
    };
  }, [controller]);

  const state = snapshot.status.state;
  useEffect(() => {
    setDialog((open) => {
      if (open === 'conflict' && state !== 'conflict') return null;
      if (open === 'details' && state !== 'error' && state !== 'updateRequired') return null;
      return open;
    });
  }, [state]);

  const actions = useActions(controller, setDialog);
  return { snapshot, dialog, editingElsewhere: snapshot.editingElsewhere, ...actions };
}

function useActions(controller: SyncController, setDialog: (dialog: SyncDialog | null) => void) {
  const [actions] = useState(() => ({
    closeDialog: () => setDialog(null),
    openLink: () => setDialog('link'),
    openConflict: () => setDialog('conflict'),
    openDetails: () => setDialog('details'),
    syncNow: async () => {
      await controller.syncNow();
      if (controller.getSnapshot().status.state === 'conflict') setDialog('conflict');
    },
    unlink: () => controller.unlink(),
    listDrafts: () => controller.listDrafts(),
    linkNew: async (title: string) => afterLink(await controller.linkNew(title)),
    linkExisting: async (id: string) => afterLink(await controller.linkExisting(id)),
    resolve: (choice: ConflictChoice) => controller.resolve(choice),
    dismissNotice: () => controller.dismissNotice(),
    openDraft: (id: string) => controller.openDraft(id),
    dismissPulled: () => controller.dismissPulled(),
    takeOver: () => controller.takeOver(),
  }));
  function afterLink(result: LinkResult): LinkResult {
    if (result.ok) setDialog(result.conflict ? 'conflict' : null);
    return result;
  }
  return actions;
}
