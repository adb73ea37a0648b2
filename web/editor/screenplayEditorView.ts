// The screenplay editor itself, without React: the editor view, its switchable sections, the
// guard against stale echoes of its own text, and the operations of the editor handle.

import { Annotation, Compartment, EditorSelection, EditorState, type Extension, type Text } from '@codemirror/state';
import { EditorView, keymap, placeholder as placeholderText } from '@codemirror/view';
import { defaultKeymap, history, isolateHistory, redoDepth, undoDepth } from '@codemirror/commands';
import { search, searchKeymap } from '@codemirror/search';
import { indentUnit } from '@codemirror/language';
import type { PreferenceStore } from '../shell/preferences';
import type { EditorHandle, EditorHistoryState, JumpToLineOptions, ReplaceDocumentOptions } from './editorHandle';
import { editSize, readLiveFigures, wordCountField } from './liveFigures';
import { learnTakenParts } from './textParts';
import { lineKindExtension, lineKindField } from './lineKinds';
import { sceneHeadingsKnown } from './sceneHeadingsKnown';
import type { CheckerLoader } from './proofreading/checker';
import { createProofreader, type Proofreader, type ProofreadingStatus } from './proofreading/proofreader';
import { screenplayLayoutExtension } from './screenplayLayout';
import { plainTypingExtension, screenplayTypingExtension } from './screenplayTyping';
import { readOnlyNoticeExtension, sameNotice, type ReadOnlyNotice } from './readOnlyNotice';
import { ValueSync } from './valueSync';
import { WHOLE_NEW_TEXT, contentString, rememberEdit, type LiveFigures, type TextContent } from '../screenplay/textSource';
import { editorTextOf } from './editorText';
import { morePiecesFollow, replaceAllInStepsExtension } from './replaceAll';
import { historyInStepsExtension, historyInStepsKeymap } from './historyInSteps';
import { largePasteExtension } from './largePaste';
import { largeCopyExtension } from './largeCopy';
import { pasteRead } from './largePasteRead';
import { findInStepsExtension } from './findInSteps';
import { lettersApart } from './lettersApart';

export const DEFAULT_PLACEHOLDER = 'Start writing your screenplay...';
export const DEFAULT_ARIA_LABEL = 'Screenplay editor';

/** The switches of the editor, each reconfiguring only its own section. */
export interface EditorSettings {
  screenplayTypingEnabled: boolean;
  screenplayLayoutEnabled: boolean;
  readOnly: boolean;
  /** What a refused key shows while read-only: why, and the way out. */
  readOnlyNotice: ReadOnlyNotice | null;
  proofreadingEnabled: boolean;
  placeholder: string;
  ariaLabel: string;
}

export const DEFAULT_EDITOR_SETTINGS: EditorSettings = {
  screenplayTypingEnabled: true,
  screenplayLayoutEnabled: true,
  readOnly: false,
  readOnlyNotice: null,
  proofreadingEnabled: false,
  placeholder: DEFAULT_PLACEHOLDER,
  ariaLabel: DEFAULT_ARIA_LABEL,
};

/** What the editor tells its owner. Read at each call, so the owner may swap them at will. */
export interface EditorCallbacks {
  /** The text or the cursor changed, with the whole text as one string (built for this call). */
  onChange?(text: string, cursor: number): void;
  /**
   * The text or the cursor changed, with the editor's own immutable text: nothing is copied, so
   * this is the report to follow at every keystroke. `figures` are the status bar's, kept by the
   * edit (a whole new text comes with its own, counted as it was built).
   */
  onTextChange?(doc: Text, cursor: number, figures: LiveFigures | null): void;
  onManualSave?(): void;
  onHistoryChange?(state: EditorHistoryState): void;
  onProofreadingStatusChange?(status: ProofreadingStatus): void;
  /** Whether the text has a scene heading, once at the start and then at each change of the answer. */
  onSceneHeadingsChange?(present: boolean | null): void;
}

