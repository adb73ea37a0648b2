// The spelling check as an editor section: a linter over the masked text, a gutter of marks, F8 to
// the next issue, fixes, "Ignore once" and the writer's dictionary. The checker is loaded on the
// first check after the section is switched on and kept until the proofreader is disposed.
//
// A check costs what changed and what is on screen: the script is checked in parts (see
// scriptParts), the parts around the visible lines first, each part's findings kept by its masked
// text; a short script is then checked to its end in small steps, a long one as the writer scrolls.

import { Annotation, ChangeSet, Compartment, Facet, type ChangeDesc, type Extension, type Text } from '@codemirror/state';
import { EditorView, ViewPlugin, keymap, type ViewUpdate } from '@codemirror/view';
import {
  forceLinting,
  lintGutter,
  linter,
  nextDiagnostic,
  previousDiagnostic,
  setDiagnostics,
  type Action,
  type Diagnostic,
} from '@codemirror/lint';
import type { PreferenceStore } from '../../shell/preferences';
import { BUILT_IN_WORDS } from './builtInWords';
import { SUPERSEDED, createLatestOnlyRunner, type CheckResult, type CheckerLoader, type SpellChecker } from './checker';
import { buildIssues, issueResults, type ProofreadingIssue } from './issues';
import { loadHarperChecker } from './loadChecker';
import { ChangeMap, mapRanges } from './changeMap';
import { replacedMatches, type ReplacedMatches } from '../joinedChanges';
import { MaskStates } from './partContext';
import { PartResultCache, batchesToCheck, splitBatchResults } from './partResults';
import { mapMarks, mapMarksOverMatches, rescanMarks, scanMarks, titlePageEnd, touchedLines, type ScriptMarks } from './scriptMarks';
import {
  NOTHING_CHECKED,
  checkedResults,
  firstUnchecked,
  isChecked,
  mapChecked,
  maskedParts,
  partEnd,
  recordChecked,
  wholeParts,
  type Checked,
} from './scriptParts';
import type { Span } from './mask';
import { addDictionaryWord, readDictionary, readModelCached, writeModelCached } from './proofreadingPrefs';

export type ProofreadingState = 'disabled' | 'downloading' | 'loading' | 'ready' | 'error' | 'feedback';

export interface ProofreadingStatus {
  state: ProofreadingState;
  count: number;
  feedback?: string;
}

/** The download the status bar names while the checker loads for the first time. */
export const PROOFREADING_MODEL_SIZE = '~8 MB';

export const PROOFREADING_CHECK_DELAY_MS = 700;
export const PROOFREADING_LOAD_TIMEOUT_MS = 120_000;
export const PROOFREADING_RETRY_DELAY_MS = 30_000;
/** A check that has not answered by then is taken for a hung checker, as a load is. */
export const PROOFREADING_CHECK_TIMEOUT_MS = PROOFREADING_LOAD_TIMEOUT_MS;

export interface Proofreader {
  /** The editor section the proofreader occupies; empty until enabled. */
  readonly extension: Extension;
  setEnabled(enabled: boolean, view: EditorView): void;
  setStatusListener(listener: ((status: ProofreadingStatus) => void) | null): void;
  next(view: EditorView): boolean;
  previous(view: EditorView): boolean;
  dispose(): void;
}

export interface ProofreaderOptions {
  /** Where the checker comes from; the real worker-based checker unless a test hands another. */
  loadChecker?: CheckerLoader;
  /** Past this much new text in one edit, its marks are read in steps (a test's short script reaches it sooner). */
  readAtOnceChars?: number;
}

/** Lines checked above and below the visible ones, so that a short scroll finds its marks there. */
export const PROOFREADING_MARGIN_LINES = 80;
/** Scripts up to this length are checked to the end after the visible part; longer ones as they are seen. */
export const PROOFREADING_WHOLE_SCRIPT_CHARS = 1 << 20;
/** How much of the script one background step checks. */
const BACKGROUND_STEP_CHARS = 16_000;
/** The pause between two background steps, which leaves the page to the writer. */
const BACKGROUND_PAUSE_MS = 50;
/** The most text handed to the checker at once: its memory grows with the text of one call. */
export const PROOFREADING_CALL_CHARS = 8_000;
/**
 * The checker holds about 250 MB however little it checks (its dictionary alone takes 160 MB of the
 * module's memory, which never shrinks, plus its rules and compiled code), so it is let go once the
 * writer has paused this long; the next check loads it again in its worker (a second or two, the
 * page's main thread untouched) while the marks already found stay on screen. Not sooner: a writer
 * who pauses between bursts would load it again and again, and each load leaves the page process
 * larger (+44% in 15 minutes of typing every ten seconds at a 10 s release).
 */
