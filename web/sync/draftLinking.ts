// Linking the open script to a draft (a new one, or one already on the service), opening a draft as a
// file linked to it, and removing a link. Each runs as one user command on the controller's queue.
import { openDraftAsFile, type OpenResult } from '../document/draftFile';
import type { SyncDocument } from '../document/types';
import { fileNameOf, safeScriptFileName } from './copies';
import type { LinkSync } from './linkSync';
import type { Draft, DraftSummary, FileLink } from './records';
import { refuseIfTooLarge } from './syncClient';
import { hashIfSyncable } from './syncedText';
import type { SyncSchedule } from './syncSchedule';
import { UNRESOLVED_HASH, type SyncAccount, type SyncScope } from './syncScope';
import {
  ACCOUNT_CHANGED,
  APPLIED_UNSAVED,
  CANNOT_OPEN_DRAFTS,
  CONNECT_FIRST,
  KEPT_TYPING,
  NOTHING_CHANGED,
  NOTHING_OPENED,
  SAVE_FIRST,
  draftMadeButUnlinked,
  failureSentence,
  referenceOf,
} from './syncSentences';
import { syncErrorMessage, toSyncError } from './syncErrors';
import type { SyncStatusBoard } from './syncStatus';

/** How often storing a new draft's link is tried before the writer is told which draft it made. */
export const NEW_LINK_ATTEMPTS = 2;

export type LinkResult = { ok: true; conflict: boolean } | { ok: false; message: string };

/** What linking to a draft made of the script, or the sentence it refused with. */
type Made =
  | { refusal: string }
  | { link: FileLink; draft: Draft; text: string | null; conflict: boolean; pulled?: boolean; created?: boolean };

/** `document` is the open script, saved: its saved text is read only by the maker that needs it. */
type MakeLink = (path: string, account: SyncAccount, document: SyncDocument, generation: number) => Promise<Made>;

/** The document or account changed while linking waited. */
class Abandoned extends Error {}

export interface DraftLinkingOptions {
  scope: SyncScope;
  link: LinkSync;
  status: SyncStatusBoard;
  schedule: SyncSchedule;
  /** The open file was linked from outside: read its link again and start over. */
  restart(): void;
  /** The open file's link was removed. */
  unlinked(): void;
}

export class DraftLinking {
  private readonly scope: SyncScope;

  constructor(private readonly options: DraftLinkingOptions) {
    this.scope = options.scope;
  }

  /** The service's drafts; the failure goes on to the dialog that asked. */
  async listDrafts(): Promise<DraftSummary[]> {
    try {
      return await this.scope.client.listDrafts();
    } catch (failure) {
      this.noticeNotConnected(failure);
      throw failure;
    }
  }

  /** Puts the script on the service as a new draft called `title`. */
  linkNew(generation: number, title: string): Promise<LinkResult> {
    return this.linkScript(generation, async (path, account, document) => {
      // Refused by its length before its text is made one string: at 16 MiB that held the window.
      refuseIfTooLarge(document.length);
      const text = document.savedText;
      const draft = await this.scope.client.createDraft({ title, fountainSource: text });
      const link = this.newLink(draft, account, await this.scope.hash(text));
      return { link, draft, text, conflict: false, created: true };
    });
  }

  /**
   * Links the script to the draft `id`: in step when the texts are equal; a blank script takes the
   * draft's text; any other script is linked unsettled, for the writer to choose in the conflict dialog.
   */
  linkExisting(generation: number, id: string): Promise<LinkResult> {
    return this.linkScript(generation, async (path, account, document) => {
      const draft = await this.scope.client.getDraft(id);
      // The script is saved: its length is the saved text's. One over the service's size is neither
      // read nor hashed; it differs from the draft, and is linked unsettled even if blank.
      const read = () => document.savedText;
      const [mine, theirs] = await Promise.all([
        hashIfSyncable(this.scope, document.length, read),
        this.scope.hash(draft.fountainSource),
      ]);
      if (mine === theirs) return { link: this.newLink(draft, account, mine), draft, text: read(), conflict: false };
      if (mine === null || read().trim() !== '') {
        return { link: this.newLink(draft, account, UNRESOLVED_HASH), draft, text: null, conflict: true };
      }
      const text = read();
      const outcome = await this.options.link.applyRemoteText(path, draft.fountainSource, text);
      if (!this.scope.isCurrent(generation)) throw new Abandoned();
      if (outcome === 'unsaved') return { refusal: APPLIED_UNSAVED };
      if (outcome === 'changed') return { refusal: KEPT_TYPING };
      if (outcome === 'gone') return { refusal: NOTHING_CHANGED };
      return {
        link: this.newLink(draft, account, theirs),
        draft,
        text: draft.fountainSource,
        conflict: false,
        pulled: true,
      };
    });
  }