export interface ScreenplayEditorViewOptions {
  parent: HTMLElement;
  value: string;
  settings?: Partial<EditorSettings>;
  callbacks: () => EditorCallbacks;
  store: PreferenceStore;
  loadChecker?: CheckerLoader;
}

/** Marks a change that may pass while the editor is read-only. */
const allowedWhileReadOnly = Annotation.define<true>();

const SEARCH_PHRASES: Record<string, string> = {
  Find: 'Find',
  Replace: 'Replace with',
  next: 'Next',
  previous: 'Previous',
  all: 'Select all',
  'match case': 'Match case',
  regexp: 'Regex',
  'by word': 'Whole word',
  replace: 'Replace',
  'replace all': 'Replace all',
  close: 'Close',
};

function readOnlyExtension(notice: ReadOnlyNotice | null): Extension {
  return [
    notice ? readOnlyNoticeExtension(notice) : [],
    EditorState.readOnly.of(true),
    EditorView.editable.of(false),
    EditorView.contentAttributes.of({ tabindex: '0', 'aria-readonly': 'true' }),
    EditorState.transactionFilter.of((tr) =>
      tr.docChanged && tr.annotation(allowedWhileReadOnly) !== true ? [] : tr,
    ),
  ];
}

/** The one change from `before` to `after`: only the span between their common start and end, so
 * the cursor and marks outside it stay where they are. */
function differingSpan(before: string, after: string): { from: number; to: number; insert: string } {
  const limit = Math.min(before.length, after.length);
  let start = 0;
  while (start < limit && before.charCodeAt(start) === after.charCodeAt(start)) start++;
  let end = 0;
  while (end < limit - start && before.charCodeAt(before.length - 1 - end) === after.charCodeAt(after.length - 1 - end)) end++;
  return { from: start, to: before.length - end, insert: after.slice(start, after.length - end) };
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(Number.isFinite(value) ? Math.trunc(value) : low, low), high);
}

export class ScreenplayEditorView implements EditorHandle {
  readonly view: EditorView;
  private readonly proofreader: Proofreader;
  private readonly sync: ValueSync;
  private readonly callbacks: () => EditorCallbacks;
  private settings: EditorSettings;
  private applyingExternal = false;
  /** The last answer given to `onSceneHeadingsChange`; undefined before the first. */
  private sceneHeadings: boolean | null | undefined = undefined;
  private destroyed = false;

  private readonly typing = new Compartment();
  private readonly layout = new Compartment();
  private readonly readOnly = new Compartment();
  private readonly labels = new Compartment();

  constructor(options: ScreenplayEditorViewOptions) {
    this.callbacks = options.callbacks;
    this.settings = { ...DEFAULT_EDITOR_SETTINGS, ...options.settings };
    this.sync = new ValueSync(options.value);
    this.proofreader = createProofreader(options.store, { loadChecker: options.loadChecker });
    this.proofreader.setStatusListener((status) => this.callbacks().onProofreadingStatusChange?.(status));
    // Put in place once made: made in place, the view would read the page's selection, which
    // makes the browser lay out the whole page before the first paint.
    this.view = new EditorView({ state: this.createState(options.value, 0) });
    options.parent.append(this.view.dom);
    this.sync.adopted(this.view.state.doc);
    if (this.settings.proofreadingEnabled) this.proofreader.setEnabled(true, this.view);
    this.reportSceneHeadings(this.view.state);
  }

  private readOnlySection(): Extension {
    const { readOnly, readOnlyNotice: notice } = this.settings;
    if (!readOnly) return [];
    if (!notice?.action?.run) return readOnlyExtension(notice);
    // The action is looked up when chosen, so a new function for the same action needs no rebuild.
    const run = () => this.settings.readOnlyNotice?.action?.run?.();
    return readOnlyExtension({ ...notice, action: { label: notice.action.label, run } });
  }

  private typingSection(): Extension {
    return this.settings.screenplayTypingEnabled ? screenplayTypingExtension() : plainTypingExtension();
  }

