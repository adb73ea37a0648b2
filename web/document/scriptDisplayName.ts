const SCRIPT_EXTENSION = /\.(fountain|spmd|txt)$/i;

/** A script's title from its file name: the name without its script extension. */
export function scriptDisplayName(fileName: string | null | undefined): string {
  if (!fileName) return 'Untitled';
  const stem = fileName.replace(SCRIPT_EXTENSION, '');
  // A file called just ".fountain" keeps its whole name rather than becoming nameless.
  return stem === '' ? fileName : stem;
}
