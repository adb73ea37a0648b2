// Any failure of a sync call as a CommandError, and the sentence the writer reads for it.
import { SERVICE_HOST } from '../shell/serviceOrigin';
import type { CommandError } from './records';

export const KEYCHAIN_SYNC_MESSAGE = "The system keychain couldn't be read, so this script can't sync right now.";

function isCommandError(value: unknown): value is CommandError {
  return typeof value === 'object' && value !== null && 'kind' in value && 'message' in value;
}

/** The text of a thrown value that is no error object of a command. */
function thrownText(value: unknown): string {
  if (value instanceof Error) return value.message;
  return String(value);
}

/** A command's own error object is kept as it is; anything else becomes a server error. */
export function toSyncError(value: unknown): CommandError {
  if (isCommandError(value)) return value;
  return { kind: 'server', message: thrownText(value), reference: null };
}

/** Whole minutes of a service wait, never fewer than one. */
export function waitMinutes(retryAfter: number | undefined): number {
  return Math.max(1, Math.ceil((retryAfter ?? 0) / 60));
}

export function minutesText(count: number): string {
  return `${count} minute${count === 1 ? '' : 's'}`;
}

export function syncErrorMessage(error: CommandError): string {
  switch (error.kind) {
    case 'offline':
      return "Can't reach Quorvallen. Check your connection.";
    case 'notConnected':
      return 'This computer is not connected to Quorvallen.';
    case 'missing':
      return `This draft was deleted on ${SERVICE_HOST}. Your file is untouched. Choose Stop syncing this file to carry on without it.`;
    case 'updateRequired':
      return `Update Quorvallen Writer to version ${error.minVersion ?? ''} or later to keep syncing. Your file keeps saving on this computer.`;
    case 'tooLarge':
      return 'This script is too large to sync. It keeps saving on this computer.';
    case 'throttled':
      return `${error.message} Syncing tries again in ${minutesText(waitMinutes(error.retryAfter))}.`;
    case 'keychain':
      return KEYCHAIN_SYNC_MESSAGE;
    case 'server':
    case 'storage':
      return error.message;
    default:
      return '';
  }
}
