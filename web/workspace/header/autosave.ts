// The header's save state: which state the open script is in, and the words for it.
import type { FileRecord, SaveState } from '../../document/types';
import { clockText } from '../../shell/localeText';
import type { AutosaveStatus } from '../types';

export function autosaveStatus(file: FileRecord | null, isDirty: boolean, saveState: SaveState): AutosaveStatus {
  if (saveState.kind === 'error') {
    return { status: 'error', errorMessage: saveState.message, resourceLabel: 'Script' };
  }
  if (saveState.kind === 'saving') return { status: 'saving', resourceLabel: 'Script' };
  if (file && isDirty) return { status: 'unsaved', resourceLabel: 'Changes' };
  if (file) {
    return {
      status: 'saved',
      lastSavedAt: saveState.kind === 'saved' ? saveState.at : file.modifiedMs,
      resourceLabel: 'Script',
    };
  }
  return { status: 'unsaved', resourceLabel: 'Script' };
}

const JUST_NOW = 'just now';

/** Hour and minute, two digits each, as the writer's locale writes them; "just now" when unreadable. */
export function formatSavedTime(value: Date | number | string, locale?: string): string {
  try {
    const time = value instanceof Date ? value : new Date(value);
    if (Number.isNaN(time.getTime())) return JUST_NOW;
    return clockText(time, locale);
  } catch {
    return JUST_NOW;
  }
}

function capitalised(label: string): string {
  return label.charAt(0).toUpperCase() + label.slice(1).toLowerCase();
}

export function autosaveText(
  { status, errorMessage, lastSavedAt, resourceLabel }: AutosaveStatus,
  formatTime: (value: Date | number | string) => string = formatSavedTime,
): string {
  const label = resourceLabel || null;
  const prefix = label ? `${capitalised(label)} autosave` : 'Autosave';
  switch (status) {
    case 'unsaved':
      return `${label ? capitalised(label) : 'Changes'} not saved yet`;
    case 'saving':
      return `Saving${label ? ` ${label.toLowerCase()}` : ''}…`;
    case 'error':
      return errorMessage ? `${prefix} failed: ${errorMessage}` : `${prefix} failed`;
    case 'saved':
      if (lastSavedAt === undefined) return `${prefix} ready`;
      return `${label ? `${capitalised(label)} ` : ''}saved ${formatTime(lastSavedAt)}`;
  }
}
