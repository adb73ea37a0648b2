// What the page opens with: the copy of text left unsaved by a crash, else the last script.
import { sameContent, type TextContent } from '../screenplay/textSource';
import { buildEditorText } from '../editor/editorText';
import type { DocumentHost } from './host';
import type { OpenedFile, Recovery, ReopenResult } from './records';

/** The last script, answered before the first render, put in place before there is an editor. */
export function loadOpenedAhead(host: DocumentHost, opened: OpenedFile): void {
  const { path, name, contents, modifiedMs } = opened;
  host.loadDocument(contents, { path, name, modifiedMs });
}

/**
 * Runs once, first in the queue; the caller marks the launch finished however it ends.
 * `openedAhead` is the last script already loaded by `loadOpenedAhead`: nothing is asked again.
 */
export async function runLaunch(host: DocumentHost, openedAhead: OpenedFile | null = null): Promise<void> {
  if (openedAhead) {
    await noteReopened(host, openedAhead.path);
    return;
  }
  const { commands } = host;
  const copy = await commands.readRecovery().catch((): Recovery | null => null);
  if (copy) {
    const before = host.content();
    if (await commands.confirmRecover(copy)) {
      await recover(host, copy, before);
      return;
    }
    await commands.clearRecovery().catch(() => undefined);
  }

  const answer = await commands.reopenLast().catch((): ReopenResult => ({ kind: 'none' }));
  // A long script's text is built for the editor in steps first, the page painting meanwhile.
  if (answer.kind === 'opened') await buildEditorText(answer.contents);
  const now = host.current();
  // Whatever the writer began meanwhile wins over the script of last time.
  if (answer.kind === 'none' || now.isDirty || now.file !== null) return;
  if (answer.kind === 'opened') {
    const { path, name, contents, modifiedMs } = answer;
    host.loadDocument(contents, { path, name, modifiedMs });
    await noteReopened(host, path);
    return;
  }
  host.update({ launch: answer });
}

async function noteReopened(host: DocumentHost, path: string): Promise<void> {
  await host.refreshRecent();
  host.update({ launch: { kind: 'reopened', path, revision: host.current().loadRevision } });
}

async function recover(host: DocumentHost, copy: Recovery, before: TextContent): Promise<void> {
  let opened: OpenedFile | null = null;
  if (copy.path !== null) {
    // A file that is gone, or no longer one the program may write, leaves a new script.
    opened = await host.commands.openRecent(copy.path).catch(() => null);
  }
  if (!sameContent(host.content(), before) && !(await host.confirmDiscardIfDirty())) return;
  host.batch(() => {
    if (opened) {
      // The copy's base time, so that a file changed since the copy meets the changed-on-disk question.
      host.loadDocument(opened.contents, {
        path: opened.path,
        name: opened.name,
        modifiedMs: copy.baseModifiedMs ?? 0,
      });
    } else {
      host.loadDocument('', null);
    }
    host.showText(copy.contents, 0);
  });
  host.noteRecovered();
  if (opened) await host.refreshRecent();
}
