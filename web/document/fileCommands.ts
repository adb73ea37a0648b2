// The page's file service: one call per native file command, and the questions about the writer's
// text. Failed commands reject with the native sentence; nothing is caught here.
import { invoke, invokeRaw, isDesktopShell } from '../shell/bridge';
import {
  askNative,
  discardConfirmation,
  overwriteConfirmation,
  recoverConfirmation,
} from './confirmations';
import type { RecoveryCopy } from './recoveryCopy';
import { inTurn } from './inTurn';
import { fitsOneRequest, isExportBytes, textArgument, uploadExport, type ExportContent, type UploadChannel } from './textUpload';
import { contentString, type TextContent } from '../screenplay/textSource';
import type {
  ExportKind,
  OpenedFile,
  RecentFile,
  Recovery,
  ReopenResult,
  SavedFile,
  SaveOptions,
  SaveResult,
} from './records';

export interface FileCommands {
  openWithDialog(): Promise<OpenedFile | null>;
  openRecent(path: string): Promise<OpenedFile>;
  save(path: string, contents: TextContent, options: SaveOptions): Promise<SaveResult>;
  saveAs(contents: TextContent, suggestedName: string): Promise<SavedFile | null>;
  recent(): Promise<RecentFile[]>;
  fileModified(path: string): Promise<number | null>;
  writeRecovery(recovery: RecoveryCopy): Promise<void>;
  readRecovery(): Promise<Recovery | null>;
  clearRecovery(): Promise<void>;
  reopenLast(): Promise<ReopenResult>;
  setLastScript(path: string | null): Promise<void>;
  /** Asks where to save an export and writes it; the saved file's name, or null when cancelled. */
  saveExport(content: ExportContent, kind: ExportKind, name: string): Promise<string | null>;
  confirmDiscard(message: string): Promise<boolean>;
  confirmOverwriteChanged(name: string): Promise<boolean>;
  confirmRecover(recovery: Recovery): Promise<boolean>;
}

/** Long texts go to the native side in pieces (see textUpload.ts). */
export const nativeUploads: UploadChannel = {
  begin: (purpose) => invoke<number>('text_upload_begin', { purpose }),
  append: async (id, bytes) => {
    await invokeRaw<null>('text_upload_append', bytes, { 'x-upload-id': String(id) });
  },
};

/**
 * The unsaved copy's commands, each sent once the one asked before it has answered: a long copy is
 * uploaded before its write is sent, and a clear asked meanwhile must not reach the file first.
 */
const recoveryTurn = inTurn();

export const desktopFileCommands: FileCommands = {
  openWithDialog: () => invoke<OpenedFile | null>('open_file_dialog'),
  openRecent: (path) => invoke<OpenedFile>('open_recent_file', { path }),
  save: async (path, contents, options) =>
    invoke<SaveResult>('save_file', {
      path,
      ...(await textArgument(contents, 'save', nativeUploads)),
      expectedModifiedMs: options.expectedModifiedMs,
      overwriteChanged: options.overwriteChanged,
    }),
  saveAs: async (contents, suggestedName) =>
    invoke<SavedFile | null>('save_file_as', {
      ...(await textArgument(contents, 'save', nativeUploads)),
      suggestedName,
    }),
  recent: () => invoke<RecentFile[]>('recent_files'),
  fileModified: (path) => invoke<number | null>('file_modified', { path }),
  writeRecovery: (recovery) =>
    recoveryTurn(async () => {
      await invoke('write_recovery', {
        ...(await textArgument(recovery.contents, 'recovery', nativeUploads)),
        path: recovery.path,
        name: recovery.name,
        baseModifiedMs: recovery.baseModifiedMs,
        savedAtMs: recovery.savedAtMs,
      });
    }),
  readRecovery: () => recoveryTurn(() => invoke<Recovery | null>('read_recovery')),
  clearRecovery: () =>
    recoveryTurn(async () => {
      await invoke('clear_recovery');
    }),
  reopenLast: () => invoke<ReopenResult>('reopen_last_script'),
  setLastScript: async (path) => {
    await invoke('set_last_script', { path });
  },
  saveExport: async (content, kind, name) => {
    const headers = { 'x-export-kind': kind, 'x-export-name': encodeURIComponent(name) };
    if (fitsOneRequest(content)) {
      const bytes = isExportBytes(content) ? content : new TextEncoder().encode(contentString(content));
      return invokeRaw<string | null>('save_export', bytes, headers);
    }
    // A long export goes in pieces; the command names the upload and the size it must have.
    const uploaded = await uploadExport(content, nativeUploads);
    return invokeRaw<string | null>('save_export', new Uint8Array(0), {
      ...headers,
      'x-upload-id': String(uploaded.uploadId),
      'x-export-bytes': String(uploaded.bytes),
    });
  },
  confirmDiscard: (message) => askNative(discardConfirmation(message)),
  confirmOverwriteChanged: (name) => askNative(overwriteConfirmation(name)),
  confirmRecover: (recovery) => askNative(recoverConfirmation(recovery)),
};

export const DESKTOP_ONLY_MESSAGE = 'Files need the desktop app (start it with ./scripts/run.sh).';

function desktopOnly(): Promise<never> {
  return Promise.reject(new Error(DESKTOP_ONLY_MESSAGE));
}

/** Outside the desktop program: no files, no copies, no last script; the page still runs. */
export const browserFileCommands: FileCommands = {
  openWithDialog: desktopOnly,
  openRecent: desktopOnly,
  save: desktopOnly,
  saveAs: desktopOnly,
  saveExport: desktopOnly,
  recent: async () => [],
  fileModified: async () => null,
  readRecovery: async () => null,
  reopenLast: async () => ({ kind: 'none' }),
  writeRecovery: async () => undefined,
  clearRecovery: async () => undefined,
  setLastScript: async () => undefined,
  confirmDiscard: async (message) => window.confirm(message),
  confirmOverwriteChanged: async () => false,
  confirmRecover: async () => false,
};

export function defaultFileCommands(): FileCommands {
  return isDesktopShell() ? desktopFileCommands : browserFileCommands;
}
