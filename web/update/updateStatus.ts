// The update hook's state and the notice each state shows.
import type { Notice } from '../document/notice';
import type { AvailableUpdate } from './updateClient';

/** The host of the release endpoint. */
export const RELEASE_HOST = 'releases.quorvallen.com';

export type UpdateStatus =
  | { kind: 'idle' }
  | { kind: 'checking'; manual: boolean }
  | { kind: 'upToDate'; version: string }
  | { kind: 'available'; update: AvailableUpdate }
  | { kind: 'downloading'; update: AvailableUpdate; fraction: number | undefined }
  | { kind: 'installed'; update: AvailableUpdate }
  | { kind: 'error'; message: string };

export interface UpdaterView {
  status: UpdateStatus;
  checkNow: () => void;
  restart: () => void;
  later: () => void;
  dismiss: () => void;
  autoCheck: boolean;
  setAutoCheck: (value: boolean) => void;
}

export const UPDATE_CHECK_FAILED = 'desktop: update check failed';
export const REACH_MESSAGE = `Could not reach ${RELEASE_HOST}. Check your connection and try again.`;
export const UNVERIFIED_MESSAGE = 'The update could not be verified, so it was not installed.';

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

const REACH_WORDS = /network|fetch|dns|resolve|connect|offline|timed? ?out/i;
const VERIFY_WORDS = /signature|pubkey|public key/i;

export function updateErrorMessage(error: unknown): string {
  const text = errorText(error);
  if (REACH_WORDS.test(text)) return REACH_MESSAGE;
  if (VERIFY_WORDS.test(text)) return UNVERIFIED_MESSAGE;
  return `Could not check for updates: ${text}`;
}

/** What the writer sees when the program cannot start itself again after an install. */
export function restartFailedMessage(error: unknown): string {
  return `Quorvallen Writer could not restart: ${errorText(error)}. Close it and open it again to use the new version.`;
}

function percent(fraction: number | undefined): string {
  return fraction === undefined ? '' : ` ${Math.round(fraction * 100)}%`;
}

export function updateNotice(status: UpdateStatus, view: Pick<UpdaterView, 'restart' | 'later'>): Notice | null {
  switch (status.kind) {
    case 'idle':
      return null;
    case 'checking':
      return status.manual ? { kind: 'info', message: 'Checking for updates…' } : null;
    case 'upToDate':
      return {
        kind: 'info',
        message: `You're up to date. Quorvallen Writer ${status.version} is the latest version.`,
      };
    case 'available': {
      const { version, notes } = status.update;
      return {
        kind: 'info',
        message: `Quorvallen Writer ${version} is ready to install.`,
        ...(notes.trim() ? { detail: { summary: "What's new", text: notes } } : {}),
        actions: [
          { label: 'Restart to update', run: view.restart },
          { label: 'Later', run: view.later },
        ],
      };
    }
    case 'downloading':
      return {
        kind: 'info',
        message: `Downloading Quorvallen Writer ${status.update.version}…${percent(status.fraction)}`,
      };
    case 'installed':
      return {
        kind: 'info',
        message: `Quorvallen Writer ${status.update.version} is installed and takes effect next time the app starts.`,
        actions: [{ label: 'Restart now', run: view.restart }],
      };
    case 'error':
      return { kind: 'error', message: status.message };
  }
}
