// The one owner of the open script: its text, its file, its save state, and every file operation
// on it. Operations run one after another on one queue; typing never waits for them. State changes
// take effect at once, so a queued operation always sees text typed a moment ago.
import { AutosaveSchedule } from './autosaveSchedule';
import { checkDiskChange } from './diskWatch';
import type { EditorHandle } from '../editor/editorHandle';
import type { FileCommands } from './fileCommands';
import { describeFileError } from './fileErrors';
import type { DocumentHost, DocumentLoader } from './host';
import { LastScriptNote } from './lastScriptNote';
import { runLaunch } from './launch';
import { OperationQueue } from './operationQueue';
import type { Recovery } from './records';
import { RecoveryCopyKeeper } from './recoveryCopy';
import { applyRemoteText, openDraftFile, openPath } from './remoteText';
import { saveDocument } from './saveRoad';
import { TextStore, type LiveFigures, type TextSource } from '../screenplay/textSource';
import type {
  DocumentOperations,
  DocumentState,
  FileRecord,
  ImportConversion,
  OpenDraftOutcome,
  OpenPathOutcome,
  RemoteTextOutcome,
  SaveDraftOperation,
  SaveMode,
  SyncDocument,
} from './types';

export const DISCARD_QUESTION = 'This script has unsaved changes. Discard them and continue?';

export interface EditorSource {
  readonly current: EditorHandle | null | undefined;
}

const INITIAL_STATE: DocumentState = {
  documentValue: '',
  cursorPosition: 0,
  savedText: '',
  file: null,
  isDirty: false,
  saveState: { kind: 'idle' },
  lastError: null,
  recent: [],
  draftName: null,
  loadRevision: 0,
  launch: null,
  launched: false,
  autosaveSuspended: false,
};

const REPLACE_OPTIONS = { allowWhileReadOnly: true } as const;

/** The state without the text and the cursor: what the screens around the editor show. */
export type DocumentFileState = Omit<DocumentState, 'documentValue' | 'cursorPosition'>;

function fileStateOf(state: DocumentState): DocumentFileState {
  const { documentValue: _text, cursorPosition: _cursor, ...rest } = state;
  return rest;
}

function sameFileState(state: DocumentState, kept: DocumentFileState): boolean {
  for (const key of Object.keys(kept) as (keyof DocumentFileState)[]) {
    if (!Object.is(state[key], kept[key])) return false;
  }
  return true;
}

export class DocumentCore implements DocumentOperations, DocumentHost {
  private state: DocumentState = INITIAL_STATE;
  private fileState: DocumentFileState = fileStateOf(INITIAL_STATE);
  private readonly listeners = new Set<() => void>();
  private readonly text = new TextStore(INITIAL_STATE.documentValue);
  /** The editor's figures for the change being taken, if it came from the editor. */
  private incomingFigures: LiveFigures | null = null;
  private readonly queue: OperationQueue;
  private readonly recovery: RecoveryCopyKeeper;
  private batchDepth = 0;
  private errorCount = 0;
  private finishedOperations = 0;
  private recentRequest = 0;
  private attached = false;
  private started = false;

  private readonly autosave: AutosaveSchedule;
  private readonly lastScript: LastScriptNote;

  constructor(
    private readonly commandSource: () => FileCommands,
    private readonly editor: EditorSource,
  ) {
    this.queue = new OperationQueue({
      onFailure: (failure) => this.fail(failure),
      onFinished: () => {
        this.finishedOperations += 1;
        this.settle();
      },
    });
    this.recovery = new RecoveryCopyKeeper({
      clearRecovery: () => this.commands.clearRecovery(),
      writeRecovery: (copy) => this.commands.writeRecovery(copy),
      currentCopy: (savedAtMs) => this.recoveryCopy(savedAtMs),
    });
    this.autosave = new AutosaveSchedule({
      inputs: () => {
        const { documentValue, file, isDirty, launched, autosaveSuspended } = this.state;
        const finishedOperations = this.finishedOperations;
        return { text: documentValue, file, isDirty, launched, suspended: autosaveSuspended, finishedOperations };
      },
      enqueue: (operation) => this.enqueue(operation),
      autosave: () => this.runSave('autosave'),
    });
    this.lastScript = new LastScriptNote((path) => this.commands.setLastScript(path));
  }

  get commands(): FileCommands {
    return this.commandSource();
  }

  // ----- store -----

  current(): DocumentState {
    return this.state;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): DocumentState => this.state;

