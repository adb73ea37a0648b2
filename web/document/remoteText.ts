// The document operations draft sync runs: text from the service, a draft saved as a new file, a
// paired file opened by its path. Each runs inside the document's operation queue.
import { describeFileError } from './fileErrors';
import { sameContent } from '../screenplay/textSource';
import type { DocumentHost } from './host';
import type { OpenDraftOutcome, OpenPathOutcome, RemoteTextOutcome, SaveDraftOperation } from './types';

export async function applyRemoteText(
  host: DocumentHost,
  path: string,
  text: string,
  expected: string,
): Promise<RemoteTextOutcome> {
  let outcome: RemoteTextOutcome = 'gone';
  try {
    const before = host.current();
    if (before.file === null || before.file.path !== path) return 'gone';
    if (before.documentValue !== expected || before.savedText !== expected) return 'changed';
    host.showText(text, Math.min(host.editorCursor(), text.length));
    // From here the text is in the editor; only a save can still make it "applied".
    outcome = 'unsaved';
    await host.runSave('autosave');
    const after = host.current();
    return after.file !== null && after.file.path === path && after.savedText === text ? 'applied' : 'unsaved';
  } catch (failure) {
    host.fail(failure);
    return outcome;
  }
}

export async function openDraftFile(
  host: DocumentHost,
  text: string,
  saveDraft: SaveDraftOperation,
): Promise<OpenDraftOutcome> {
  try {
    const before = host.content();
    if (!(await host.confirmDiscardIfDirty())) return { state: 'cancelled' };
    const saved = await saveDraft();
    if (!saved) return { state: 'cancelled' };
    await host.refreshRecent();
    if (!sameContent(host.content(), before) && !(await host.confirmDiscardIfDirty())) {
      return { state: 'kept', path: saved.path, name: saved.name };
    }
    host.loadDocument(text, { path: saved.path, name: saved.name, modifiedMs: saved.modifiedMs });
    return { state: 'opened', path: saved.path };
  } catch (failure) {
    return { state: 'failed', message: failureMessage(failure) };
  }
}

/** The sync errors are objects with a sentence of their own; others read like file errors. */
function failureMessage(failure: unknown): string {
  if (typeof failure === 'object' && failure !== null && 'message' in failure) {
    return String((failure as { message: unknown }).message);
  }
  return describeFileError(failure);
}

export async function openPath(host: DocumentHost, path: string): Promise<OpenPathOutcome> {
  const revision = host.current().loadRevision;
  const failed: { message: string | null } = { message: null };
  await host.replaceDocumentWith(async () => {
    try {
      return await host.commands.openRecent(path);
    } catch (failure) {
      failed.message = describeFileError(failure);
      return null;
    }
  });
  if (failed.message !== null) return { state: 'failed', message: failed.message };
  const now = host.current();
  return now.loadRevision !== revision && now.file?.path === path ? { state: 'opened' } : { state: 'cancelled' };
}
