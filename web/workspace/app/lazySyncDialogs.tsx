// The sync dialogs, loaded the first time one of them opens.
import { lazyPart, loadFailedDialog } from '../../shell/lazyPart';
import type { SyncDialogsProps } from './SyncDialogs';

function anyOpen(props: SyncDialogsProps): boolean {
  const { sync, launch, openFrom, stopOpen } = props;
  return openFrom.open || stopOpen || sync.dialog !== null || launch.dialog !== null || launch.scriptGone !== null;
}

/** Closing the failure closes whichever of them was asked for. */
function closeAll({ sync, launch, openFrom, setStopOpen }: SyncDialogsProps): void {
  if (openFrom.open) openFrom.close();
  setStopOpen(false);
  if (sync.dialog !== null) sync.closeDialog();
  launch.dismissDialog();
  launch.dismissScriptGone();
}

export const LazySyncDialogs = lazyPart<SyncDialogsProps>(
  () => import('./SyncDialogs').then((part) => part.SyncDialogs),
  {
    what: 'The sync window',
    wanted: anyOpen,
    failed: (message, props, forget) =>
      loadFailedDialog(message, () => {
        forget();
        closeAll(props);
      }),
  },
);