export const PROOFREADING_IDLE_RELEASE_MS = 60_000;
/** How much masked text the findings are kept for. */
const KNOWN_TEXT_CHARS = 2_000_000;
/** A long script's marks are read in pieces of about this many characters, cut at line ends. */
const READ_PIECE_CHARS = 1 << 16;
/** How long one task of that reading may run before it gives the page back to the writer. */
const READ_TASK_MS = 8;

function nextTask(): Promise<void> {
  return new Promise((resume) => setTimeout(resume, 0));
}

/** The end of the piece of `doc` read after `from`: a line end, or the end of the script. */
function pieceEnd(doc: Text, from: number): number {
  return from + READ_PIECE_CHARS >= doc.length ? doc.length : doc.lineAt(from + READ_PIECE_CHARS).to;
}

/** Marks a transaction after which the check runs again without a document change. */
const refreshCheck = Annotation.define<true>();

/** Past this many changes since the last carrying over, what is known is carried over at once. */
const HELD_CHANGES = 64;
/**
 * Past this much new text (a large paste, the undo of a replace-all), the marks there are read in
 * steps, as a long script's are on opening, rather than in the edit's task.
 */
export const READ_AT_ONCE_CHARS = 1 << 18;
const readAtOnce = Facet.define<number, number>({ combine: (values) => values[0] ?? READ_AT_ONCE_CHARS });

/** How much text `changes` put in, counted through the bare positions. */
function insertedChars(changes: ChangeDesc): number {
  let chars = 0;
  (changes instanceof ChangeSet ? changes.desc : changes).iterChangedRanges((_fromA, _toA, fromB, toB) => {
    chars += toB - fromB;
  });
  return chars;
}

/** Ordered stretches as one ordered list, those that meet or touch joined. */
function joinSpans(spans: readonly Span[]): Span[] {
  const joined: Span[] = [];
  for (const span of [...spans].sort((a, b) => a.from - b.from)) {
    const last = joined[joined.length - 1];
    if (last && span.from <= last.to + 1) last.to = Math.max(last.to, span.to);
    else joined.push({ ...span });
  }
  return joined;
}

/**
 * What is known of the script in the editor: its note and boneyard marks and its checked parts.
 * A key costs a composition of its change with those held since the last read; what is known is
 * carried over them all at once when something next reads it (the check after a pause, a scroll),
 * so typing pays nothing that grows with the script, its marks or its checked parts.
 */
class ScriptTracker {
  private marksNow: ScriptMarks;
  private checkedNow: Checked = NOTHING_CHECKED;
  /**
   * The stretch around the view whose issues the editor marks. Issues elsewhere stay findings of
   * their checked parts: the editor carries each mark over every edit at a cost that grows with the
   * number of places the edit changed, and a replace-all changes thousands. Carried over each edit
   * at once (two positions), so that a scroll tells whether it left it without carrying the rest.
   */
  shown: Span | null = null;
  /** Where the marks were read to along the script, so that a part is masked without reading all above it. */
  private readonly states = new MaskStates();
  /** Lines whose marks are to be read again: what a large edit put in. */
  private unread: Span[] = [];
  /** The marks are known up to here; a long script is read in steps that leave the page to the writer. */
  private scannedToNow: number;
  /** The edits not carried over yet: their changes composed, from the script as it was before them. */
  private held: { changes: ChangeDesc; before: Text; after: Text; count: number; replaced?: ReplacedMatches } | null = null;
  private scanning: Promise<void> | null = null;
  private destroyed = false;

  constructor(private readonly view: EditorView) {
    const { doc } = view.state;
    this.scannedToNow = pieceEnd(doc, 0);
    this.marksNow = scanMarks(doc, 0, this.scannedToNow);
  }

  get marks(): ScriptMarks {
    this.carryOver();
    return this.marksNow;
  }