  private labelSection(): Extension {
    return [
      placeholderText(this.settings.placeholder),
      EditorView.contentAttributes.of({ 'aria-label': this.settings.ariaLabel, spellcheck: 'false' }),
    ];
  }

  /** A state with the current settings in place of the ones the editor was created with. */
  private createState(text: TextContent, cursor: number): EditorState {
    const { settings } = this;
    const doc = editorTextOf(text);
    return EditorState.create({
      doc,
      selection: EditorSelection.cursor(clamp(cursor, 0, doc.length)),
      extensions: [
        // The history keeps so many of its events at least. A replace-all over the longest script
        // is made of up to about 130 pieces, each an event: with the history's own 100 it lost its
        // first pieces, and one Undo gave back part of the text only.
        history({ minDepth: 400 }),
        // A long replace-all's pieces undo and redo as one step, in pieces.
        historyInStepsExtension(),
        this.typing.of(this.typingSection()),
        this.layout.of(settings.screenplayLayoutEnabled ? screenplayLayoutExtension() : []),
        this.readOnly.of(this.readOnlySection()),
        keymap.of([
          {
            key: 'Mod-s',
            preventDefault: true,
            run: () => {
              this.callbacks().onManualSave?.();
              return true;
            },
          },
          ...historyInStepsKeymap(),
          ...searchKeymap,
          ...defaultKeymap,
        ]),
        search({ top: true }),
        // Ahead of the panel's own keys (Prec.high): find next, previous and replace in steps.
        findInStepsExtension,
        replaceAllInStepsExtension,
        largePasteExtension,
        pasteRead,
        largeCopyExtension,
        EditorState.phrases.of(SEARCH_PHRASES),
        EditorView.lineWrapping,
        indentUnit.of('  '),
        EditorState.tabSize.of(2),
        this.labels.of(this.labelSection()),
        lineKindExtension(),
        lettersApart,
        wordCountField,
        learnTakenParts,
        this.proofreader.extension,
        EditorView.updateListener.of((update) => {
          const { doc } = update.state;
          if (update.docChanged) {
            rememberEdit(doc, update.startState.doc, update.changes);
            if (this.applyingExternal) this.sync.adopted(doc);
            else this.sync.changed(doc);
          }
          if (update.docChanged || update.selectionSet) {
            const figures = readLiveFigures(update.state, update.docChanged ? editSize(update.changes) : 0);
            if (morePiecesFollow(update)) figures.piecesFollow = true;
            this.report(doc, update.state.selection.main.head, figures);
          }
          if (update.docChanged) this.reportHistory();
          if (update.state.field(lineKindField) !== update.startState.field(lineKindField)) this.reportSceneHeadings(update.state);
        }),
      ],
    });
  }

  private report(doc: Text, cursor: number, figures: LiveFigures | null) {
    const callbacks = this.callbacks();
    callbacks.onTextChange?.(doc, cursor, figures);
    callbacks.onChange?.(contentString(doc), cursor);
  }

  private reportSceneHeadings(state: EditorState) {
    const present = sceneHeadingsKnown(state.field(lineKindField));
    if (present === this.sceneHeadings) return;
    this.sceneHeadings = present;
    this.callbacks().onSceneHeadingsChange?.(present);
  }

  private reportHistory() {
    this.callbacks().onHistoryChange?.(this.getHistoryState());
  }

  private reconfigure(compartment: Compartment, extension: Extension) {
    this.view.dispatch({ effects: compartment.reconfigure(extension) });
  }

  /** Takes a new `value` from the parent: a catch-up, a stale echo (ignored) or text from elsewhere. */
  setValue(value: string) {
    if (this.destroyed) return;
    const outcome = this.sync.receive(value);
    if (outcome !== 'external') return;
    this.applyingExternal = true;
    try {
      this.view.dispatch({
        changes: differingSpan(this.view.state.doc.toString(), value),
        // Its own undo step, never merged with the typing around it.
        annotations: [allowedWhileReadOnly.of(true), isolateHistory.of('full')],
      });
    } finally {
      this.applyingExternal = false;
    }
  }

