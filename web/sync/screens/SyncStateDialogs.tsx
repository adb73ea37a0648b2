// The dialogs about where syncing stands: stopping it, a conflict to settle, why it stopped, a
// launch that could not sync, and a linked script whose file is gone.
import { useEffect, useRef, type ReactNode } from 'react';
import { SERVICE_HOST } from '../../shell/serviceOrigin';
import { ModalDialog } from '../../shell/ModalDialog';
import type { LaunchDialogContent, LaunchReason, ScriptGoneContent } from '../launchCheck';
import { serviceText } from '../serviceText';
import type { ConflictChoice, SyncSnapshot } from '../syncController';
import { ReferenceLine } from './draftList';
import { formatWhen } from './timeText';
import './sync.css';

function Buttons({ children }: { children: ReactNode }) {
  return <div className="sync-dialog__buttons">{children}</div>;
}

function Button({ main = false, onClick, disabled, children }: { main?: boolean; onClick: () => void; disabled?: boolean; children: ReactNode }) {
  return (
    <button
      type="button"
      className={`sync-dialog__button${main ? ' sync-dialog__button--main' : ''}`}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

/** Runs an action after the dialog has closed. */
const thenRun = (close: () => void, action: () => unknown) => () => {
  close();
  void action();
};

export interface SyncStopDialogProps {
  open: boolean;
  onClose: () => void;
  fileName: string;
  onStop: () => unknown;
}

export function SyncStopDialog({ open, onClose, fileName, onStop }: SyncStopDialogProps) {
  return (
    <ModalDialog
      open={open}
      onClose={onClose}
      titleId="desktop-sync-stop-title"
      title="Stop syncing this file?"
      subtitle={fileName}
      closeLabel="Close"
    >
      <p className="sync-dialog__text">The file and the draft on Quorvallen both stay as they are.</p>
      <Buttons>
        <Button main onClick={thenRun(onClose, onStop)}>
          Stop syncing
        </Button>
        <Button onClick={onClose}>Cancel</Button>
      </Buttons>
    </ModalDialog>
  );
}

export const CONFLICT_CHOICES: readonly { choice: ConflictChoice; label: string; line: string }[] = [
  {
    choice: 'keepMine',
    label: "Keep this computer's",
    line: `The website's text is kept in the draft's History on ${SERVICE_HOST}.`,
  },
  { choice: 'keepTheirs', label: "Keep the website's", line: "This computer's text is first saved as a copy beside the file." },
  {
    choice: 'saveTheirsAsCopy',
    label: "Save the website's as a copy",
    line: "The website's text is saved as a new file beside this one, then this computer's text goes up.",
  },
];

export interface SyncConflictDialogProps {
  open: boolean;
  onClose: () => void;
  snapshot: SyncSnapshot;
  fileName: string;
  fileModifiedMs: number | null;
  resolve: (choice: ConflictChoice) => unknown;
}

export function SyncConflictDialog({ open, onClose, snapshot, fileName, fileModifiedMs, resolve }: SyncConflictDialogProps) {
  const status = snapshot.status;
  if (status.state !== 'conflict') return null;
  const matched = snapshot.link?.syncedHash === '';
  const notice = snapshot.notice;
  return (
    <ModalDialog
      open={open}
      onClose={onClose}
      titleId="desktop-sync-conflict-title"
      title={matched ? 'The draft and this script are different' : 'This script changed in two places'}
      subtitle={serviceText(status.draftTitle)}
      closeLabel="Decide later"
    >
      <p className="sync-dialog__text">
        <strong>This computer:</strong> {`${fileName}, saved ${formatWhen(fileModifiedMs)}`}
      </p>
      <p className="sync-dialog__text">
        <strong>The website:</strong> {`“${serviceText(status.theirs.title)}” on Quorvallen, changed ${formatWhen(status.theirs.updatedAt)}`}
      </p>
      {notice ? (
        <p role={notice.kind === 'error' ? 'alert' : undefined} className={notice.kind === 'error' ? 'sync-dialog__alert' : 'sync-dialog__text'}>
          {notice.message}
        </p>
      ) : null}
      {CONFLICT_CHOICES.map(({ choice, label, line }) => (
        <button
          key={choice}
          type="button"
          className="sync-choice"
          disabled={snapshot.working}
          onClick={() => void resolve(choice)}
        >
          <strong>{label}</strong>
          <span className="sync-choice__line">{line}</span>
        </button>
      ))}
      <p className="sync-dialog__muted">
        Press Escape to decide later. Nothing is lost and this script keeps saving on this computer. Syncing waits until
        you choose.
      </p>
    </ModalDialog>
  );
}

export interface SyncDetailsDialogProps {
  open: boolean;
  onClose: () => void;
  snapshot: SyncSnapshot;
  syncNow: () => unknown;
  stopSyncing: () => void;
}

export function SyncDetailsDialog({ open, onClose, snapshot, syncNow, stopSyncing }: SyncDetailsDialogProps) {
  const status = snapshot.status;
  if (status.state !== 'error' && status.state !== 'updateRequired') return null;
  const error = status.state === 'error';
  return (
    <ModalDialog
      open={open}
      onClose={onClose}
      titleId="desktop-sync-details-title"
      title={error ? 'Syncing stopped' : 'Update to keep syncing'}
      subtitle={serviceText(status.draftTitle)}
      closeLabel="Close"
    >
      <p className="sync-dialog__text">
        {error
          ? status.message
          : `Update Quorvallen Writer to version ${status.minVersion} or later to keep syncing. Help › Check for Updates… gets it.`}
      </p>
      {error ? <ReferenceLine reference={status.reference} /> : null}
      <p className="sync-dialog__muted">
        Your script is untouched and keeps saving on this computer. Nothing on Quorvallen was changed.
      </p>
      <Buttons>
        {snapshot.missing ? null : (
          <Button main onClick={thenRun(onClose, syncNow)}>
            Try again
          </Button>
        )}
        <Button onClick={thenRun(onClose, stopSyncing)}>Stop syncing this file</Button>
      </Buttons>
    </ModalDialog>
  );
}

/** Gives the dialog's body the keyboard focus when it first appears. */
function useFocusOnShow(shown: boolean) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (shown) ref.current?.focus();
  }, [shown]);
  return ref;
}

