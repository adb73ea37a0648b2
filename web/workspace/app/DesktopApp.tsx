// The page's root: makes each page service once, joins the document, account, sync and update
// controllers to the writing screen, and keeps the little state that belongs to none of them (the
// view mode, which dialogs are open, the in-memory profiles and location details, which recent
// files sync).
import { workspacePaneProps } from '../pane/workspacePaneProps';
import { useCallback, useMemo, useRef, useState } from 'react';
import type { ScriptTokens } from '../../screenplay/scriptDeriver';
import { LazyAccountDialog } from '../../account/lazyAccountDialog';
import { defaultAccountClient, type AccountClient } from '../../account/accountClient';
import { accountMenuLabel } from '../../account/accountText';
import { useAccount } from '../../account/useAccount';
import type { EditorHandle } from '../../editor/editorHandle';
import { defaultFileCommands, type FileCommands } from '../../document/fileCommands';
import type { OpenedFile } from '../../document/records';
import { scriptDisplayName } from '../../document/scriptDisplayName';
import { useDocumentController } from '../../document/useDocumentController';
import { useImportExport } from '../../document/useImportExport';
import { useImportPicker } from '../../document/useImportPicker';
import { useParsedScript } from '../../screenplay/usePreviewModel';
import { useJustPulled } from '../../shell/justPulled';
import { SHOW_LOG_FAILED, showLog } from '../../shell/logForwarding';
import { SERVICE_HOST, SERVICE_ORIGIN } from '../../shell/serviceOrigin';
import { useWindowGuard } from '../../shell/windowGuard';
import type { SyncCopies } from '../../sync/copies';
import {
  SERVICE_SITE_LABEL,
  syncHeaderStatus,
  TAKE_OVER_EDITING,
  TAKING_OVER,
  syncMenuItems,
  titlePageOf,
  type SyncActions,
  type SyncView,
} from '../../sync/screens/syncStatusText';
import { defaultSyncClient, type SyncClient } from '../../sync/syncClient';
import { LazyAboutDialog } from '../../update/lazyAboutDialog';
import { defaultUpdateClient, type UpdateClient } from '../../update/updateClient';
import { updateNotice } from '../../update/updateStatus';
import { useUpdater } from '../../update/useUpdater';
import { autosaveStatus } from '../header/autosave';
import { NoticeBar } from '../header/NoticeBar';
import { WriterHeader } from '../header/WriterHeader';
import { WriterWorkspace } from '../pane/WriterWorkspace';
import type { AppMenu, CastNote, ExportPdfOptions, FilesMenu, Notice, WriterMode, WriterPaneProps } from '../types';
import { useAutomationHandle } from './automationHandle';
import { saveLocationDetails, saveProfile, useKeptList } from './inMemoryStores';
import { useLinkedRecentPaths } from './useLinkedRecentPaths';
import { useOpenFromDialog } from './useOpenFromDialog';
import { LazySyncDialogs } from './lazySyncDialogs';
import { useSyncEngine } from './useSyncEngine';
import { useLatest } from '../../shell/useLatest';
import { serviceText } from '../../sync/serviceText';

export interface DesktopAppProps {
  fileCommands?: FileCommands;
  updateClient?: UpdateClient;
  accountClient?: AccountClient;
  syncClient?: SyncClient;
  syncCopies?: SyncCopies;
  /** The last script, answered before the first render: the editor starts with it. */
  openedAhead?: OpenedFile | null;
}

export const SYNCED_RECENT_SUFFIX = ' · Synced with Quorvallen';
export const SIGN_UP_HREF = `${SERVICE_ORIGIN}/signup?from=desktop`;
export const CAST_NOTE: CastNote = {
  lead: 'Character details and portraits are on',
  link: { label: SERVICE_HOST, href: `${SERVICE_ORIGIN}/home` },
};

function openLog(): void {
  showLog().catch((error: unknown) => console.error(SHOW_LOG_FAILED, error));
}

const TAKING_OVER_ACTION = { label: TAKING_OVER };

export function readOnlyReason(label: string): string {
  return `Being edited on ${serviceText(label)}. Take over to change this.`;
}

