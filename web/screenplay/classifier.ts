// The quick, forgiving view of a script while it is typed: one kind per line,
// decided from the line itself, the kind of the line before and, in the
// whole-text form, the neighbouring lines. It never fails.

import type { DualMarkerResult, LineKind, LineState } from './lineTypes';
import { countCapitalLetters, isSpeakerName, isSpeakerNameUnderText } from './speakerNames';

/** Scene-heading test for a trimmed line: INT/EXT-style prefix, a separator, then more text. */
export const SCENE_HEADING_PATTERN =
  /^\s*(?:(?:INT\.?\/EXT|EXT\.?\/INT|I\.?\/E|E\.?\/I|INT|EXT)\.?|EST\.)[\s\-\u2013\u2014]+\S.*$/i;

const PARENTHETICAL = /^\s*\([^)]*\)\s*$/;
const ENDS_IN_TO = /\sTO:\s*$/;
const FORCED_HEADING = /^\.[^\s.]/;
const FORCED_CUE = /^@(?!\s*\^\s*$)\S/;
const NAMED_TRANSITION =
  /^\s*(?:FADE|FADE\s+IN|FADE\s+OUT|CUT\s+TO:|DISSOLVE\s+TO:|SMASH\s+TO:|MATCH\s+CUT\s+TO:|BACK\s+TO:|WIPE\s+TO:|END\s+ON:|MONTAGE:)\s*$/i;
const CLOSING_TRANSITION = /^(?:FADE TO BLACK\.|FADE OUT\.|CUT TO BLACK\.)$/;
const FORCED_TRANSITION = /^>\s*\S/;
const CENTRED_END = /<\s*$/;
/** A line opening with a boneyard's mark, its start or a stray end: the print may leave it empty. */
const BONEYARD_MARK_OPENING = /^\s*(?:\/\*|\*\/)/;
const CLOSED_BONEYARDS = /\/\*.*?\*\//g;

const PARTIAL_KEYWORDS = [
  'INT.',
  'EXT.',
  'EST.',
  'INT./EXT.',
  'INT/EXT.',
  'I/E.',
  'CUT TO:',
  'SMASH CUT TO:',
  'MATCH CUT TO:',
  'JUMP CUT TO:',
  'DISSOLVE TO:',
  'FADE IN:',
  'FADE OUT.',
  'FADE TO BLACK.',
];

export function createLineState(previousKind: LineKind = 'empty'): LineState {
  return { previousKind, insideBoneyard: false, actionRunsOn: false, speechRunsOn: false, insideNote: false, lowerCaseAbove: false };
}

/**
 * A line of exactly two spaces: Fountain's blank line kept inside an element. It does not end the
 * paragraph it stands in, so a speech or action runs on across it.
 */
export function isKeptBlankLine(line: string): boolean {
  return line === '  ';
}

/** Tabs count as single spaces; both ends are trimmed. */
function cleanLine(line: string): string {
  return line.replace(/\t/g, ' ').trim();
}

/** Whether a line ends a paragraph: white space that is not a kept blank line. */
export function endsParagraph(line: string): boolean {
  return line.trim() === '' && !isKeptBlankLine(line);
}

function isBlank(line: string | undefined): boolean {
  return line === undefined || endsParagraph(line);
}

export function stripDualMarker(text: string): DualMarkerResult {
  const trimmed = text.trimEnd();
  if (trimmed.endsWith('^')) return { text: trimmed.slice(0, -1).trimEnd(), dual: true };
  return { text, dual: false };
}

/** Whether a line names a speaker, unforced (the rule the print reads a speech's first line by). */
export function looksLikeCue(text: string): boolean {
  return isSpeakerName(text);
}

export function isLoneCue(line: string, nextLine?: string | null): boolean {
  // The words outside boneyards take the line's kind; a stray end is the line's text. Either may be a cue.
  const whole = cleanLine(line);
  let s = whole.replace(CLOSED_BONEYARDS, ' ');
  const lastEnd = s.lastIndexOf('*/');
  if (lastEnd >= 0) s = s.slice(lastEnd + 2);
  const opening = s.indexOf('/*');
  const cue = looksLikeCue(whole) || looksLikeCue((opening >= 0 ? s.slice(0, opening) : s).trim());
  // A line a boneyard opens, or runs on into from the cue's own line, may print as an empty line: the cue over it may be alone.
  return cue && (isBlank(nextLine ?? undefined) || BONEYARD_MARK_OPENING.test(nextLine ?? '') || opening >= 0);
}