  get checked(): Checked {
    this.carryOver();
    return this.checkedNow;
  }

  set checked(checked: Checked) {
    this.carryOver();
    this.checkedNow = checked;
  }

  get maskStates(): MaskStates {
    this.carryOver();
    return this.states;
  }

  /** Resolves once every mark of the script is known. */
  scanned(): Promise<void> {
    if (this.allRead()) return Promise.resolve();
    // Each task reads pieces until its time is up, so that a key typed meanwhile waits for one
    // piece at most, however slow the machine is at the moment.
    this.scanning ??= (async () => {
      while (!this.destroyed && !this.allRead()) {
        while (!this.destroyed && !this.allRead()) {
          await nextTask();
          const until = performance.now() + READ_TASK_MS;
          do this.readPiece();
          while (!this.allRead() && performance.now() < until);
        }
        // With every mark known, the reading states along the script are kept in the same steps, so
        // that no check has to read a long script's marks from its start at once. A large edit
        // meanwhile has its marks read first.
        for (let reached = 0; !this.destroyed && this.allRead() && reached < this.view.state.doc.length; ) {
          await nextTask();
          const until = performance.now() + READ_TASK_MS;
          do {
            const { doc } = this.view.state;
            reached = Math.min(doc.length, reached + READ_PIECE_CHARS);
            this.maskStates.stateAt(doc, this.marksNow, titlePageEnd(doc), doc.lineAt(reached).from);
          } while (reached < this.view.state.doc.length && this.allRead() && performance.now() < until);
        }
      }
      this.scanning = null;
    })();
    return this.scanning;
  }

  /** Whether every mark is known: the script read to its end, and what large edits put in read again. */
  private allRead(): boolean {
    this.carryOver();
    return this.unread.length === 0 && this.scannedToNow >= this.view.state.doc.length;
  }

  /** Reads the marks of one piece: of what a large edit put in first, then on along the script. */
  private readPiece() {
    this.carryOver();
    const { doc } = this.view.state;
    const next = this.unread[0];
    if (next) {
      const from = doc.lineAt(Math.min(next.from, doc.length)).from;
      const last = doc.lineAt(Math.min(next.to, doc.length)).to;
      const to = Math.min(last, pieceEnd(doc, from));
      this.marksNow = rescanMarks(this.marksNow, doc, from, to);
      if (to >= last) this.unread.shift();
      else next.from = to + 1;
      return;
    }
    const from = Math.min(this.scannedToNow + 1, doc.length);
    const to = pieceEnd(doc, from);
    this.marksNow = rescanMarks(this.marksNow, doc, from, to);
    this.scannedToNow = to;
  }

  destroy() {
    this.destroyed = true;
  }

  update(update: ViewUpdate) {
    if (!update.docChanged) {
      // Marks for the lines now in view, at once when their findings are known.
      if (update.viewportChanged && this.leftShown() && isChecked(this.checked, this.view.viewport.from, this.view.viewport.to)) {
        queueMicrotask(() => forceLinting(this.view));
      }
      return;
    }
    const { changes } = update;
    if (this.shown) this.shown = { from: changes.mapPos(this.shown.from, -1), to: changes.mapPos(this.shown.to, 1) };
    const count = ChangeMap.of(changes).size;
    const replaced = update.transactions.length === 1 ? update.transactions[0].annotation(replacedMatches) : undefined;
    if (replaced) {
      // Its matches tell what it did against the text they were found in, the one just before it.
      this.carryOver();
      this.held = { changes, before: update.startState.doc, after: update.state.doc, count, replaced };
      this.carryOver();
      return;
    }
    const held = this.held;
    this.held = held
      ? { changes: held.changes.composeDesc(changes), before: held.before, after: update.state.doc, count: held.count + count }
      : { changes, before: update.startState.doc, after: update.state.doc, count };
    if (this.held.count > HELD_CHANGES) this.carryOver();
  }

