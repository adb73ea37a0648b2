// The sentences a file operation ends with when it does not go as asked.
export const FILE_ERROR_FALLBACK = 'Something went wrong with this file.';

/** The sentence for a failed file operation: the native commands fail with plain sentences. */
export function describeFileError(error: unknown): string {
  if (error instanceof Error) return error.message !== '' ? error.message : FILE_ERROR_FALLBACK;
  if (typeof error === 'string') return error !== '' ? error : FILE_ERROR_FALLBACK;
  return FILE_ERROR_FALLBACK;
}

export const CHANGED_ON_DISK_MESSAGE = 'Another program changed this file. Save to choose which version to keep.';
