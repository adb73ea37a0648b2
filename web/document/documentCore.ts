// The open script: its file, its save state, and every file operation on it. The text itself is
// the editor's: each change arrives as the editor's own immutable text, which is followed, never
// copied, and turned into one string only when a save, a recovery copy or sync reads it.
// Operations run one after another on one queue; typing never waits for them. State changes take
// effect at once, so a queued operation always sees text typed a moment ago.
import { AutosaveSchedule } from './autosaveSchedule';
import { checkDiskChange } from './diskWatch';
import type { EditorHandle } from '../editor/editorHandle';
import { buildEditorText } from '../editor/editorText';
import type { FileCommands } from './fileCommands';
import { describeFileError } from './fileErrors';
import type { DocumentHost, DocumentLoader } from './host';
import { LastScriptNote } from './lastScriptNote';
import { loadOpenedAhead, runLaunch } from './launch';
import { OperationQueue } from './operationQueue';
import type { OpenedFile } from './records';
import { RecoveryCopyKeeper, type RecoveryCopy } from './recoveryCopy';
import { applyRemoteText, openDraftFile, openPath } from './remoteText';
import { saveDocument } from './saveRoad';
import { contentReader, contentString, givenString, sameContent, TextStore, type LiveFigures, type TextContent, type TextSource } from '../screenplay/textSource';
import type {
  DocumentOperations,
  DocumentPatch,
  DocumentReading,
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

export class DocumentCore implements DocumentOperations, DocumentHost {
  private state: DocumentState = INITIAL_STATE;
  private readonly listeners = new Set<() => void>();
  /** The text and the cursor; the text is the editor's own whenever an editor is there. */
  private readonly text = new TextStore('');
  /** The text as last loaded or saved. */
  private saved: TextContent = '';
  /** The text a save is writing: until it answers, the file may already hold it instead. */
  private writing: TextContent | null = null;
  /**
   * The text versions of `saved` and `writing`, or null where that text is not one the writer had
   * (an import's empty saved text): a save that lands with a version at least as new as the
   * recovery copy's holds every key the copy holds.
   */
  private savedVersion: number | null = 0;
  private writingVersion: number | null = null;
  private readonly queue: OperationQueue;
  private readonly recovery: RecoveryCopyKeeper;
  private batchDepth = 0;
  private errorCount = 0;
  private finishedOperations = 0;
  private recentRequest = 0;
  /**
   * The version of the text the writer let go of at a close or quit. Until the text changes (the
   * window stayed after all), nothing writes it: the window takes a while to go on a busy machine.
   */
  private letGoVersion: number | null = null;
  private attached = false;
  private started = false;

  private readonly autosave: AutosaveSchedule;
  private readonly lastScript: LastScriptNote;

  constructor(
    private readonly commandSource: () => FileCommands,
    private readonly editor: EditorSource,
    /** The last script answered before the first render: in place from the start, the launch only notes it. */
    private readonly openedAhead: OpenedFile | null = null,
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
        const { file, isDirty, launched, autosaveSuspended } = this.state;
        const finishedOperations = this.finishedOperations;
        const textVersion = this.text.snapshot().version;
        return { textVersion, file, isDirty, launched, suspended: autosaveSuspended || this.lettingGo(), finishedOperations };
      },
      enqueue: (operation) => this.enqueue(operation),
      autosave: () => this.runSave('autosave'),
      waitingChanged: () => {
        if (this.attached) this.keepRecoveryCopy();
      },
    });
    this.lastScript = new LastScriptNote((path) => this.commands.setLastScript(path));
    if (openedAhead) loadOpenedAhead(this, openedAhead);
  }

  get commands(): FileCommands {
    return this.commandSource();
  }

  // ----- store -----

  /** The state now, with the text and the cursor as they are at this call, read when asked. */
  current(): DocumentReading {
    const { content, cursor } = this.text.snapshot();
    const saved = this.saved;
    return {
      ...this.state,
      get documentValue() {
        return contentString(content);
      },
      cursorPosition: cursor,
      get savedText() {
        return contentString(saved);
      },
    };
  }

  /** The text as it is now, to compare with `sameContent` or read once with `contentString`. */
  content(): TextContent {
    return this.text.snapshot().content;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The same object while only the text or the cursor change, so typing re-renders none of its readers. */
  getSnapshot = (): DocumentState => this.state;

  /** The text and the cursor, for the few readers that follow every keystroke. */
  get textSource(): TextSource {
    return this.text;
  }

  update(patch: DocumentPatch): void {
    const { savedText, writing, ...fields } = patch;
    if (savedText !== undefined) {
      this.savedVersion = this.versionOf(savedText);
      this.saved = savedText;
    }
    if (writing !== undefined) {
      this.writingVersion = writing === null ? null : this.versionOf(writing);
      this.writing = writing;
    }
    this.state = { ...this.state, ...fields, isDirty: this.dirtyNow() };
    if (this.batchDepth === 0) this.settle();
  }

  /** Which text version `content` is: the text now, or the one a save is writing; null when neither. */
  private versionOf(content: TextContent): number | null {
    const now = this.text.snapshot();
    if (content === now.content) return now.version;
    if (this.writing !== null && content === this.writing) return this.writingVersion;
    return null;
  }

  /**
   * Unsaved while the text differs from the saved one, or from one a save is writing: a text taken
   * back to the saved one during that save is not what the file will hold once the save lands.
   */
  private dirtyNow(): boolean {
    const { content } = this.text.snapshot();
    return !sameContent(content, this.saved) || (this.writing !== null && !sameContent(content, this.writing));
  }

  /** Takes a new text or cursor; the state changes only when the dirty mark does. */
  private takeText(content: TextContent, cursor: number, figures: LiveFigures | null): void {
    if (!this.text.set(content, cursor, figures)) return;
    // The saved string's own editor text stands for it from now on: two editor texts compare by
    // the parts an edit changed, a string and an editor text only by reading the whole script.
    if (typeof this.saved === 'string' && typeof content !== 'string' && givenString(content) === this.saved) this.saved = content;
    const isDirty = this.dirtyNow();
    if (isDirty !== this.state.isDirty) this.state = { ...this.state, isDirty };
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
          await runLaunch(this, this.openedAhead);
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

  handleDocumentChange = (text: TextContent, cursor?: number, figures?: LiveFigures | null): void => {
    this.takeText(text, cursor ?? this.text.snapshot().cursor, figures ?? null);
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
    this.takeDocument(text, file, null);
  }

  /** Shows `text` as the open script, saved as it is unless `savedText` says otherwise (an import: ''). */
  private takeDocument(text: TextContent, file: FileRecord | null, draftName: string | null, savedText?: TextContent): void {
    this.batch(() => {
      this.update({ autosaveSuspended: false, draftName });
      this.showText(text, 0);
      this.update({
        savedText: savedText ?? this.content(),
        file,
        saveState: { kind: 'idle' },
        lastError: null,
        loadRevision: this.state.loadRevision + 1,
      });
    });
  }

  showText(text: TextContent, cursor: number): void {
    this.batch(() => {
      // The editor reports the new text as its own; without one the text is kept as given.
      const version = this.text.snapshot().version;
      this.editor.current?.replaceDocument(text, cursor, REPLACE_OPTIONS);
      if (this.text.snapshot().version === version) this.takeText(text, cursor, null);
    });
  }

  editorCursor(): number {
    return this.editor.current?.getCursor() ?? this.text.snapshot().cursor;
  }

  async confirmDiscardIfDirty(): Promise<boolean> {
    if (!this.state.isDirty) return true;
    return this.commands.confirmDiscard(DISCARD_QUESTION);
  }

  noteRecovered(): void {
    this.recovery.noteRecovered(this.text.snapshot().version);
  }

  private enqueue(operation: () => Promise<void>): Promise<void> {
    return this.queue.enqueue(operation);
  }

  // ----- new, open, import -----

  async replaceDocumentWith(loader: DocumentLoader): Promise<void> {
    const before = this.content();
    if (!(await this.confirmDiscardIfDirty())) return;
    const loaded = await loader();
    if (!loaded) return;
    if (loaded !== 'new') await buildEditorText(loaded.contents);
    // The writer may have typed while a dialog was open.
    if (!sameContent(this.content(), before) && !(await this.confirmDiscardIfDirty())) return;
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

  importDocument = async (conversion: ImportConversion): Promise<boolean> => {
    let applied = false;
    await this.enqueue(async () => {
      const before = this.content();
      if (!(await this.confirmDiscardIfDirty())) return;
      const converted = await conversion();
      if (!converted) return;
      const { content } = converted;
      const built = await buildEditorText(content);
      if (!sameContent(this.content(), before) && !(await this.confirmDiscardIfDirty())) return;
      // Shown once, as a new script not saved yet. A text read in parts is never made one string:
      // the editor's own text stands for it.
      this.takeDocument(typeof content === 'string' ? content : built, null, converted.title !== '' ? converted.title : null, '');
      applied = true;
    });
    return applied;
  };

  // ----- saving -----

  async runSave(mode: SaveMode): Promise<void> {
    if (mode === 'autosave' && this.lettingGo()) return;
    try {
      // The save takes the text as it is now.
      this.autosave.saveStarted();
      await saveDocument(this, mode);
    } catch (failure) {
      this.update({ saveState: { kind: 'error', message: describeFileError(failure) }, writing: null });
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
      // The text stays (or the question failed): autosave goes on as before. Otherwise the let-go
      // mark keeps autosave and the copy off while the window closes.
      this.autosave.release(!letGo);
    }
    if (!letGo) return false;
    this.letGoVersion = this.text.snapshot().version;
    await this.recovery.clear().catch(() => undefined);
    return true;
  };

  // ----- the recovery copy -----

  private keepRecoveryCopy(): void {
    const { launched, isDirty, file, saveState, autosaveSuspended } = this.state;
    this.recovery.evaluate({
      launched,
      textVersion: this.text.snapshot().version,
      isDirty,
      healthyFile: file !== null && saveState.kind !== 'error',
      autosaveSuspended,
      autosaveWaiting: this.autosave.waiting,
      letGo: this.lettingGo(),
      savedVersion: this.savedVersion,
      writingVersion: this.writingVersion,
    });
  }

  private lettingGo(): boolean {
    return this.letGoVersion !== null && this.letGoVersion === this.text.snapshot().version;
  }

  private recoveryCopy(savedAtMs: number): RecoveryCopy {
    const { file } = this.state;
    return {
      contents: this.content(),
      path: file?.path ?? null,
      name: file?.name ?? null,
      baseModifiedMs: file?.modifiedMs ?? null,
      savedAtMs,
    };
  }

  // ----- draft sync -----

  // The texts are made into strings only when read: a long script's string costs its length, and
  // most callers only want the path.
  syncDocument = (): SyncDocument => {
    const content = this.content();
    const saved = this.saved;
    // Each is made once: sync compares and sends them several times, and at 16 MiB every making
    // of the string held the page for a stretch. The same text read twice is then one string.
    let text: string | undefined;
    let savedText: string | undefined;
    return {
      path: this.state.file?.path ?? null,
      length: contentReader(content).length,
      get savedLength() {
        return contentReader(saved).length;
      },
      // The document follows the dirty mark at every change: no text is read for it here.
      unsaved: this.state.isDirty,
      get text() {
        return (text ??= content === saved && savedText !== undefined ? savedText : contentString(content));
      },
      get savedText() {
        return (savedText ??= content === saved && text !== undefined ? text : contentString(saved));
      },
    };
  };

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
