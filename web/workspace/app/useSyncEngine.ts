// The root's sync engine: the sync controller over the open document and the launch check, each
// made once and fed from the document controller and the account.
import { useState } from 'react';
import type { AccountView } from '../../account/useAccount';
import type { DocumentController } from '../../document/types';
import { createSyncCopies, type SyncCopies } from '../../sync/copies';
import { useSyncLaunchCheck, type SyncLaunchCheck } from '../../sync/launchCheck';
import type { SyncClient } from '../../sync/syncClient';
import { useSyncController, type SyncControllerView } from '../../sync/useSyncController';

export interface SyncEngine {
  account: AccountView;
  sync: SyncControllerView;
  launch: SyncLaunchCheck;
  syncClient: SyncClient;
}

export function useSyncEngine(
  controller: DocumentController,
  account: AccountView,
  syncClient: SyncClient,
  givenCopies: SyncCopies | undefined,
): SyncEngine {
  const [copies] = useState(() => givenCopies ?? createSyncCopies(syncClient));
  const { file, saveState, isDirty } = controller;

  const sync = useSyncController({
    client: syncClient,
    copies,
    path: file?.path ?? null,
    loadRevision: controller.loadRevision,
    savedAt: saveState.kind === 'saved' ? saveState.at : null,
    account: account.status,
    onNotConnected: () => void account.refresh(),
    document: controller.syncDocument,
    save: controller.save,
    saveQuietly: controller.saveQuietly,
    applyRemote: controller.applyRemoteText,
    openDraftFile: controller.openDraftFile,
    dirty: isDirty,
  });

  const launch = useSyncLaunchCheck({
    launch: controller.launch,
    getLink: (path) => syncClient.getLink(path),
    snapshot: sync.snapshot,
    account: {
      checking: account.checking,
      unknown: account.unknown,
      connected: account.status !== null,
      refresh: account.refresh,
    },
    filePath: file?.path ?? null,
    loadRevision: controller.loadRevision,
    dirty: isDirty,
    openConflict: sync.openConflict,
  });

  return { account, sync, launch, syncClient };
}
