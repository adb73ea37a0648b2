export const FILE_ERROR_FALLBACK = 'Something went wrong with this file.';

/** The sentence for a failed file operation: the native commands fail with plain sentences. */
export function describeFileError(error: unknown): string {
  if (error instanceof Error) return error.message !== '' ? error.message : FILE_ERROR_FALLBACK;
  if (typeof error === 'string') return error !== '' ? error : FILE_ERROR_FALLBACK;
  return FILE_ERROR_FALLBACK;
}