  /** The same object while only the text or the cursor change, so typing re-renders none of its readers. */
  getFileSnapshot = (): DocumentFileState => {
    if (!sameFileState(this.state, this.fileState)) this.fileState = fileStateOf(this.state);
    return this.fileState;
  };

  /** The text and the cursor, for the few readers that follow every keystroke. */
  get textSource(): TextSource {
    return this.text;
  }

  update(patch: Partial<DocumentState>): void {
    const previous = this.state;
    const next = { ...previous, ...patch };
    next.isDirty = next.documentValue !== next.savedText;
    this.state = next;
    if (next.documentValue !== previous.documentValue || next.cursorPosition !== previous.cursorPosition) {
      this.text.set(next.documentValue, next.cursorPosition, this.incomingFigures);
    }
    if (this.batchDepth === 0) this.settle();
  }

  batch(change: () => void): void {
    this.batchDepth += 1;
    try {
      change();
    } finally {
      this.batchDepth -= 1;
    }
    if (this.batchDepth === 0) this.settle();
  }

  /** Starts the timers and, the first time, the launch. */
  attach(): void {
    this.attached = true;
    if (!this.started) {
      this.started = true;
      void this.refreshRecent();
      void this.queue.enqueue(async () => {
        try {
          await runLaunch(this);
        } finally {
          this.update({ launched: true });
        }
      });
    }
    this.settle();
  }

  /** Stops every timer; queued operations still finish. */
  detach(): void {
    this.attached = false;
    this.autosave.stop();
    this.recovery.stop();
  }

  private settle(): void {
    if (this.attached) {
      this.autosave.evaluate();
      this.keepRecoveryCopy();
    }
    const { file, loadRevision, launched } = this.state;
    this.lastScript.evaluate({ path: file?.path ?? null, loadRevision, launched });
    for (const listener of [...this.listeners]) listener();
    this.text.notify();
  }

  // ----- typing and errors -----

  handleDocumentChange = (text: string, cursor?: number, figures?: LiveFigures): void => {
    this.incomingFigures = figures ?? null;
    try {
      this.update(typeof cursor === 'number' ? { documentValue: text, cursorPosition: cursor } : { documentValue: text });
    } finally {
      this.incomingFigures = null;
    }
  };

  dismissError = (): void => {
    this.update({ lastError: null });
  };

  fail(failure: unknown): void {
    this.errorCount += 1;
    this.update({ lastError: { id: this.errorCount, message: describeFileError(failure) } });
  }

  // ----- shared routines -----

  async refreshRecent(): Promise<void> {
    const request = ++this.recentRequest;
    let recent: DocumentState['recent'];
    try {
      recent = await this.commands.recent();
    } catch {
      recent = [];
    }
    // An older answer arriving late must not replace a newer one.
    if (request === this.recentRequest) this.update({ recent });
  }

  loadDocument(text: string, file: FileRecord | null): void {
    this.batch(() => {
      this.update({ autosaveSuspended: false, draftName: null });
      this.editor.current?.replaceDocument(text, 0, REPLACE_OPTIONS);
      this.update({
        documentValue: text,
        savedText: text,
        cursorPosition: 0,
        file,
        saveState: { kind: 'idle' },
        lastError: null,
        loadRevision: this.state.loadRevision + 1,
      });
    });
  }

  showText(text: string, cursor: number): void {
    this.batch(() => {
      this.editor.current?.replaceDocument(text, cursor, REPLACE_OPTIONS);
      this.update({ documentValue: text, cursorPosition: cursor });
    });
  }

  editorCursor(): number {
    return this.editor.current?.getCursor() ?? this.state.cursorPosition;
  }

  async confirmDiscardIfDirty(): Promise<boolean> {
    if (!this.state.isDirty) return true;
    return this.commands.confirmDiscard(DISCARD_QUESTION);
  }

  noteRecovered(): void {
    this.recovery.noteRecovered();
  }

  private enqueue(operation: () => Promise<void>): Promise<void> {
    return this.queue.enqueue(operation);
  }

  // ----- new, open, import -----

  async replaceDocumentWith(loader: DocumentLoader): Promise<void> {
    const before = this.state.documentValue;
    if (!(await this.confirmDiscardIfDirty())) return;
    const loaded = await loader();
    if (!loaded) return;
    // The writer may have typed while a dialog was open.
    if (this.state.documentValue !== before && !(await this.confirmDiscardIfDirty())) return;
    if (loaded === 'new') {
      this.loadDocument('', null);
      return;
    }
    this.loadDocument(loaded.contents, { path: loaded.path, name: loaded.name, modifiedMs: loaded.modifiedMs });
    await this.refreshRecent();
  }

