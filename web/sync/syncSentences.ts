// The sentences sync shows the writer as command answers and notices.
import { SERVICE_HOST } from '../shell/serviceOrigin';
import type { CommandError, Draft } from './records';
import { serviceText } from './serviceText';
import { syncErrorMessage, toSyncError } from './syncErrors';

export const NOTHING_CHANGED = 'Nothing was changed.';
export const SAVE_FIRST = 'Save this script to a file before putting it on Quorvallen.';
export const CONNECT_FIRST = 'Connect to Quorvallen first.';
export const KEPT_TYPING = 'You kept typing, so nothing was changed. Choose the draft again when you are ready.';
export const APPLIED_UNSAVED =
  'The draft is in the editor, but the file could not be written, so it is not syncing yet. Save the script, then choose the draft again.';
export const CANNOT_OPEN_DRAFTS = 'Drafts cannot be opened here.';
export const ACCOUNT_CHANGED = 'The connected account changed, so nothing was opened.';
export const NOTHING_OPENED = 'Nothing was opened.';
export const CONFLICT_UNSAVED = 'This script could not be saved, so nothing was changed. Save it, then choose again.';
export const DRAFT_CHANGED_AGAIN = 'The draft changed again on Quorvallen. Choose again.';

/** The text of any failure: an error's message, a plain text, an object's `message`. */
export function errorText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'string') return failure;
  if (typeof failure === 'object' && failure !== null && 'message' in failure) {
    return String((failure as { message: unknown }).message);
  }
  return 'Something went wrong.';
}

/** The service's reference for a server error, which the writer can quote when asking for help. */
export function referenceOf(error: CommandError): string | null {
  return error.kind === 'server' ? (error.reference ?? null) : null;
}

export function failureSentence(failure: unknown): string {
  return syncErrorMessage(toSyncError(failure));
}

export function draftMadeButUnlinked(draft: Draft, failure: unknown): string {
  const title = serviceText(draft.title);
  return (
    `The draft “${title}” was made on Quorvallen, but this script could not be linked to it. ${failureSentence(failure)} ` +
    `To link them, put this script on Quorvallen again and choose “${title}” instead of making a new draft.`
  );
}

export function copyNotSaved(label: string, failure: unknown): string {
  return `${label} could not be saved as a copy, so nothing was changed. ${errorText(failure)}`;
}

export function changedWhileCopying(copy: string): string {
  return `This script changed while the copy was being saved, so nothing was replaced. Your earlier text is in ${copy}. Choose again when you are ready.`;
}

export function keptTypingAfterCopy(copy: string): string {
  return `You kept typing, so nothing was replaced. Your earlier text is in ${copy}. Choose again when you are ready.`;
}

export function theirsInEditorUnsaved(copy: string): string {
  return `This computer's text was saved as ${copy}. The website's text is in the editor. Save to write it to the file.`;
}

export function mineSavedAsCopy(copy: string): string {
  return `This computer's text was saved as ${copy}.`;
}

export function theirsSavedAsCopy(copy: string): string {
  return `The website's text was saved as ${copy}.`;
}

export const MINE_ON_SERVICE = `This computer's text is on Quorvallen. What it replaced is kept in the draft's History on ${SERVICE_HOST}.`;