  /** Opens the draft `id` as a new file of its own, linked to it. */
  async openDraft(id: string): Promise<OpenResult> {
    let result: OpenResult = { state: 'failed', message: NOTHING_OPENED, reference: null };
    const written: { path: string | null } = { path: null };
    try {
      const account = this.scope.account();
      const open = this.scope.host.openDraftFile;
      if (!account) return { state: 'failed', message: CONNECT_FIRST, reference: null };
      if (!open) return { state: 'failed', message: CANNOT_OPEN_DRAFTS, reference: null };
      const draft = await this.scope.client.getDraft(id);
      const hash = await this.scope.hash(draft.fountainSource);
      if (this.scope.account()?.userId !== account.userId) {
        return { state: 'failed', message: ACCOUNT_CHANGED, reference: null };
      }
      result = await openDraftAsFile({
        text: draft.fountainSource,
        suggestedName: safeScriptFileName(draft.title),
        open,
        saveAs: (name, text) => this.scope.client.saveDraftAs(name, text),
        link: (path) => this.scope.client.setLink(path, this.newLink(draft, account, hash)),
        linkFailure: (failure) => {
          this.noticeNotConnected(failure);
          return failureSentence(failure);
        },
        fileName: fileNameOf,
        written: (path) => {
          written.path = path;
        },
      });
    } catch (failure) {
      const error = toSyncError(failure);
      this.noticeNotConnected(error);
      result = { state: 'failed', message: syncErrorMessage(error), reference: referenceOf(error) };
    } finally {
      // The file just linked is the open one: read its link so that syncing starts at once.
      if (written.path !== null && this.scope.openFile(written.path)) this.options.restart();
    }
    return result;
  }

  /** Removes the open file's link; the draft and the file stay as they are. */
  async unlink(generation: number): Promise<void> {
    const path = this.scope.path();
    if (!this.scope.isCurrent(generation) || path === null || !this.scope.openFile() || !this.options.link.current) return;
    try {
      await this.scope.client.removeLink(path);
    } catch (failure) {
      this.options.status.showNotice('error', failureSentence(failure));
      return;
    }
    if (!this.scope.isCurrent(generation)) return;
    this.options.unlinked();
  }

  /** Saves the script, makes the link with `make`, stores it and starts syncing from it. */
  private async linkScript(generation: number, make: MakeLink): Promise<LinkResult> {
    const { scope } = this;
    const nothing: LinkResult = { ok: false, message: NOTHING_CHANGED };
    try {
      if (!scope.isCurrent(generation)) return nothing;
      const path = scope.path();
      if (path === null || !scope.openFile()) return { ok: false, message: SAVE_FIRST };
      const account = scope.account();
      if (!account) return { ok: false, message: CONNECT_FIRST };
      if (scope.hasUnsavedEdits()) {
        await scope.host.save();
        if (!scope.isCurrent(generation)) return nothing;
      }
      const document = scope.openFile(path);
      if (!document || document.unsaved) return { ok: false, message: SAVE_FIRST };
      const made = await make(path, account, document, generation);
      if ('refusal' in made) return { ok: false, message: made.refusal };
      const stored = await this.storeLink(path, made.link, made.created === true);
      if (stored !== null) {
        if (made.created) return { ok: false, message: draftMadeButUnlinked(made.draft, stored) };
        throw stored;
      }
      if (!scope.isCurrent(generation)) return nothing;
      this.startFrom(made);
      return { ok: true, conflict: made.conflict };
    } catch (failure) {
      if (failure instanceof Abandoned) return nothing;
      const error = toSyncError(failure);
      this.noticeNotConnected(error);
      return { ok: false, message: syncErrorMessage(error) };
    }
  }

  private startFrom(made: Exclude<Made, { refusal: string }>): void {
    const { link, schedule } = this.options;
    schedule.cancelPending();
    link.useNewLink({ link: made.link, inStepText: made.conflict ? null : made.text, pulled: made.pulled === true });
    if (made.conflict) link.showConflict(made.draft);
    else if (made.text !== null) link.showInStep(made.text);
  }

  /** Stores a link; a draft just made gets a second try, since failing here leaves it unlinked. */
  private async storeLink(path: string, link: FileLink, madeDraft: boolean): Promise<unknown | null> {
    const attempts = madeDraft ? NEW_LINK_ATTEMPTS : 1;
    let last: unknown = null;
    for (let attempt = 0; attempt < attempts; attempt += 1) {
      try {
        await this.scope.client.setLink(path, link);
        return null;
      } catch (failure) {
        last = failure ?? new Error('The link could not be saved.');
      }
    }
    return last;
  }

  private newLink(draft: Draft, account: SyncAccount, syncedHash: string): FileLink {
    return {
      draftId: draft.id,
      draftTitle: draft.title,
      userId: account.userId,
      baseUpdatedAt: draft.updatedAt,
      syncedHash,
      linkedAt: new Date(this.scope.now()).toISOString(),
    };
  }

  /** A refused key also asks the root to read the account again. */
  private noticeNotConnected(failure: unknown): void {
    if (toSyncError(failure).kind === 'notConnected') this.scope.onNotConnected();
  }
}
