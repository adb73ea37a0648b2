// The sync dialogs the root shows: open from a draft, the launch check's notice, a script gone from
// the service, stop syncing, link, conflict and details.
import type { OpenPathOutcome } from '../../document/types';
import { SyncLinkDialog } from '../../sync/screens/SyncLinkDialog';
import { SyncOpenFromDialog } from '../../sync/screens/SyncOpenFromDialog';
import {
  SyncConflictDialog,
  SyncDetailsDialog,
  SyncGoneDialog,
  SyncLaunchDialog,
  SyncStopDialog,
} from '../../sync/screens/SyncStateDialogs';
import { suggestedDraftTitle } from '../../sync/screens/syncStatusText';
import type { SyncClient } from '../../sync/syncClient';
import type { SyncLaunchCheck } from '../../sync/launchCheck';
import type { SyncControllerView } from '../../sync/useSyncController';
import type { OpenFromDialog } from './useOpenFromDialog';

export interface SyncDialogsProps {
  sync: SyncControllerView;
  launch: SyncLaunchCheck;
  openFrom: OpenFromDialog;
  openFile: (path: string) => Promise<OpenPathOutcome>;
  pairedFiles: SyncClient['pairedFiles'];
  fileName: string;
  /** The display title, the link dialog's fallback suggestion. */
  title: string;
  fileModifiedMs: number | null;
  /** The script's title page (its start up to the first blank line), read only while the link dialog opens. */
  readTitlePage: () => string;
  connected: boolean;
  /** Another dialog is open: the launch and gone dialogs wait. */
  hold: boolean;
  stopOpen: boolean;
  setStopOpen: (open: boolean) => void;
  openAccount: () => void;
  startNew: () => void;
  checkForUpdates?: () => void;
}

export function SyncDialogs({
  sync,
  launch,
  openFrom,
  openFile,
  pairedFiles,
  fileName,
  title,
  fileModifiedMs,
  readTitlePage,
  connected,
  hold,
  stopOpen,
  setStopOpen,
  openAccount,
  startNew,
  checkForUpdates,
}: SyncDialogsProps) {
  return (
    <>
    <SyncOpenFromDialog
      open={openFrom.open}
      onClose={openFrom.close}
      listDrafts={sync.listDrafts}
      openDraft={openFrom.openDraft}
      pairedFiles={pairedFiles}
      openFile={openFile}
    />
    <SyncLaunchDialog
      notice={launch.dialog}
      fileName={fileName}
      onClose={launch.dismissDialog}
      tryAgain={sync.syncNow}
      connect={openAccount}
      stopSyncing={() => setStopOpen(true)}
      checkForUpdates={checkForUpdates}
      hold={hold}
    />
    <SyncGoneDialog
      gone={launch.scriptGone}
      onClose={launch.dismissScriptGone}
      openFrom={() => (connected ? openFrom.show() : openAccount())}
      startNew={startNew}
      hold={hold}
    />
    <SyncStopDialog open={stopOpen} onClose={() => setStopOpen(false)} fileName={fileName} onStop={sync.unlink} />
    <SyncLinkDialog
      open={sync.dialog === 'link'}
      onClose={sync.closeDialog}
      fileName={fileName}
      // Read only while the dialog is open: it takes the suggestion as it opens.
      suggestedTitle={sync.dialog === 'link' ? suggestedDraftTitle(readTitlePage(), title) : title}
      working={sync.snapshot.working}
      listDrafts={sync.listDrafts}
      linkNew={sync.linkNew}
      linkExisting={sync.linkExisting}
    />
    <SyncConflictDialog
      open={sync.dialog === 'conflict'}
      onClose={sync.closeDialog}
      snapshot={sync.snapshot}
      fileName={fileName}
      fileModifiedMs={fileModifiedMs}
      resolve={sync.resolve}
    />
    <SyncDetailsDialog
      open={sync.dialog === 'details'}
      onClose={sync.closeDialog}
      snapshot={sync.snapshot}
      syncNow={sync.syncNow}
      stopSyncing={() => setStopOpen(true)}
    />
    </>
  );
}
