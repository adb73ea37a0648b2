// The page's root: makes each page service once, joins the document controller, the preview model
// and the window guard to the writing screen, and keeps the little state that belongs to none of
// them (the view mode, the in-memory profiles and location details, which recent files sync).
import { useCallback, useMemo, useRef, useState } from 'react';
import type { EditorHandle } from '../../editor/editorHandle';
import { defaultFileCommands, type FileCommands } from '../../document/fileCommands';
import { scriptDisplayName } from '../../document/scriptDisplayName';
import { useDocumentController } from '../../document/useDocumentController';
import { useImportExport } from '../../document/useImportExport';
import { useImportPicker } from '../../document/useImportPicker';
import { usePreviewModel } from '../../screenplay/usePreviewModel';
import { SHOW_LOG_FAILED, showLog } from '../../shell/logForwarding';
import { useWindowGuard } from '../../shell/windowGuard';
import { autosaveStatus } from '../header/autosave';
import { NoticeBar } from '../header/NoticeBar';
import { WriterHeader } from '../header/WriterHeader';
import { workspacePaneProps } from '../pane/workspacePaneProps';
import { WriterWorkspace } from '../pane/WriterWorkspace';
import type { AppMenu, ExportPdfOptions, FilesMenu, Notice, WriterMode, WriterPaneProps } from '../types';
import { saveLocationDetails, saveProfile, useKeptList } from './inMemoryStores';
import { useLinkedRecentPaths } from './useLinkedRecentPaths';
import { useSyncEngine } from './useSyncEngine';
import { useAutomationHandle } from './automationHandle';
import type { AccountClient } from '../../account/accountClient';
import type { SyncCopies } from '../../sync/copies';
import type { SyncClient } from '../../sync/syncClient';
import { SERVICE_ORIGIN } from '../../shell/serviceOrigin';
import { AboutDialog } from '../../update/AboutDialog';
import { defaultUpdateClient, type UpdateClient } from '../../update/updateClient';
import { updateNotice } from '../../update/updateStatus';
import { useUpdater } from '../../update/useUpdater';

export interface DesktopAppProps {
  fileCommands?: FileCommands;
  updateClient?: UpdateClient;
  accountClient?: AccountClient;
  syncClient?: SyncClient;
  syncCopies?: SyncCopies;
}

export const SYNCED_RECENT_SUFFIX = ' · Synced with Quorvallen';
export const SIGN_UP_HREF = `${SERVICE_ORIGIN}/signup?from=desktop`;

const NO_APP_NOTICE: Notice | null = null;

function openLog(): void {
  showLog().catch((error: unknown) => console.error(SHOW_LOG_FAILED, error));
}

export function DesktopApp(props: DesktopAppProps) {
  // Each service is taken once: every controller made from one keeps talking to the same object.
  const [fileCommands] = useState(() => props.fileCommands ?? defaultFileCommands());
  const [updateClient] = useState(() => props.updateClient ?? defaultUpdateClient());
  const [aboutOpen, setAboutOpen] = useState(false);
  const closeAbout = useCallback(() => setAboutOpen(false), []);

  const [mode, setMode] = useState<WriterMode>('write');
  const [profiles, onProfileSave] = useKeptList(saveProfile);
  const [details, onDetailsSave] = useKeptList(saveLocationDetails);

  const editorHandleRef = useRef<EditorHandle | null>(null);
  const previewBodyRef = useRef<HTMLDivElement | null>(null);
  const importInputRef = useRef<HTMLInputElement | null>(null);

  const controller = useDocumentController(fileCommands, editorHandleRef);
  const { file, isDirty, saveState, recent, draftName, newFile, open, save, saveAs, openRecent } = controller;
  const title = scriptDisplayName(file ? file.name : draftName);

  const importExport = useImportExport({
    commands: fileCommands,
    importDocument: controller.importDocument,
    documentValue: controller.documentValue,
    title,
  });
  const onImportClick = useImportPicker(importInputRef);

  const updater = useUpdater({ client: updateClient, beforeRestart: controller.saveForRestart });
  const { checkNow } = updater;

  useWindowGuard({
    title,
    isDirty,
    confirmClose: controller.confirmClose,
    onNew: newFile,
    onOpen: open,
    onSave: save,
    onSaveAs: saveAs,
  });

  const preview = usePreviewModel({
    documentValue: controller.documentValue,
    cursorPosition: controller.cursorPosition,
    immediate: mode !== 'write',
    loadRevision: controller.loadRevision,
  });

  const engine = useSyncEngine(controller, props);
  useAutomationHandle(engine);
  const linkedPaths = useLinkedRecentPaths(recent, engine.syncClient);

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

  // Entries the menu is not given stay out of it, so the account and sync items show only with their screens.
  const updatesSupported = updateClient.supported;
  const app = useMemo<AppMenu>(
    () => ({
      onAbout: () => setAboutOpen(true),
      ...(updatesSupported ? { onCheckForUpdates: checkNow } : {}),
      onShowLog: openLog,
      sync: [],
    }),
    [updatesSupported, checkNow],
  );

  const characterProfiles = useMemo(() => ({ profiles, onSave: onProfileSave }), [profiles, onProfileSave]);
  const locationDetails = useMemo(
    () => ({ details, onSave: onDetailsSave, canEditProductionNotes: true, signUpHref: SIGN_UP_HREF }),
    [details, onDetailsSave],
  );

  const writerPaneProps: WriterPaneProps = workspacePaneProps({
    view: { mode, onModeChange: setMode },
    document: { documentValue: controller.documentValue, onDocumentChange: controller.handleDocumentChange },
    script: preview,
    refs: { editorHandleRef, previewBodyRef },
    notes: { characterProfiles, locationDetails },
    transfers: { onImportClick, onDownloadFountain: exportFountain, onExportPdf: exportPdf, onExportFdx: exportFdx },
    menus: { versionsCta: { button: false }, files, app },
  });

  const documentNotice: Notice | null = controller.lastError
    ? { kind: 'error', message: controller.lastError.message }
    : NO_APP_NOTICE;

  return (
    <div className="flex h-full flex-col">
      <WriterHeader
        title={title}
        stageLabel={file ? 'On this computer' : 'New script'}
        autosave={autosaveStatus(file, isDirty, saveState)}
      />
      <NoticeBar notice={updateNotice(updater.status, updater)} onDismiss={updater.dismiss} />
      <NoticeBar notice={importExport.notice} onDismiss={importExport.dismissNotice} />
      <NoticeBar key={controller.lastError?.id ?? 0} notice={documentNotice} onDismiss={controller.dismissError} />
      <AboutDialog
        open={aboutOpen}
        onClose={closeAbout}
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
