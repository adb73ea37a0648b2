// The header's save state.

export type AutosaveState = 'error' | 'saving' | 'unsaved' | 'saved';

export interface AutosaveStatus {
  status: AutosaveState;
  errorMessage?: string;
  /** A time: a Date, milliseconds since 1970, or a time stamp text. */
  lastSavedAt?: Date | number | string;
  resourceLabel?: string;
}
