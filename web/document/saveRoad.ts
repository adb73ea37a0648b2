// Every save of the open script: Save, Save As and autosave. The text is taken when the save
// begins, so anything typed while it runs stays unsaved for the next one.
import { CHANGED_ON_DISK_MESSAGE } from './fileErrors';
import type { DocumentHost } from './host';
import type { SavedFile } from './records';
import { scriptDisplayName } from './scriptDisplayName';
import type { SaveMode } from './types';

export async function saveDocument(host: DocumentHost, mode: SaveMode): Promise<void> {
  const { file, isDirty, autosaveSuspended, draftName } = host.current();
  if (mode === 'autosave' && (file === null || autosaveSuspended || !isDirty)) return;
  // The text when the save begins; a long one is read in pieces as it is sent, never as one string.
  const content = host.content();
  host.update({ saveState: { kind: 'saving' }, writing: content });

  let outcome: SavedFile | null = null;
  if (file !== null && mode !== 'saveAs') {
    const options = { expectedModifiedMs: file.modifiedMs, overwriteChanged: false };
    let answer = await host.commands.save(file.path, content, options);
    if (answer.kind === 'changedOnDisk') {
      // Another program's version is never replaced without the writer's yes.
      if (mode === 'autosave' || !(await host.commands.confirmOverwriteChanged(file.name))) {
        host.update({ autosaveSuspended: true, saveState: { kind: 'error', message: CHANGED_ON_DISK_MESSAGE }, writing: null });
        return;
      }
      answer = await host.commands.save(file.path, content, { ...options, overwriteChanged: true });
    }
    if (answer.kind === 'saved') outcome = answer;
  } else {
    const suggested = file !== null ? file.name : `${scriptDisplayName(draftName)}.fountain`;
    outcome = (await host.commands.saveAs(content, suggested)) ?? null;
  }

  if (outcome === null) {
    host.update({ saveState: { kind: 'idle' }, writing: null });
    return;
  }
  host.update({
    savedText: content,
    file: { path: outcome.path, name: outcome.name, modifiedMs: outcome.modifiedMs },
    saveState: { kind: 'saved', at: new Date().toISOString() },
    writing: null,
    autosaveSuspended: false,
  });
  await host.refreshRecent();
}
