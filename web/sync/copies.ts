// Names for scripts made from drafts and for the copies kept when a conflict is settled, and the
// copy service the sync controller uses.
import { scriptDisplayName } from '../document/scriptDisplayName';
import type { SavedCopy } from './records';
import type { SyncClient } from './syncClient';

export const COPY_FALLBACK_WARNING = 'desktop: sync copy could not be saved; asking';
export const COPY_NOT_SAVED = 'The copy was not saved.';
export const COPY_IS_SCRIPT = 'The copy would have been this script itself, so it was not saved.';

const UNTITLED = 'Untitled.fountain';
const MAX_NAME_CODE_POINTS = 100;
const MAX_NAME_BYTES = 180;
const RESERVED_DEVICE = /^(con|prn|aux|nul|com[0-9]|lpt[0-9])$/i;
const encoder = new TextEncoder();

/** Whole characters only, stopping before the first that would pass either limit. */
function clipFileName(text: string): string {
  let kept = '';
  let points = 0;
  let bytes = 0;
  for (const character of text) {
    const size = encoder.encode(character).length;
    if (points + 1 > MAX_NAME_CODE_POINTS || bytes + size > MAX_NAME_BYTES) break;
    kept += character;
    points += 1;
    bytes += size;
  }
  return kept;
}

const trimTrailingDotsAndSpace = (text: string) => text.replace(/[.\s]+$/u, '');

/** A file name for a draft's title that any file system takes. */
export function safeScriptFileName(title: string): string {
  let name = title.replace(/[\u0000-\u001f<>:/\\|?*"]/gu, ' ');
  name = name.replace(/\s+/gu, ' ');
  name = name.replace(/^[.\s]+/u, '');
  name = clipFileName(name);
  name = trimTrailingDotsAndSpace(name);
  name = name.replace(/\.(fountain|spmd|txt)$/iu, '');
  name = trimTrailingDotsAndSpace(name);
  if (name.length === 0) return UNTITLED;
  const dot = name.indexOf('.');
  const stem = (dot < 0 ? name : name.slice(0, dot)).replace(/\s+$/u, '');
  if (RESERVED_DEVICE.test(stem)) return `${stem} script${dot < 0 ? '' : name.slice(dot)}.fountain`;
  return `${name}.fountain`;
}

const twoDigits = (value: number) => String(value).padStart(2, '0');

/** "Pilot (this computer's copy 2024-05-01 09.07).fountain" */
export function copyFileName(scriptName: string, label: string, date: Date): string {
  const stamp =
    `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())} ` +
    `${twoDigits(date.getHours())}.${twoDigits(date.getMinutes())}`;
  return `${scriptDisplayName(scriptName)} (${label} ${stamp}).fountain`;
}

export function describeCopy(copy: SavedCopy): string {
  return copy.beside ? `“${copy.name}”, beside this script` : `“${copy.name}” (${copy.path})`;
}

export function fileNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 ? path : path.slice(cut + 1);
}

/**
 * One spelling per path for comparing a copy with its script. Letter case is kept: on this system
 * two names that differ only in case are two files.
 */
export function normalizeCopyPath(path: string): string {
  const segments: string[] = [];
  for (const segment of path.replace(/\\/g, '/').split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') segments.pop();
    else segments.push(segment);
  }
  return `${path.startsWith('/') || path.startsWith('\\') ? '/' : ''}${segments.join('/')}`;
}

export interface SyncCopies {
  saveCopy(path: string, suggestedName: string, contents: string): Promise<SavedCopy>;
}

export function createSyncCopies(client: SyncClient): SyncCopies {
  return {
    async saveCopy(path, suggestedName, contents) {
      let copy: SavedCopy;
      try {
        copy = await client.saveCopy(path, suggestedName, contents);
      } catch {
        console.warn(COPY_FALLBACK_WARNING);
        const chosen = await client.saveCopyAs(path, suggestedName, contents);
        if (!chosen) throw new Error(COPY_NOT_SAVED);
        copy = chosen;
      }
      if (normalizeCopyPath(copy.path) === normalizeCopyPath(path)) throw new Error(COPY_IS_SCRIPT);
      return copy;
    },
  };
}