export function isPartialKeyword(text: string): boolean {
  if (text.length < 2) return false;
  if (text.endsWith(' TO')) return true;
  return PARTIAL_KEYWORDS.some((word) => word.startsWith(text));
}

function isTransition(s: string): boolean {
  if (NAMED_TRANSITION.test(s)) return true;
  if (CLOSING_TRANSITION.test(s) || ENDS_IN_TO.test(s)) return true;
  return FORCED_TRANSITION.test(s) && !CENTRED_END.test(s);
}

/** Whether a line has a parenthetical's shape: one pair of brackets around the whole of it. */
export function isParentheticalLine(line: string): boolean {
  return PARENTHETICAL.test(line);
}

function isSpeechKind(kind: LineKind): boolean {
  return kind === 'character' || kind === 'parenthetical' || kind === 'dialogue';
}

/** Whether the line to classify stands in a speech: after its cue, a parenthetical, dialogue, or a lyric sung in it. */
function inSpeech(state: LineState): boolean {
  return isSpeechKind(state.previousKind) || state.speechRunsOn;
}

const NOTE_OPENING = /^(?:\[\[|\/\/|note:)/;
const LOWER_CASE = /[a-z]/;
const CLOSED_NOTES = /\[\[[\s\S]*?\]\]/g;

/** Whether a line is closed notes and nothing else. */
function isWholeNote(s: string): boolean {
  return s.startsWith('[[') && s.endsWith(']]') && s.replace(CLOSED_NOTES, '').trim() === '';
}

/** Whether a note is still open after a line of it: its last "[[" stands after its last "]]". */
function leavesNoteOpen(s: string, open: boolean): boolean {
  const close = s.lastIndexOf(']]');
  const opening = s.lastIndexOf('[[');
  return opening >= 0 || close >= 0 ? opening > close : open;
}

/** A kept blank line is part of the speech, action or note it stands in; elsewhere it is an empty line. */
function keptBlankKind(state: LineState): LineKind {
  if (state.insideBoneyard) return 'boneyard';
  if (state.insideNote) return 'note';
  if (inSpeech(state)) return 'dialogue';
  return state.previousKind === 'action' ? 'action' : 'empty';
}

/**
 * What the lines after the one being classified say about its marks: a "/*" or "[[" never closed
 * is no mark, and its text prints. Without it, every mark is taken to close.
 */
export interface MarkCloses {
  /** Whether a "*\/" stands on a line after this one. */
  boneyardClosesBelow(): boolean;
  /** Whether a "]]" stands on a line after this one in its paragraph. */
  noteClosesBelow(): boolean;
}

/** After a boneyard the print leaves an empty line where it stood, unless words follow its end. */
function startsAfresh(previous: LineKind): boolean {
  return previous === 'empty' || previous === 'boneyard';
}

/**
 * The words after a boneyard's end on its line print: the line takes their kind. After a boneyard of
 * one line they stand where the line does; after one whose end opens its line, under an empty line.
 */
function kindAfterBoneyard(s: string, close: number, state: LineState, closes: MarkCloses | undefined): LineKind {
  const rest = s.slice(close + 2).trim();
  if (rest === '') return 'boneyard';
  if (close === 0) state.previousKind = 'empty';
  return kindOf(rest, state, closes);
}

/** Whether the "/*" at `opening` opens a boneyard: one closes on its line or below it. */
function opensBoneyard(s: string, opening: number, closes: MarkCloses | undefined): boolean {
  return s.includes('*/', opening + 2) || !closes || closes.boneyardClosesBelow();
}

/**
 * A boneyard opened after a line's words: the print drops it to its end, so the line takes the kind
 * of what is left of it, and the boneyard runs on below unless it closes on the line or nothing closes it.
 */
function kindBeforeBoneyard(s: string, opening: number, state: LineState, closes: MarkCloses | undefined): LineKind {
  const close = s.indexOf('*/', opening + 2);
  if (close >= 0) return kindOf(`${s.slice(0, opening).trimEnd()} ${s.slice(close + 2).trimStart()}`.trim(), state, closes);
  const kind = kindOf(s.slice(0, opening).trimEnd(), state, closes);
  state.insideBoneyard = true;
  return kind;
}

function kindOf(s: string, state: LineState, closes?: MarkCloses): LineKind {
  if (state.insideBoneyard) {
    const close = s.indexOf('*/');
    if (close < 0) return 'boneyard';
    state.insideBoneyard = false;
    return kindAfterBoneyard(s, close, state, closes);
  }
  if (s.startsWith('/*')) {
    const close = s.indexOf('*/', 2);
    if (close >= 0) return kindAfterBoneyard(s, close, state, closes);
    if (!closes || closes.boneyardClosesBelow()) {
      state.insideBoneyard = true;
      return 'boneyard';
    }
  }
  const opening = s.indexOf('/*', 1);
  if (opening > 0 && opensBoneyard(s, opening, closes)) return kindBeforeBoneyard(s, opening, state, closes);
  // The outer end of a boneyard written inside another closes nothing and prints nothing.
  if (s === '*/') return 'boneyard';
  // A note spans the lines of its paragraph, which print nothing of it; a blank line ends both.
  if (state.insideNote) {
    state.insideNote = s !== '' && leavesNoteOpen(s, true);
    // The line that closes it is the note's unless words follow, which print.
    if (state.insideNote || (s !== '' && s.endsWith(']]'))) return 'note';
  }
  if (s === '') return 'empty';
  if (PARENTHETICAL.test(s)) return 'parenthetical';
  if (s.startsWith('~')) return 'lyrics';
  const previous = state.previousKind;
  // A line of notes alone prints nothing in a speech, which runs on under it.
  if (inSpeech(state)) return isWholeNote(s) ? 'note' : 'dialogue';
  if (state.actionRunsOn) return 'action';
  if (s.startsWith('!') && !ENDS_IN_TO.test(s)) return 'action';
  // A heading or a transition prints as one only in a paragraph of its own: directly under action
  // it is action (a heading under a line of capitals, "FADE IN:", is parted from it).
  if (SCENE_HEADING_PATTERN.test(s)) return previous === 'action' && state.lowerCaseAbove ? 'action' : 'scene-heading';
  // A paragraph's first line: the print parts a heading from what follows it.
  const opensParagraph = startsAfresh(previous) || previous === 'scene-heading';
  if (opensParagraph && FORCED_HEADING.test(s)) return 'scene-heading';
  if (isTransition(s)) return previous === 'action' ? 'action' : 'transition';
  if (s.startsWith('#')) return 'section';
  if (s.startsWith('=')) return 'synopsis';
  if (NOTE_OPENING.test(s)) {
    const opens = s.startsWith('[[') && leavesNoteOpen(s, false);
    // A note its paragraph never closes is no note: its text prints.
    if (!opens || !closes || closes.noteClosesBelow()) {
      state.insideNote = opens;
      return 'note';
    }
  }
  if (opensParagraph && FORCED_CUE.test(s)) return 'character';
  // A paragraph's first line is a name by the print's rule; a line under text by its stricter one.
  if (opensParagraph ? looksLikeCue(s) : isSpeakerNameUnderText(s)) return 'character';
  return 'action';
}

/**
 * The kind of one line, and the state after it. Given `closes`, a "/*" or "[[" that nothing closes
 * is read as text; without it, as the mark it opens.
 */
export function classifyLine(line: string, state: LineState, closes?: MarkCloses): LineKind {
  const keptBlank = isKeptBlankLine(line);
  const speechBefore = inSpeech(state);
  const kind = keptBlank ? keptBlankKind(state) : kindOf(cleanLine(line), state, closes);
  state.previousKind = kind;
  state.actionRunsOn = keptBlank && kind === 'action';
  // A lyric sung in a speech, or a note in one, carries the speech on: the line after it is dialogue, as it prints.
  state.speechRunsOn = (kind === 'lyrics' || kind === 'note') && speechBefore;
  if (kind !== 'note') state.insideNote = false;
  state.lowerCaseAbove = LOWER_CASE.test(line);
  return kind;
}

/**
 * The classifier's state after a line, from the line's kind and text alone: a line carries only its
 * kind, whether it leaves a boneyard open and whether it is a kept blank line in action. Null for the
 * lines that do not tell: a lyric or a line of notes, which carry a speech on only when in one, and a boneyard
 * line with a "/*" after its last end, which opens a boneyard only when one closes below.
 */
export function stateAfterLine(kind: LineKind, line: string): LineState | null {
  const after = stateAfterKind(kind, line);
  if (after) after.lowerCaseAbove = LOWER_CASE.test(line);
  return after;
}

/** Whether a line holds a "/*" after its last "*\/": it leaves a boneyard open if one closes below. */
export function leavesBoneyardMark(line: string): boolean {
  const opening = line.lastIndexOf('/*');
  return opening >= 0 && opening >= line.lastIndexOf('*/') - 1;
}

function stateAfterKind(kind: LineKind, line: string): LineState | null {
  if (kind === 'lyrics') return null;
  const lastClose = line.lastIndexOf('*/');
  // A "/*" after the line's last end opens a boneyard if one closes below: the line does not tell.
  const opensAtEnd = leavesBoneyardMark(line);
  if (kind === 'note') return opensAtEnd || isWholeNote(cleanLine(line)) ? null : noteStateAfter(line);
  if (kind !== 'boneyard') return opensAtEnd ? null : { ...createLineState(kind), actionRunsOn: kind === 'action' && isKeptBlankLine(line) };
  if (lastClose < 0) return { ...createLineState(kind), insideBoneyard: true };
  return opensAtEnd ? null : createLineState(kind);
}

/**
 * After a note line: open when its last "[[" stands after its last "]]"; a line of neither mark is a
 * note's inner line, which leaves it open, unless it is a note by its own opening ("// cut"), which
 * may as well stand alone: that does not tell.
 */
function noteStateAfter(line: string): LineState | null {
  const s = cleanLine(line);
  const marked = s.includes('[[') || s.includes(']]');
  if (!marked && NOTE_OPENING.test(s)) return null;
  return { ...createLineState('note'), insideNote: leavesNoteOpen(s, true) };
}

/** Where the classifier stands before the first line it is given: after `lineBefore` (null at the top), in `state`. */
export interface ClassifierStart {
  state: LineState;
  lineBefore: string | null;
  /** The text's lines after those given, by index counted from the first given; null past the end. */
  lineAfter?: (index: number) => string | null;
  /** Whether a "*\/" stands on a line of the text after the given line `index` (counted from the first given). */
  boneyardClosesBelow?: (index: number) => boolean;
}

/** How far below a "[[" its paragraph is read for the "]]" that closes it. */
export const NOTE_REACH = 1_000;

/** The last of `lines` holding "*\/", or -1. */
function lastLineWithClose(lines: readonly string[]): number {
  for (let i = lines.length - 1; i >= 0; i--) if (lines[i].includes('*/')) return i;
  return -1;
}

/** What the lines after line `index` say about its marks; one per pass, moved from line to line. */
export class MarksBelow implements MarkCloses {
  index = 0;
  constructor(
    private readonly lines: readonly string[],
    private readonly lineAfter: (index: number) => string | null,
    private readonly closesBelow: (index: number) => boolean,
  ) {}
  private line(at: number): string | null {
    return at < this.lines.length ? this.lines[at] : this.lineAfter(at);
  }
  boneyardClosesBelow(): boolean {
    return this.closesBelow(this.index);
  }
  noteClosesBelow(): boolean {
    for (let at = this.index + 1; at <= this.index + NOTE_REACH; at++) {
      const line = this.line(at);
      if (line === null || endsParagraph(line)) return false;
      if (line.includes(']]')) return true;
    }
    return false;
  }
}

const NO_LINE = (): null => null;

/** What `lines`, a whole text, say of the marks of each of them, `index` the line being classified. */
export function marksBelowIn(lines: readonly string[]): MarksBelow {
  let lastClose: number | null = null;
  return new MarksBelow(lines, NO_LINE, (index) => (lastClose ??= lastLineWithClose(lines)) > index);
}

/**
 * Whether the print reads an empty line under line `index`, which left the classifier in `state`: a
 * blank line, or one a boneyard takes whole (the print drops the boneyard and keeps the line).
 * Null when there is no line under it.
 */
function printsEmptyBelow(lines: readonly string[], index: number, state: LineState, below: MarksBelow): boolean | null {
  if (index + 1 >= lines.length) return null;
  const next = lines[index + 1];
  if (isBlank(next)) return true;
  // A boneyard keeps its line breaks in the print: a line it takes whole, or up to its end, prints empty.
  if (!state.insideBoneyard && !next.includes('/*') && !next.includes('*/')) return false;
  below.index = index + 1;
  const kind = classifyLine(next, { ...state }, below);
  below.index = index;
  return kind === 'boneyard';
}

/** Whether an unforced cue at line `index` holds up against its neighbours and the cursor. */
function cueStands(lines: readonly string[], index: number, cue: string, cursorLine: number | null, lineBefore: string | null, emptyBelow: boolean | null): boolean {
  const hasNext = emptyBelow !== null;
  if (emptyBelow === false) return true;
  const before = index > 0 ? lines[index - 1] : lineBefore;
  if (before !== null && !isBlank(before)) return false;
  if (index === cursorLine) {
    const bare = stripDualMarker(cue).text;
    return countCapitalLetters(bare) >= 2 && !isPartialKeyword(bare);
  }
  return cursorLine === index + 1 && hasNext;
}

/**
 * One kind per line, `cursorLine` counted from the first of `lines`. Given `start`, the lines are
 * classified as they would be following the line and state it names, so a long text can be
 * classified a run at a time from the state the run before left; what it says of the lines after
 * them tells whether a mark opened in them closes. A "/*" or "[[" that nothing closes is text.
 */
const OWN_LINE_KINDS: ReadonlySet<LineKind> = new Set(['section', 'synopsis', 'lyrics']);

export function classifyLines(lines: readonly string[], cursorLine: number | null = null, start?: ClassifierStart): LineKind[] {
  const state = start ? { ...start.state } : createLineState();
  const lineBefore = start?.lineBefore ?? null;
  const below =
    start?.boneyardClosesBelow && start.lineAfter ? new MarksBelow(lines, start.lineAfter, start.boneyardClosesBelow) : marksBelowIn(lines);
  const kinds: LineKind[] = new Array(lines.length);
  // A transition with a line of text under it, whose kind waits on that line's.
  let transitionOver = -1;
  for (let i = 0; i < lines.length; i++) {
    below.index = i;
    let kind = classifyLine(lines[i], state, below);
    if (kind === 'character') {
      const cue = cleanLine(lines[i]);
      if (!FORCED_CUE.test(cue) && !cueStands(lines, i, cue, cursorLine, lineBefore, printsEmptyBelow(lines, i, state, below))) {
        kind = 'action';
        state.previousKind = 'action';
      }
    }
    if (i > 0 && transitionOver === i - 1) {
      // A transition with text under it stands only over what the print parts from it: a cue, a
      // heading, or a section, synopsis or lyric, each a line of its own.
      const parted = kind === 'character' || OWN_LINE_KINDS.has(kind) || (kind === 'scene-heading' && !LOWER_CASE.test(lines[i - 1]));
      if (!parted) {
        kinds[i - 1] = 'action';
        if (kind === 'transition' || kind === 'scene-heading') {
          kind = 'action';
          state.previousKind = 'action';
        }
      }
    }
    if (kind === 'transition' && printsEmptyBelow(lines, i, state, below) === false && !isKeptBlankLine(lines[i + 1])) transitionOver = i;
    kinds[i] = kind;
  }
  return kinds;
}

export function canStartCue(line: string, previousLineBlank: boolean): boolean {
  if (!previousLineBlank) return false;
  const trimmed = line.trim();
  if (classifyLine(trimmed, createLineState()) !== 'character') return false;
  return !isPartialKeyword(stripDualMarker(trimmed).text);
}