  updateSettings(next: Partial<EditorSettings>) {
    if (this.destroyed) return;
    const previous = this.settings;
    this.settings = { ...previous, ...next };
    const { settings } = this;
    if (settings.screenplayTypingEnabled !== previous.screenplayTypingEnabled) {
      this.reconfigure(this.typing, this.typingSection());
    }
    if (settings.screenplayLayoutEnabled !== previous.screenplayLayoutEnabled) {
      this.reconfigure(this.layout, settings.screenplayLayoutEnabled ? screenplayLayoutExtension() : []);
    }
    if (settings.readOnly !== previous.readOnly || !sameNotice(settings.readOnlyNotice, previous.readOnlyNotice)) {
      this.reconfigure(this.readOnly, this.readOnlySection());
    }
    if (settings.placeholder !== previous.placeholder || settings.ariaLabel !== previous.ariaLabel) {
      this.reconfigure(this.labels, this.labelSection());
    }
    if (settings.proofreadingEnabled !== previous.proofreadingEnabled) {
      this.proofreader.setEnabled(settings.proofreadingEnabled, this.view);
    }
  }

  focus() {
    if (!this.destroyed) this.view.focus();
  }

  getCursor(): number {
    return this.destroyed ? 0 : this.view.state.selection.main.head;
  }

  setCursor(offset: number) {
    if (this.destroyed) return;
    this.view.dispatch({ selection: EditorSelection.cursor(clamp(offset, 0, this.view.state.doc.length)) });
  }

  jumpToLine(line: number, options: JumpToLineOptions = {}) {
    if (this.destroyed) return;
    const { doc } = this.view.state;
    const start = doc.line(clamp(line, 1, doc.lines)).from;
    this.view.dispatch({
      selection: EditorSelection.cursor(start),
      effects: EditorView.scrollIntoView(start, { y: 'start' }),
    });
    if (options.focus !== false) this.view.focus();
  }

  replaceDocument(text: TextContent, cursor?: number, options: ReplaceDocumentOptions = {}) {
    if (this.destroyed) return;
    if (this.settings.readOnly && options.allowWhileReadOnly !== true) return;
    const offset = clamp(cursor ?? 0, 0, text.length);
    this.view.setState(this.createState(text, offset));
    if (this.settings.proofreadingEnabled) this.proofreader.setEnabled(true, this.view);
    const { doc } = this.view.state;
    this.sync.reset(doc);
    this.reportHistory();
    this.reportSceneHeadings(this.view.state);
    const callbacks = this.callbacks();
    // Its figures come along, so that nobody counts the whole new text again.
    callbacks.onTextChange?.(doc, offset, readLiveFigures(this.view.state, WHOLE_NEW_TEXT));
    callbacks.onChange?.(typeof text === 'string' ? text : contentString(doc), offset);
  }

  undo() {
    this.sendHistoryInput('historyUndo');
  }

  redo() {
    this.sendHistoryInput('historyRedo');
  }

  /** As the engine sends the Edit menu's: held while a long edit is under way, in pieces where it was made in pieces. */
  private sendHistoryInput(inputType: 'historyUndo' | 'historyRedo') {
    if (this.destroyed) return;
    this.view.contentDOM.dispatchEvent(new InputEvent('beforeinput', { inputType, bubbles: true, cancelable: true }));
    this.reportHistory();
  }

  getHistoryState(): EditorHistoryState {
    if (this.destroyed) return { canUndo: false, canRedo: false };
    const { state } = this.view;
    return { canUndo: undoDepth(state) > 0, canRedo: redoDepth(state) > 0 };
  }

  nextProofreadingIssue() {
    if (this.destroyed) return;
    this.proofreader.next(this.view);
    this.view.focus();
  }

  previousProofreadingIssue() {
    if (this.destroyed) return;
    this.proofreader.previous(this.view);
    this.view.focus();
  }

  destroy() {
    if (this.destroyed) return;
    this.destroyed = true;
    this.proofreader.dispose();
    this.view.destroy();
  }
}