  /** Carries what is known over the edits held since it was last carried over. */
  private carryOver() {
    const held = this.held;
    if (!held) return;
    this.held = null;
    const { changes, before, after: doc } = held;
    const touched = touchedLines(doc, changes);
    // Edits that left the script as it was touch nothing.
    if (touched.length === 0) return;
    // Nothing before the first edited line moved.
    this.states.forgetFrom(before, touched[0].from);
    this.scannedToNow = changes.mapPos(this.scannedToNow, 1);
    const map = ChangeMap.of(changes);
    const unread = this.unread.map((span) => ({ from: map.mapPos(span.from, -1), to: map.mapPos(span.to, 1) }));
    const overMatches = held.replaced ? mapMarksOverMatches(this.marksNow, held.replaced, before, changes) : null;
    let marks: ScriptMarks;
    let moved: boolean;
    if (overMatches) [marks, moved] = [overMatches, false];
    else if (insertedChars(changes) > this.view.state.facet(readAtOnce)) {
      // Read again in steps before the next check; meanwhile the marks there are only moved, and
      // anything from the edit on may mask differently.
      [marks, moved] = [mapRanges(this.marksNow, changes), true];
      unread.push(...touched);
    } else ({ marks, moved } = mapMarks(this.marksNow, changes, doc));
    this.unread = joinSpans(unread);
    this.marksNow = marks;
    // The title page decides which marks count, so an edit there can reach every later part.
    const firstPartEnd = partEnd(doc, 0);
    const titleTouched = marks.size > 0 && touched[0].from <= firstPartEnd + 1;
    this.checkedNow = mapChecked(this.checkedNow, changes, doc, moved || titleTouched, touched);
  }

  forgetAll() {
    this.checked = NOTHING_CHECKED;
  }

  /** Whether the lines the editor draws reach past the stretch whose issues it marks. */
  leftShown(): boolean {
    const { from, to } = this.view.viewport;
    return this.shown !== null && (from < this.shown.from || to > this.shown.to);
  }
}

const scriptTracker = ViewPlugin.fromClass(ScriptTracker);

/** The whole parts from `from` to `to` with a margin of lines on either side. */
function stretchAround(doc: Text, from: number, to: number): Span {
  const first = doc.line(Math.max(1, doc.lineAt(from).number - PROOFREADING_MARGIN_LINES));
  const last = doc.line(Math.min(doc.lines, doc.lineAt(to).number + PROOFREADING_MARGIN_LINES));
  return wholeParts(doc, first.from, last.to);
}

/** What the next check looks at: the visible lines with a margin when any of it is unchecked, otherwise the next unchecked stretch of a short script. */
function nextStretch(view: EditorView, tracker: ScriptTracker): { stretch: Span; background: boolean } | null {
  const doc = view.state.doc;
  const seen = stretchAround(doc, view.viewport.from, view.viewport.to);
  if (!isChecked(tracker.checked, seen.from, seen.to)) return { stretch: seen, background: false };
  if (doc.length > PROOFREADING_WHOLE_SCRIPT_CHARS) return null;
  const gap = firstUnchecked(tracker.checked, doc.length);
  if (gap === null) return null;
  return { stretch: wholeParts(doc, gap, Math.min(doc.length, gap + BACKGROUND_STEP_CHARS)), background: true };
}

/** Whether the lines in view need a check, or marks the editor does not hold yet. */
function viewNeedsCheck(update: ViewUpdate): boolean {
  const tracker = update.view.plugin(scriptTracker);
  if (!tracker) return false;
  const { from, to } = update.view.viewport;
  return !isChecked(tracker.checked, from, to) || tracker.leftShown();
}

const overlaps = (issue: Span, stretch: Span) => issue.to >= stretch.from && issue.from <= stretch.to;

/** A stale check settles never: the linter then dispatches nothing, not even an empty list that
 * would put marks back into an editor whose check has been switched off. */
function unsettled(): Promise<readonly Diagnostic[]> {
  return new Promise(() => undefined);
}

function timeoutError(): Error {
  return new Error('Proofreading model load timed out');
}

