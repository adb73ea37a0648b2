// Notices a file another program changed: a clean document is reloaded; unsaved text stops
// autosave, so the next Save asks before replacing the other program's version.
import { CHANGED_ON_DISK_MESSAGE } from './fileErrors';
import type { DocumentHost } from './host';

/** Runs inside the operation queue. */
export async function checkDiskChange(host: DocumentHost): Promise<void> {
  const { file } = host.current();
  if (file === null) return;
  const diskMs = await host.commands.fileModified(file.path).catch(() => null);
  if (diskMs === null || diskMs === file.modifiedMs) return;
  if (host.current().isDirty) {
    host.update({ autosaveSuspended: true, saveState: { kind: 'error', message: CHANGED_ON_DISK_MESSAGE } });
    return;
  }
  const reopened = await host.commands.openRecent(file.path);
  // The writer typed while the file was being read: their text wins until they decide.
  if (host.current().isDirty) return;
  host.loadDocument(reopened.contents, { path: reopened.path, name: reopened.name, modifiedMs: reopened.modifiedMs });
}

/** Checks whenever the window gains focus, since the writer may have used another program meanwhile. */
export function watchOnFocus(target: Window, check: () => void): () => void {
  const onFocus = () => check();
  target.addEventListener('focus', onFocus);
  return () => target.removeEventListener('focus', onFocus);
}