export interface SyncLaunchDialogProps {
  notice: LaunchDialogContent | null;
  fileName: string;
  onClose: () => void;
  tryAgain: () => unknown;
  connect: () => void;
  stopSyncing: () => void;
  checkForUpdates?: () => unknown;
  hold?: boolean;
}

function launchAction(reason: LaunchReason, props: SyncLaunchDialogProps): { label: string; run: () => unknown } | null {
  switch (reason) {
    case 'unreachable':
    case 'keychain':
    case 'other':
      return { label: 'Try again', run: props.tryAgain };
    case 'notConnected':
      return { label: 'Connect…', run: props.connect };
    case 'missing':
    case 'foreign':
      return { label: 'Stop syncing this file', run: props.stopSyncing };
    case 'updateRequired':
      return props.checkForUpdates ? { label: 'Check for updates', run: props.checkForUpdates } : null;
  }
}

export function SyncLaunchDialog(props: SyncLaunchDialogProps) {
  const { notice, fileName, onClose, hold = false } = props;
  const shown = notice !== null && !hold;
  const body = useFocusOnShow(shown);
  if (!notice) return null;
  const action = launchAction(notice.reason, props);
  return (
    <ModalDialog
      open={shown}
      onClose={onClose}
      titleId="desktop-sync-launch-title"
      title="This script couldn't sync with Quorvallen"
      subtitle={fileName}
      closeLabel="Close"
    >
      <div ref={body} tabIndex={-1} className="sync-dialog__focus">
        <p className="sync-dialog__text">{notice.sentence}</p>
        <p className="sync-dialog__text">You can keep writing. Your changes stay on this computer until it syncs again.</p>
        <Buttons>
          <Button main onClick={onClose}>
            Keep writing
          </Button>
          {action ? <Button onClick={thenRun(onClose, action.run)}>{action.label}</Button> : null}
        </Buttons>
      </div>
    </ModalDialog>
  );
}

export interface SyncGoneDialogProps {
  gone: ScriptGoneContent | null;
  onClose: () => void;
  openFrom: () => void;
  startNew: () => void;
  hold?: boolean;
}

function goneTexts(gone: ScriptGoneContent): { title: string; sentence: string } {
  const name = `“${gone.name}”`;
  if (gone.unreachable) {
    return {
      title: "The script file can't be reached right now",
      sentence: `${name} is synced with a draft on Quorvallen, but its file did not answer. If it is on a network drive or an external disk, check that it is connected.`,
    };
  }
  if (gone.unreadable !== null) {
    return {
      title: 'The script file could not be opened',
      sentence: `${name} is synced with a draft on Quorvallen, but it could not be read. ${gone.unreadable}`,
    };
  }
  return {
    title: 'The script file is no longer where it was',
    sentence: `${name} is synced with a draft on Quorvallen, but the file has been moved or deleted.`,
  };
}

export function SyncGoneDialog({ gone, onClose, openFrom, startNew, hold = false }: SyncGoneDialogProps) {
  const shown = gone !== null && !hold;
  const body = useFocusOnShow(shown);
  if (!gone) return null;
  const { title, sentence } = goneTexts(gone);
  return (
    <ModalDialog
      open={shown}
      onClose={onClose}
      titleId="desktop-sync-gone-title"
      title={title}
      subtitle={gone.name}
      closeLabel="Close"
    >
      <div ref={body} tabIndex={-1} className="sync-dialog__focus">
        <p className="sync-dialog__text">{sentence}</p>
        <p className="sync-dialog__text">
          Open the draft from Quorvallen to get the script back on this computer, or start a new script.
        </p>
        <Buttons>
          <Button main onClick={thenRun(onClose, openFrom)}>
            Open from Quorvallen…
          </Button>
          <Button onClick={thenRun(onClose, startNew)}>Start a new script</Button>
        </Buttons>
      </div>
    </ModalDialog>
  );
}