export function createProofreader(store: PreferenceStore, options: ProofreaderOptions = {}): Proofreader {
  const loadChecker = options.loadChecker ?? loadHarperChecker;
  const section = new Compartment();
  const ignoredOnce = new Set<string>();
  const runLatest = createLatestOnlyRunner<CheckResult[]>();
  const known = new PartResultCache(KNOWN_TEXT_CHARS);
  let backgroundStep: ReturnType<typeof setTimeout> | undefined;
  let idleRelease: ReturnType<typeof setTimeout> | undefined;
  let checksRunning = 0;

  let enabled = false;
  let disposed = false;
  let generation = 0;
  let checker: Promise<SpellChecker> | null = null;
  let loadedChecker: SpellChecker | null = null;
  let stopLoad: AbortController | null = null;
  let downloading = false;
  let retryAt = 0;
  let listener: ((status: ProofreadingStatus) => void) | null = null;

  let lastReported: ProofreadingStatus | null = null;
  /** Issues the last check found in the whole script, marked or not. */
  let issueCount = 0;
  /** Tells the listener, once per change: the check reports the same state at several of its steps. */
  /** What the status says while a check the writer waits for runs: the download the first time. */
  const checkingStatus = (view: EditorView): ProofreadingStatus => {
    const isDownload = downloading || (checker === null && !readModelCached(store));
    return isDownload ? { state: 'downloading', count: 0 } : { state: 'loading', count: issueCount };
  };
  const report = (status: ProofreadingStatus) => {
    const same =
      lastReported !== null && status.state !== 'feedback' && lastReported.state === status.state && lastReported.count === status.count;
    lastReported = status;
    if (!same) listener?.(status);
  };
  const isLive = () => enabled && !disposed;

  async function loadWithWords(signal: AbortSignal): Promise<SpellChecker> {
    const loaded = await loadChecker(signal);
    const stop = () => loaded.dispose();
    signal.addEventListener('abort', stop, { once: true });
    try {
      // One call: the checker rebuilds its rules each time words are added.
      await loaded.addWords([...BUILT_IN_WORDS, ...readDictionary(store)]);
    } catch (error) {
      loaded.dispose();
      throw error;
    } finally {
      signal.removeEventListener('abort', stop);
    }
    return loaded;
  }

  /** Starts a load guarded by the time-out; on time-out the load is stopped and its worker ended. */
  function startLoad(): Promise<SpellChecker> {
    const controller = new AbortController();
    stopLoad = controller;
    const load = loadWithWords(controller.signal);
    return new Promise<SpellChecker>((resolve, reject) => {
      let timedOut = false;
      const timer = setTimeout(() => {
        timedOut = true;
        controller.abort(timeoutError());
        reject(timeoutError());
      }, PROOFREADING_LOAD_TIMEOUT_MS);
      load.then(
        (loaded) => {
          if (timedOut) {
            loaded.dispose();
            return;
          }
          clearTimeout(timer);
          resolve(loaded);
        },
        (error: unknown) => {
          clearTimeout(timer);
          reject(error);
        },
      );
    }).finally(() => {
      if (stopLoad === controller) stopLoad = null;
    });
  }

  function getChecker(): Promise<SpellChecker> {
    if (checker) return checker;
    if (Date.now() < retryAt) return Promise.reject(new Error('Proofreading retry is cooling down'));
    downloading = !readModelCached(store);
    const pending = startLoad().then(
      (loaded) => {
        downloading = false;
        writeModelCached(store);
        if (checker === pending) loadedChecker = loaded;
        return loaded;
      },
      (error: unknown) => {
        downloading = false;
        if (checker === pending) checker = null;
        retryAt = Date.now() + PROOFREADING_RETRY_DELAY_MS;
        throw error;
      },
    );
    checker = pending;
    return pending;
  }

  /** Ends a checker that stopped answering (its worker with it); the next check loads a fresh one. */
  function retire(hung: SpellChecker) {
    hung.dispose();
    if (loadedChecker !== hung) return;
    loadedChecker = null;
    checker = null;
    if (isLive()) getChecker().catch(() => undefined);
  }

  /** Lets the loaded checker go once no check has used it for a while. */
  function releaseWhenIdle() {
    clearTimeout(idleRelease);
    idleRelease = setTimeout(() => {
      const idle = loadedChecker;
      if (checksRunning > 0 || !idle) return;
      loadedChecker = null;
      checker = null;
      idle.dispose();
    }, PROOFREADING_IDLE_RELEASE_MS);
  }

  /** One check on the current checker, given up (and the checker retired) when it does not answer in time. */
  async function checkInTime(text: string): Promise<CheckResult[]> {
    const active = await getChecker();
    checksRunning += 1;
    clearTimeout(idleRelease);
    const done = () => {
      checksRunning -= 1;
      if (checksRunning === 0 && !disposed) releaseWhenIdle();
    };
    return new Promise<CheckResult[]>((resolve, reject) => {
      const timer = setTimeout(() => {
        reject(new Error('Proofreading check timed out'));
        retire(active);
      }, PROOFREADING_CHECK_TIMEOUT_MS);
      active.check(text).then(
        (results) => {
          clearTimeout(timer);
          resolve(results);
        },
        (error: unknown) => {
          clearTimeout(timer);
          reject(error);
        },
      );
    }).finally(done);
  }

  function giveFeedback(view: EditorView, text: string) {
    view.dispatch({ annotations: refreshCheck.of(true) });
    forceLinting(view);
    report({ state: 'feedback', count: 0, feedback: text });
  }

  function addToDictionary(view: EditorView, word: string) {
    const update = addDictionaryWord(word, store);
    if (!update.stored) {
      if (isLive()) report({ state: 'feedback', count: 0, feedback: `Couldn’t add “${word}” to dictionary` });
      return;
    }
    getChecker()
      .then((active) => active.addWords(update.words))
      .then(
        () => {
          known.clear();
          view.plugin(scriptTracker)?.forgetAll();
          if (isLive()) giveFeedback(view, `Added “${word}” to dictionary`);
        },
        () => {
          if (isLive()) report({ state: 'error', count: 0 });
        },
      );
  }

  function actionsFor(issue: ProofreadingIssue): Action[] {
    const actions: Action[] = [];
    const { fix } = issue;
    if (fix) {
      const inserts = fix.from === fix.to;
      actions.push({
        name: fix.label,
        markClass: 'writer-proofreading-apply',
        apply: (view, from, to) => {
          const at = inserts ? { from: to, to } : { from, to };
          view.dispatch({ changes: { ...at, insert: fix.insert }, userEvent: 'input.replace' });
        },
      });
    }
    actions.push({
      name: 'Ignore once',
      apply: (view) => {
        ignoredOnce.add(issue.key);
        giveFeedback(view, `Ignored “${issue.problem}” once`);
      },
    });
    if (issue.canAddToDictionary) {
      actions.push({ name: 'Add to dictionary', apply: (view) => addToDictionary(view, issue.problem) });
    }
    return actions;
  }

  /** The issues of the checked parts that reach into `stretch`. */
  function issuesIn(tracker: ScriptTracker, stretch: Span): ProofreadingIssue[] {
    return buildIssues(checkedResults(tracker.checked, stretch.from, stretch.to), ignoredOnce).filter((issue) => overlaps(issue, stretch));
  }

  function toDiagnostic(issue: ProofreadingIssue): Diagnostic {
    return {
      from: issue.from,
      to: issue.to,
      severity: 'info',
      markClass: 'writer-proofreading-spelling',
      message: issue.message,
      actions: actionsFor(issue),
    };
  }

  /**
   * Moves the selection to the next (or previous) issue of the whole script, wrapping around, as
   * the editor's own command does among the marks it holds; an issue outside the marked stretch
   * has the stretch around it marked first.
   */
  function stepToIssue(view: EditorView, forward: boolean): boolean {
    const tracker = view.plugin(scriptTracker);
    const step = forward ? nextDiagnostic : previousDiagnostic;
    if (!tracker?.shown) return step(view);
    const issues = issueResults(checkedResults(tracker.checked), ignoredOnce)
      .map((result) => ({ from: result.start, to: result.end }))
      .sort((a, b) => a.from - b.from || a.to - b.to);
    const { to } = view.state.selection.main;
    let target = forward ? issues.find((issue) => issue.to > to) : undefined;
    if (!forward) for (const issue of issues) if (issue.to < to) target = issue;
    target ??= forward ? issues[0] : issues[issues.length - 1];
    if (target && !overlaps(target, tracker.shown)) {
      const shown = stretchAround(view.state.doc, target.from, target.to);
      tracker.shown = shown;
      view.dispatch(setDiagnostics(view.state, issuesIn(tracker, shown).map(toDiagnostic)));
    }
    return step(view);
  }

  /** Runs the next background step once the page has had a pause, unless something newer runs first. */
  function scheduleBackgroundStep(view: EditorView, checkGeneration: number) {
    clearTimeout(backgroundStep);
    backgroundStep = setTimeout(() => {
      if (!isLive() || generation !== checkGeneration) return;
      view.dispatch({ annotations: refreshCheck.of(true) });
      forceLinting(view);
    }, BACKGROUND_PAUSE_MS);
  }

  async function check(view: EditorView): Promise<readonly Diagnostic[]> {
    const tracker = view.plugin(scriptTracker);
    if (!isLive() || !tracker) return [];
    await tracker.scanned();
    if (!isLive()) return unsettled();
    const checkGeneration = ++generation;
    const doc = view.state.doc;
    const next = nextStretch(view, tracker);
    const parts = next ? maskedParts(doc, tracker.marks, next.stretch, tracker.maskStates) : [];
    const found = new Map<string, readonly CheckResult[]>();
    for (const part of parts) {
      const results = known.get(part.masked);
      if (results) found.set(part.masked, results);
    }
    const batches = batchesToCheck(parts, (part) => found.has(part.masked), PROOFREADING_CALL_CHARS);
    if (batches.length > 0 && !next?.background) report(checkingStatus(view));

    const isStale = () => !isLive() || generation !== checkGeneration || view.state.doc !== doc;
    try {
      if (batches.length > 0) await getChecker();
      for (const batch of batches) {
        if (isStale()) return unsettled();
        const results = await runLatest(() => checkInTime(batch.text));
        if (results === SUPERSEDED) return unsettled();
        // Findings hold for the text whatever happened meanwhile, so they are kept even when stale.
        splitBatchResults(batch, results).forEach((partResults, index) => {
          const { masked } = batch.parts[index];
          known.set(masked, partResults);
          found.set(masked, partResults);
        });
      }
      if (isStale()) return unsettled();
      tracker.checked = recordChecked(
        tracker.checked,
        parts.map((part) => ({ from: part.from, to: part.to, results: found.get(part.masked) ?? [] })),
      );
      issueCount = issueResults(checkedResults(tracker.checked), ignoredOnce).length;
      report({ state: 'ready', count: issueCount });
      if (next && nextStretch(view, tracker)) scheduleBackgroundStep(view, checkGeneration);
      const shown = stretchAround(doc, view.viewport.from, view.viewport.to);
      tracker.shown = shown;
      return issuesIn(tracker, shown).map(toDiagnostic);
    } catch {
      if (!isLive() || generation !== checkGeneration) return unsettled();
      report({ state: 'error', count: 0 });
      return [];
    }
  }

  const activeSection: Extension = [
    linter(check, {
      delay: PROOFREADING_CHECK_DELAY_MS,
      needsRefresh: (update) =>
        update.transactions.some((tr) => tr.annotation(refreshCheck) === true) ||
        (update.viewportChanged && !update.docChanged && viewNeedsCheck(update)),
    }),
    scriptTracker,
    readAtOnce.of(options.readAtOnceChars ?? READ_AT_ONCE_CHARS),
    lintGutter(),
    keymap.of([{ key: 'F8', run: (view) => stepToIssue(view, true) }]),
    // Lets fit width leave room for the spelling gutter.
    EditorView.editorAttributes.of({ class: 'writer-proofreading-active' }),
  ];

  return {
    extension: section.of([]),
    setEnabled(flag, view) {
      if (disposed) return;
      enabled = flag;
      generation += 1;
      view.dispatch({ effects: section.reconfigure(flag ? activeSection : []) });
      if (flag) {
        // A long script's marks are read before its first check: until that check answers, the
        // status says it is checking, not that nothing was found.
        report(checkingStatus(view));
        forceLinting(view);
      } else {
        issueCount = 0;
        report({ state: 'disabled', count: 0 });
      }
    },
    setStatusListener(next) {
      listener = next;
      // A new listener has heard nothing yet.
      lastReported = null;
    },
    next: (view) => stepToIssue(view, true),
    previous: (view) => stepToIssue(view, false),
    dispose() {
      if (disposed) return;
      disposed = true;
      generation += 1;
      clearTimeout(backgroundStep);
      clearTimeout(idleRelease);
      stopLoad?.abort(new Error('Proofreading was disposed'));
      const pending = checker;
      checker = null;
      loadedChecker = null;
      pending?.then(
        (loaded) => loaded.dispose(),
        () => undefined,
      );
    },
  };
}
