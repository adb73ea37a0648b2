// The page's one way to the native sync commands: the desktop form calls them, the browser form
// answers at once with the reason syncing needs the installed app.
import { invoke, isDesktopShell } from '../shell/bridge';
import type {
  CommandError,
  Draft,
  DraftSummary,
  FileLink,
  NewDraft,
  PairedFile,
  PushRequest,
  PushResult,
  SavedCopy,
  SessionState,
} from './records';
import type { SavedFile } from '../document/records';

export interface SyncClient {
  listDrafts(): Promise<DraftSummary[]>;
  getDraft(id: string): Promise<Draft>;
  createDraft(draft: NewDraft): Promise<Draft>;
  push(request: PushRequest): Promise<PushResult>;
  getLink(path: string): Promise<FileLink | null>;
  setLink(path: string, link: FileLink): Promise<void>;
  removeLink(path: string): Promise<void>;
  saveCopy(path: string, suggestedName: string, contents: string): Promise<SavedCopy>;
  saveCopyAs(path: string, suggestedName: string, contents: string): Promise<SavedCopy | null>;
  saveDraftAs(suggestedName: string, contents: string): Promise<SavedFile | null>;
  sessionCheckIn(id: string, wantsEdit: boolean, takeOver: boolean): Promise<SessionState | null>;
  sessionLeave(id: string): Promise<void>;
  pairedFiles(draftIds: string[]): Promise<Record<string, PairedFile[]>>;
  linkedPaths(paths: string[]): Promise<string[]>;
}

export const SYNC_COMMANDS = {
  listDrafts: 'sync_list_drafts',
  getDraft: 'sync_get_draft',
  createDraft: 'sync_create_draft',
  push: 'sync_push',
  getLink: 'sync_link_get',
  setLink: 'sync_link_set',
  removeLink: 'sync_link_remove',
  saveCopy: 'sync_save_copy',
  saveCopyAs: 'sync_save_copy_as',
  saveDraftAs: 'sync_save_draft_as',
  sessionCheckIn: 'sync_session_check_in',
  sessionLeave: 'sync_session_leave',
  pairedFiles: 'sync_paired_files',
  linkedPaths: 'sync_linked_paths',
} as const satisfies Record<keyof SyncClient, string>;

async function nothing(command: string, args: Record<string, unknown>): Promise<void> {
  await invoke<null>(command, args);
}

/** The most UTF-16 units of script the service takes; the native side refuses more as well. */
export const MAX_SYNC_SCRIPT_UNITS = 900_000;

/**
 * Refuses a script of `units` over the service's size as the native side words it. Callers check
 * before the text is read, hashed or sent: at 16 MiB each of those holds the window.
 */
export function refuseIfTooLarge(units: number): void {
  if (units > MAX_SYNC_SCRIPT_UNITS) {
    throw { kind: 'tooLarge', message: 'This script is too large to sync.', reference: null } satisfies CommandError;
  }
}

/** A script over the service's size is refused here, without first handing the whole text over. */
async function sentUnlessTooLarge<T>(fountainSource: string, send: () => Promise<T>): Promise<T> {
  refuseIfTooLarge(fountainSource.length);
  return send();
}

export const desktopSyncClient: SyncClient = {
  listDrafts: () => invoke(SYNC_COMMANDS.listDrafts),
  getDraft: (id) => invoke(SYNC_COMMANDS.getDraft, { id }),
  createDraft: (draft) => sentUnlessTooLarge(draft.fountainSource, () => invoke(SYNC_COMMANDS.createDraft, { draft })),
  push: (request) => sentUnlessTooLarge(request.fountainSource, () => invoke(SYNC_COMMANDS.push, { request })),
  getLink: (path) => invoke(SYNC_COMMANDS.getLink, { path }),
  setLink: (path, link) => nothing(SYNC_COMMANDS.setLink, { path, link }),
  removeLink: (path) => nothing(SYNC_COMMANDS.removeLink, { path }),
  saveCopy: (path, suggestedName, contents) => invoke(SYNC_COMMANDS.saveCopy, { path, suggestedName, contents }),
  saveCopyAs: (path, suggestedName, contents) => invoke(SYNC_COMMANDS.saveCopyAs, { path, suggestedName, contents }),
  saveDraftAs: (suggestedName, contents) => invoke(SYNC_COMMANDS.saveDraftAs, { suggestedName, contents }),
  sessionCheckIn: (id, wantsEdit, takeOver) => invoke(SYNC_COMMANDS.sessionCheckIn, { id, wantsEdit, takeOver }),
  sessionLeave: (id) => nothing(SYNC_COMMANDS.sessionLeave, { id }),
  pairedFiles: (draftIds) => invoke(SYNC_COMMANDS.pairedFiles, { draftIds }),
  linkedPaths: (paths) => invoke(SYNC_COMMANDS.linkedPaths, { paths }),
};

function needsApp(): Promise<never> {
  const error: CommandError = { kind: 'notConnected', message: 'Syncing needs the installed app.' };
  return Promise.reject(error);
}

function copiesNeedApp(): Promise<never> {
  const error: CommandError = { kind: 'storage', message: 'Copies need the installed app.' };
  return Promise.reject(error);
}

export const browserSyncClient: SyncClient = {
  listDrafts: needsApp,
  getDraft: needsApp,
  createDraft: needsApp,
  push: needsApp,
  getLink: async () => null,
  setLink: needsApp,
  removeLink: needsApp,
  saveCopy: copiesNeedApp,
  saveCopyAs: copiesNeedApp,
  saveDraftAs: needsApp,
  sessionCheckIn: needsApp,
  sessionLeave: async () => undefined,
  pairedFiles: async () => ({}),
  linkedPaths: async () => [],
};

export function defaultSyncClient(): SyncClient {
  return isDesktopShell() ? desktopSyncClient : browserSyncClient;
}
