// The sentences the account screens show: errors, the File menu's account item, the browser note.
import { SERVICE_HOST } from '../shell/serviceOrigin';
import type { CommandError } from '../sync/records';
import { serviceText } from '../sync/serviceText';
import { minutesText, toSyncError, waitMinutes } from '../sync/syncErrors';
import type { AccountStatus } from './accountClient';

export const BROWSER_FAILED_TEXT = `Couldn't open your browser. Go to ${SERVICE_HOST}/link and type the code.`;

/** Account commands fail with the same error shape as the sync commands. */
export const toAccountError: (value: unknown) => CommandError = toSyncError;

export function accountErrorMessage(error: CommandError): string | null {
  switch (error.kind) {
    case 'throttled':
      return `${error.message} You can try again in ${minutesText(waitMinutes(error.retryAfter))}.`;
    case 'server':
      return error.reference ? `${error.message} (Reference ${error.reference.slice(0, 8)})` : error.message;
    case 'offline':
      return "Can't reach Quorvallen. Check your connection.";
    case 'keychain':
      return `This computer's keychain would not store the connection: ${error.message}`;
    case 'browser':
    case 'cancelled':
      return error.message;
    default:
      return null;
  }
}

export function accountMenuLabel(status: AccountStatus | null, unknown = false): string {
  if (!status && unknown) return 'Quorvallen account…';
  if (status?.email) return `Connected as ${serviceText(status.email)}…`;
  if (status) return 'Connected to Quorvallen…';
  return 'Connect to Quorvallen…';
}
