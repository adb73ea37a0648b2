// The open file's texts compared with those the sync knows, read whole only when they could match:
// a long script's text costs its length to make, and at 16 MiB hashing it held the window.
import { MAX_SYNC_SCRIPT_UNITS } from './syncClient';
import type { SyncScope } from './syncScope';

/**
 * The hash of the text `read` gives, or null for a text over the service's size: no draft's text and
 * no text ever synced is that long, so such a script differs from all of them without being read.
 */
export function hashIfSyncable(scope: Pick<SyncScope, 'hash'>, length: number, read: () => string): Promise<string | null> {
  return length > MAX_SYNC_SCRIPT_UNITS ? Promise.resolve(null) : scope.hash(read());
}

/** Whether the text `read` gives, `length` units long, is `known`; a text of another length is not read. */
export function isKnownText(length: number, read: () => string, known: string | null): boolean {
  return known !== null && length === known.length && read() === known;
}
