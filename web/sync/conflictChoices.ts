// The writer's three ways out of a conflict: keep this computer's text, keep the service's text, or
// keep this computer's while saving the service's as a copy. No text is replaced before the copy that
// keeps the other side exists, and a conflict is never settled from unsaved text.
import { copyFileName, describeCopy, fileNameOf, type SyncCopies } from './copies';
import type { LinkSync } from './linkSync';
import type { Draft, SavedCopy } from './records';
import { refuseIfTooLarge } from './syncClient';
import type { SyncSchedule } from './syncSchedule';
import type { SyncScope } from './syncScope';
import {
  CONFLICT_UNSAVED,
  DRAFT_CHANGED_AGAIN,
  MINE_ON_SERVICE,
  changedWhileCopying,
  copyNotSaved,
  keptTypingAfterCopy,
  mineSavedAsCopy,
  theirsInEditorUnsaved,
  theirsSavedAsCopy,
} from './syncSentences';
import type { SyncStatusBoard } from './syncStatus';

export type ConflictChoice = 'keepMine' | 'keepTheirs' | 'saveTheirsAsCopy';

export interface ConflictChoiceOptions {
  scope: SyncScope;
  link: LinkSync;
  status: SyncStatusBoard;
  schedule: SyncSchedule;
  copies: SyncCopies;
}

/** The conflict to settle: the script's file, its saved text and the service's draft. */
interface Sides {
  path: string;
  name: string;
  mine: string;
  theirs: Draft;
}

export class ConflictChoices {
  private readonly scope: SyncScope;

  constructor(private readonly options: ConflictChoiceOptions) {
    this.scope = options.scope;
  }

  async resolve(generation: number, choice: ConflictChoice): Promise<void> {
    try {
      const sides = await this.savedSides(generation);
      if (!sides) return;
      if (choice === 'keepTheirs') {
        await this.keepTheirs(generation, sides);
        return;
      }
      let theirCopy: string | null = null;
      if (choice === 'saveTheirsAsCopy') {
        const copyName = copyFileName(sides.name, 'Quorvallen copy', new Date(this.scope.now()));
        const copy = await this.saveCopy(sides.path, copyName, sides.theirs.fountainSource, "The website's text");
        if (!copy || !this.scope.isCurrent(generation)) return;
        theirCopy = theirsSavedAsCopy(describeCopy(copy));
      }
      await this.keepMine(generation, sides, theirCopy);
    } catch (failure) {
      this.options.link.fail(generation, failure);
    }
  }

  /** The two sides once the script is saved, or null when there is no conflict to settle any more. */
  private async savedSides(generation: number): Promise<Sides | null> {
    const { scope } = this;
    const { link, status } = this.options;
    const path = scope.path();
    const shown = status.current;
    if (!scope.isCurrent(generation) || path === null || !scope.openFile() || !link.current) return null;
    if (shown.state !== 'conflict' || !link.usable()) return null;
    if (scope.hasUnsavedEdits()) {
      await scope.host.save();
      if (!scope.isCurrent(generation)) return null;
    }
    const document = scope.openFile(path);
    if (!document) return null;
    if (document.unsaved) {
      status.showNotice('error', CONFLICT_UNSAVED);
      return null;
    }
    return { path, name: fileNameOf(path), mine: document.savedText, theirs: shown.theirs };
  }

  /** Saves this computer's text as a copy, then puts the service's text into the script. */
  private async keepTheirs(generation: number, { path, name, mine, theirs }: Sides): Promise<void> {
    const { scope } = this;
    const { link, status } = this.options;
    const copyName = copyFileName(name, "this computer's copy", new Date(scope.now()));
    const copy = await this.saveCopy(path, copyName, mine, "This computer's text");
    if (!copy || !scope.isCurrent(generation)) return;
    const described = describeCopy(copy);
    const after = scope.openFile(path);
    if (!after) return;
    if (after.savedText !== mine) {
      status.showNotice('error', changedWhileCopying(described));
      return;
    }
    const outcome = await link.applyRemoteText(path, theirs.fountainSource, mine);
    if (outcome === 'gone' || !scope.isCurrent(generation)) return;
    if (outcome === 'changed') {
      status.showNotice('error', keptTypingAfterCopy(described));
      return;
    }
    if (outcome === 'unsaved') {
      link.pullAfterSave();
      status.showPending();
      status.showNotice('info', theirsInEditorUnsaved(described));
      return;
    }
    const hash = await scope.hash(theirs.fountainSource);
    await link.recordInStep(generation, path, theirs, hash, theirs.fountainSource);
    if (!scope.isCurrent(generation)) return;
    link.showInStep(theirs.fountainSource);
    status.showNotice('info', mineSavedAsCopy(described));
  }

  /** Pushes this computer's text over the service's, which keeps the replaced text in its history. */
  private async keepMine(generation: number, { path, mine, theirs }: Sides, theirCopy: string | null): Promise<void> {
    const { scope } = this;
    const { link, status, schedule } = this.options;
    refuseIfTooLarge(mine.length);
    const hash = await scope.hash(mine);
    if (!scope.isCurrent(generation)) return;
    const current = link.current;
    if (!current) return;
    const result = await scope.client.push({
      id: current.draftId,
      fountainSource: mine,
      baseUpdatedAt: theirs.updatedAt,
      snapshotReplaced: true,
    });
    schedule.answered();
    // The conflict's draft is the base now; what was stored is judged against it.
    const settled = await link.settle(generation, path, { ...current, baseUpdatedAt: theirs.updatedAt }, mine, hash, result);
    if (!scope.isCurrent(generation)) return;
    if (!settled) {
      status.showNotice('info', [theirCopy, DRAFT_CHANGED_AGAIN].filter(Boolean).join(' '));
      return;
    }
    status.showSynced();
    status.showNotice('info', theirCopy ?? MINE_ON_SERVICE);
    // Text saved meanwhile follows.
    schedule.schedulePush();
  }

  private async saveCopy(path: string, name: string, text: string, label: string): Promise<SavedCopy | null> {
    try {
      return await this.options.copies.saveCopy(path, name, text);
    } catch (failure) {
      this.options.status.showNotice('error', copyNotSaved(label, failure));
      return null;
    }
  }
}