  newFile = (): Promise<void> => this.enqueue(() => this.replaceDocumentWith(async () => 'new'));

  open = (): Promise<void> => this.enqueue(() => this.replaceDocumentWith(() => this.commands.openWithDialog()));

  openRecent = (path: string): Promise<void> =>
    this.enqueue(() => this.replaceDocumentWith(() => this.commands.openRecent(path)));

  importDocument = (conversion: ImportConversion): Promise<void> =>
    this.enqueue(async () => {
      const before = this.state.documentValue;
      if (!(await this.confirmDiscardIfDirty())) return;
      const converted = await conversion();
      if (!converted) return;
      if (this.state.documentValue !== before && !(await this.confirmDiscardIfDirty())) return;
      this.batch(() => {
        this.loadDocument('', null);
        this.update({ draftName: converted.title !== '' ? converted.title : null });
        this.showText(converted.content, 0);
      });
    });

  // ----- saving -----

  async runSave(mode: SaveMode): Promise<void> {
    try {
      // The save takes the text as it is now.
      this.autosave.saveStarted();
      await saveDocument(this, mode);
    } catch (failure) {
      this.update({ saveState: { kind: 'error', message: describeFileError(failure) } });
    }
  }

  save = (): Promise<void> => this.enqueue(() => this.runSave('save'));

  saveAs = (): Promise<void> => this.enqueue(() => this.runSave('saveAs'));

  saveQuietly = (): Promise<void> => this.enqueue(() => this.runSave('autosave'));

  saveForRestart = async (): Promise<boolean> => {
    await this.enqueue(() => this.runSave('save'));
    return !this.state.isDirty;
  };

  // ----- the file on disk, closing -----

  /** When the window gains focus: another program may have changed the file meanwhile. */
  checkDiskChange = (): Promise<void> => this.enqueue(() => checkDiskChange(this));

  confirmClose = async (): Promise<boolean> => {
    await this.queue.whenIdle();
    // While the writer decides whether to let the text go, autosave must not write it to the file.
    this.autosave.hold();
    let letGo = false;
    try {
      letGo = await this.confirmDiscardIfDirty();
    } finally {
      // The text stays (or the question failed): autosave goes on as before. Otherwise no autosave
      // or copy may bring the text back while the window closes.
      this.autosave.release(!letGo);
    }
    if (!letGo) return false;
    this.recovery.stop();
    await this.commands.clearRecovery().catch(() => undefined);
    return true;
  };

  // ----- the recovery copy -----

  private keepRecoveryCopy(): void {
    const { launched, documentValue, isDirty, file, saveState, autosaveSuspended } = this.state;
    this.recovery.evaluate({
      launched,
      text: documentValue,
      isDirty,
      healthyFile: file !== null && saveState.kind !== 'error',
      autosaveSuspended,
    });
  }

  private recoveryCopy(savedAtMs: number): Recovery {
    const { documentValue, file } = this.state;
    return {
      contents: documentValue,
      path: file?.path ?? null,
      name: file?.name ?? null,
      baseModifiedMs: file?.modifiedMs ?? null,
      savedAtMs,
    };
  }

  // ----- draft sync -----

  syncDocument = (): SyncDocument => ({
    path: this.state.file?.path ?? null,
    text: this.state.documentValue,
    savedText: this.state.savedText,
  });

  applyRemoteText = async (path: string, text: string, expected: string): Promise<RemoteTextOutcome> => {
    let outcome: RemoteTextOutcome = 'gone';
    await this.enqueue(async () => {
      outcome = await applyRemoteText(this, path, text, expected);
    });
    return outcome;
  };

  openDraftFile = async (text: string, saveDraft: SaveDraftOperation): Promise<OpenDraftOutcome> => {
    let outcome: OpenDraftOutcome = { state: 'cancelled' };
    await this.enqueue(async () => {
      outcome = await openDraftFile(this, text, saveDraft);
    });
    return outcome;
  };

  openPath = async (path: string): Promise<OpenPathOutcome> => {
    let outcome: OpenPathOutcome = { state: 'cancelled' };
    await this.enqueue(async () => {
      outcome = await openPath(this, path);
    });
    return outcome;
  };
}