export function DesktopApp(props: DesktopAppProps) {
  // Each service is taken once: every controller made from one keeps talking to the same object.
  const [fileCommands] = useState(() => props.fileCommands ?? defaultFileCommands());
  const [updateClient] = useState(() => props.updateClient ?? defaultUpdateClient());
  const [accountClient] = useState(() => props.accountClient ?? defaultAccountClient());
  const [syncClient] = useState(() => props.syncClient ?? defaultSyncClient());
  const [givenCopies] = useState(() => props.syncCopies);

  const [mode, setMode] = useState<WriterMode>('write');
  const [accountOpen, setAccountOpen] = useState(false);
  const [stopOpen, setStopOpen] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const [profiles, onProfileSave] = useKeptList(saveProfile);
  const [details, onDetailsSave] = useKeptList(saveLocationDetails);

  const editorHandleRef = useRef<EditorHandle | null>(null);
  const previewBodyRef = useRef<HTMLDivElement | null>(null);
  const importInputRef = useRef<HTMLInputElement | null>(null);

  const account = useAccount(accountClient);
  const controller = useDocumentController(fileCommands, editorHandleRef, props.openedAhead);
  const { file, isDirty, saveState, recent, draftName, newFile, open, save, saveAs, openRecent } = controller;
  const title = scriptDisplayName(file ? file.name : draftName);
  const fileName = file ? file.name : title;
  const filePath = file?.path ?? null;
  const connected = account.status !== null;

  const engine = useSyncEngine(controller, account, syncClient, givenCopies);
  const { sync, launch } = engine;
  const snapshot = sync.snapshot;
  // A pulled text whose save failed stays marked until it is saved: the header says it waits here.
  const pulledUnsaved = snapshot.status.state === 'pending' && isDirty;
  const justPulled = useJustPulled(snapshot.pulledAt, sync.dismissPulled, pulledUnsaved);

  const textSource = controller.textSource;
  // Neither reads the script as one string at the click: an export reads it in steps, the link
  // dialog only its title page.
  const readContent = useCallback(() => textSource.snapshot().content, [textSource]);
  const readTitlePage = useCallback(() => titlePageOf(textSource.snapshot().content), [textSource]);
  // The preview's tokens, set below once it is made: exports take them rather than parse again.
  const parsedTokens = useRef<ScriptTokens | null>(null);
  const importExport = useImportExport({
    commands: fileCommands,
    importDocument: controller.importDocument,
    documentValue: readContent,
    title,
    parsedTokens: useCallback(() => parsedTokens.current, []),
  });
  const onImportClick = useImportPicker(importInputRef);

  const updater = useUpdater({ client: updateClient, beforeRestart: controller.saveForRestart });
  const { checkNow } = updater;
  const updatesSupported = updateClient.supported;

  useWindowGuard({
    title,
    isDirty,
    confirmClose: controller.confirmClose,
    onNew: newFile,
    onOpen: open,
    onSave: save,
    onSaveAs: saveAs,
  });

  // Follows the text itself: typing re-renders none of the page around the editor.
  const preview = useParsedScript({
    source: controller.textSource,
    immediate: mode !== 'write',
    loadRevision: controller.loadRevision,
  });
  parsedTokens.current = preview.previewTokens;

  useAutomationHandle(engine);
  const linkedPaths = useLinkedRecentPaths(recent, syncClient);

  // A change of document closes the Open-from dialog (see there) and always closes Stop-syncing.
  const closeStop = useCallback(() => setStopOpen(false), []);
  const openFrom = useOpenFromDialog(sync.openDraft, { path: filePath, loadRevision: controller.loadRevision }, closeStop);
  const showOpenFrom = openFrom.show;

  const latestSave = useLatest(save);
  const actions = useMemo<SyncActions>(
    () => ({
      openLink: sync.openLink,
      openConflict: sync.openConflict,
      openDetails: sync.openDetails,
      syncNow: () => void sync.syncNow(),
      unlink: () => void sync.unlink(),
      takeOver: () => void sync.takeOver(),
      openConnect: () => setAccountOpen(true),
      save: () => void latestSave.current(),
      openFrom: showOpenFrom,
      stopSyncing: () => setStopOpen(true),
    }),
    [sync.openLink, sync.openConflict, sync.openDetails, sync.syncNow, sync.unlink, sync.takeOver, showOpenFrom, latestSave],
  );

  const syncView: SyncView = { snapshot, connected, saved: file !== null, justPulled, unsaved: isDirty };
  const syncItems = syncMenuItems(syncView, actions);
  const syncItemsKey = syncItems.map((item) => `${item.id}:${item.disabledReason ?? ''}`).join('|');
  const latestSyncItems = useLatest(syncItems);
  const castNoteShown = snapshot.link !== null && !snapshot.foreign && !snapshot.missing;
  const hold = sync.dialog !== null || accountOpen || stopOpen || openFrom.open || aboutOpen;

  const { exportFountain: fountainExport, exportPdf: pdfExport, exportFdx: fdxExport } = importExport;
  const exportFountain = useCallback(() => void fountainExport(), [fountainExport]);
  const exportPdf = useCallback((options?: ExportPdfOptions) => void pdfExport(options), [pdfExport]);
  const exportFdx = useCallback(() => void fdxExport(), [fdxExport]);

  const files = useMemo<FilesMenu>(
    () => ({
      onNew: () => void newFile(),
      onOpen: () => void open(),
      onSave: () => void save(),
      onSaveAs: () => void saveAs(),
      recent: recent.map((entry) => ({
        path: entry.path,
        label: linkedPaths.has(entry.path) ? `${entry.name}${SYNCED_RECENT_SUFFIX}` : entry.name,
      })),
      onOpenRecent: (path: string) => void openRecent(path),
    }),
    [newFile, open, save, saveAs, openRecent, recent, linkedPaths],
  );

  const accountStatus = account.status;
  const accountUnknown = account.unknown;
  const app = useMemo<AppMenu>(
    () => ({
      onAbout: () => setAboutOpen(true),
      ...(updatesSupported ? { onCheckForUpdates: checkNow } : {}),
      onShowLog: openLog,
      account: { label: accountMenuLabel(accountStatus, accountUnknown), onOpen: () => setAccountOpen(true) },
      sync: latestSyncItems.current,
      ...(castNoteShown ? { castNote: CAST_NOTE } : {}),
    }),
    // The sync entries' key stands for the entries: their actions never change.
    [updatesSupported, checkNow, accountStatus, accountUnknown, castNoteShown, syncItemsKey],
  );

  const characterProfiles = useMemo(() => ({ profiles, onSave: onProfileSave }), [profiles, onProfileSave]);
  const locationDetails = useMemo(
    () => ({ details, onSave: onDetailsSave, canEditProductionNotes: true, signUpHref: SIGN_UP_HREF }),
    [details, onDetailsSave],
  );

  // Each value the pane takes is kept while it means the same: the workspace is drawn again only on a change.
  const elsewhereLabel = sync.editingElsewhere?.label ?? null;
  const takingOver = snapshot.takingOver;
  const readOnly = useMemo(
    () =>
      elsewhereLabel === null
        ? undefined
        : {
            reason: readOnlyReason(elsewhereLabel),
            action: takingOver ? TAKING_OVER_ACTION : { label: TAKE_OVER_EDITING, run: actions.takeOver },
          },
    [elsewhereLabel, takingOver, actions.takeOver],
  );
  const versionsCta = useMemo(() => (connected ? { button: false, reason: SERVICE_SITE_LABEL } : { button: false }), [connected]);
  // The pane fills the window below the header and the notices.
  const writerPaneProps: WriterPaneProps = workspacePaneProps({
    view: { mode, onModeChange: setMode },
    document: {
      onDocumentChange: controller.handleDocumentChange,
      ...(readOnly ? { readOnly } : {}),
    },
    script: preview,
    refs: { editorHandleRef, previewBodyRef },
    notes: { characterProfiles, locationDetails },
    transfers: { onImportClick, onDownloadFountain: exportFountain, onExportPdf: exportPdf, onExportFdx: exportFdx },
    menus: {
      versionsCta,
      files,
      app,
    },
  });

  const openAccount = useCallback(() => setAccountOpen(true), []);
  const startNew = useCallback(() => void newFile(), [newFile]);

  const documentNotice: Notice | null = controller.lastError
    ? { kind: 'error', message: controller.lastError.message }
    : null;
  const syncNotice = sync.dialog === null ? snapshot.notice : null;

  return (
    <div className="flex h-full flex-col">
      <WriterHeader
        title={title}
        stageLabel={file ? 'On this computer' : 'New script'}
        editDisabledReason={connected ? SERVICE_SITE_LABEL : undefined}
        autosave={autosaveStatus(file, isDirty, saveState)}
        versions={syncHeaderStatus(syncView, actions)}
      />
      <NoticeBar notice={updateNotice(updater.status, updater)} onDismiss={updater.dismiss} />
      <NoticeBar notice={importExport.notice} onDismiss={importExport.dismissNotice} />
      <NoticeBar key={controller.lastError?.id ?? 0} notice={documentNotice} onDismiss={controller.dismissError} />
      <NoticeBar key={`sync-${syncNotice?.id ?? 0}`} notice={syncNotice} onDismiss={sync.dismissNotice} />
      <LazySyncDialogs
        sync={sync}
        launch={launch}
        openFrom={openFrom}
        openFile={controller.openPath}
        pairedFiles={syncClient.pairedFiles}
        fileName={fileName}
        title={title}
        fileModifiedMs={file?.modifiedMs ?? null}
        readTitlePage={readTitlePage}
        connected={connected}
        hold={hold}
        stopOpen={stopOpen}
        setStopOpen={setStopOpen}
        openAccount={openAccount}
        startNew={startNew}
        checkForUpdates={updatesSupported ? checkNow : undefined}
      />
      <LazyAccountDialog open={accountOpen} onClose={() => setAccountOpen(false)} account={account} />
      <LazyAboutDialog
        open={aboutOpen}
        onClose={() => setAboutOpen(false)}
        client={updateClient}
        autoCheck={updater.autoCheck}
        onAutoCheckChange={updater.setAutoCheck}
        onCheckNow={checkNow}
      />
      <div className="min-h-0 flex-1 overflow-hidden">
        <WriterWorkspace
          writerPaneProps={writerPaneProps}
          importInputRef={importInputRef}
          onImportInputChange={importExport.onImportInputChange}
        />
      </div>
    </div>
  );
}
