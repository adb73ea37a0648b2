// The screens of the writing stage.

/** The screens of the stage; `preview` is the one the writer knows as Read. */
export type WriterMode = 'write' | 'preview' | 'cast' | 'locations';

export const WRITER_MODES: readonly WriterMode[] = ['write', 'preview', 'cast', 'locations'];

export const MODE_LABELS: Readonly<Record<WriterMode, string>> = {
  write: 'Write',
  preview: 'Read',
  cast: 'Cast',
  locations: 'Locations',
};
