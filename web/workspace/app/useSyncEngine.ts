// The root's account and sync engine: the account hook, the sync controller over the open document
// and the launch check, each made once and fed from the document controller.
import { useState } from 'react';
import { defaultAccountClient, type AccountClient } from '../../account/accountClient';
import { useAccount, type AccountView } from '../../account/useAccount';
import type { DocumentController } from '../../document/types';
import { createSyncCopies, type SyncCopies } from '../../sync/copies';
import { useSyncLaunchCheck, type SyncLaunchCheck } from '../../sync/launchCheck';
import { defaultSyncClient, type SyncClient } from '../../sync/syncClient';
import { useSyncController, type SyncControllerView } from '../../sync/useSyncController';

export interface SyncEngineOptions {
  accountClient?: AccountClient;
  syncClient?: SyncClient;
  syncCopies?: SyncCopies;
}

export interface SyncEngine {
  account: AccountView;
  sync: SyncControllerView;
  launch: SyncLaunchCheck;
  syncClient: SyncClient;
}

export function useSyncEngine(document: DocumentController, options: SyncEngineOptions): SyncEngine {
  const [accountClient] = useState(() => options.accountClient ?? defaultAccountClient());
  const [syncClient] = useState(() => options.syncClient ?? defaultSyncClient());
  const [copies] = useState(() => options.syncCopies ?? createSyncCopies(syncClient));

  const account = useAccount(accountClient);
  const { file, saveState, isDirty } = document;

  const sync = useSyncController({
    client: syncClient,
    copies,
    path: file?.path ?? null,
    loadRevision: document.loadRevision,
    savedAt: saveState.kind === 'saved' ? saveState.at : null,
    account: account.status,
    onNotConnected: () => void account.refresh(),
    document: document.syncDocument,
    save: document.save,
    saveQuietly: document.saveQuietly,
    applyRemote: document.applyRemoteText,
    openDraftFile: document.openDraftFile,
    dirty: isDirty,
  });

  const launch = useSyncLaunchCheck({
    launch: document.launch,
    getLink: (path) => syncClient.getLink(path),
    snapshot: sync.snapshot,
    account: {
      checking: account.checking,
      unknown: account.unknown,
      connected: account.status !== null,
      refresh: account.refresh,
    },
    filePath: file?.path ?? null,
    loadRevision: document.loadRevision,
    dirty: isDirty,
    openConflict: sync.openConflict,
  });

  return { account, sync, launch, syncClient };
}
