// Suggestions while typing: cues, cue extensions, scene-heading prefixes, locations and times of
// day, all drawn from what the script already holds and offered in a fixed order.

import { startCompletion, pickedCompletion, type Completion, type CompletionContext, type CompletionResult } from '@codemirror/autocomplete';
import type { EditorState } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { normalizeCue } from '../screenplay/cast';
import { locationKey, parseSceneHeading } from '../screenplay/locations';
import type { LineKind } from '../screenplay/lineTypes';
import { lineKindAt, lineKindField, type LineKinds } from './lineKinds';
import { inTitlePage as lineInTitlePage } from './titlePageLines';
import { makeCue } from './typingHelpers';
import { cueWaitingField } from './cueWaiting';

export interface CompletionEntry {
  label: string;
  count: number;
  /** 1-based line of the last occurrence. */
  lastLine: number;
}

export interface CompletionStatistics {
  characters: CompletionEntry[];
  locations: CompletionEntry[];
  times: CompletionEntry[];
}

export const CUE_TRANSITIONS = [
  'CUT TO:', 'DISSOLVE TO:', 'SMASH CUT TO:', 'MATCH CUT TO:', 'JUMP CUT TO:',
  'FADE TO:', 'FADE OUT.', 'FADE TO BLACK.', 'CUT TO BLACK.',
];
export const CUE_EXTENSIONS = ['V.O.)', 'O.S.)', "CONT'D)", 'O.C.)'];
export const HEADING_PREFIXES = ['INT. ', 'EXT. ', 'INT./EXT. ', 'EST. '];
export const DEFAULT_TIMES = ['DAY', 'NIGHT', 'CONTINUOUS', 'LATER', 'MORNING', 'EVENING', 'MOMENTS LATER', 'SAME'];

class Tally {
  private readonly entries = new Map<string, CompletionEntry>();
  add(key: string, label: string, line: number, count = 1) {
    const entry = this.entries.get(key);
    if (entry) {
      entry.count += count;
      entry.lastLine = line;
    } else {
      this.entries.set(key, { label, count, lastLine: line });
    }
  }
  /** Adds the entries of a tally of later lines, whose lines are numbered from `offset` + 1. */
  addLater(later: Tally, offset: number) {
    for (const [key, entry] of later.entries) this.add(key, entry.label, entry.lastLine + offset, entry.count);
  }
  sorted(): CompletionEntry[] {
    return [...this.entries.values()].sort((a, b) => b.count - a.count || b.lastLine - a.lastLine);
  }
}

interface Tallies {
  characters: Tally;
  locations: Tally;
  times: Tally;
}

const newTallies = (): Tallies => ({ characters: new Tally(), locations: new Tally(), times: new Tally() });

/** Tallies of lines whose kinds are `kinds`, numbered from 1; `lineText` gives the text of a 0-based line. */
function tallyLines(lineText: (index: number) => string, kinds: Iterable<LineKind>): Tallies {
  const { characters, locations, times } = newTallies();
  let index = -1;
  for (const kind of kinds) {
    index++;
    if (kind === 'character') {
      const key = normalizeCue(lineText(index).trim().replace(/^@/, ''));
      if (key) characters.add(key, key, index + 1);
    } else if (kind === 'scene-heading') {
      const heading = parseSceneHeading(lineText(index).trim());
      if (heading?.locationKey) locations.add(heading.locationKey, heading.locationName.toUpperCase(), index + 1);
      if (heading?.timeOfDay) times.add(heading.timeOfDay, heading.timeOfDay, index + 1);
    }
  }
  return { characters, locations, times };
}

function sortedStatistics({ characters, locations, times }: Tallies): CompletionStatistics {
  return { characters: characters.sorted(), locations: locations.sorted(), times: times.sorted() };
}

/** `lineText` gives the text of a 0-based line; only cue and heading lines are read. */
export function computeCompletionStatistics(
  lineText: (index: number) => string,
  kinds: Iterable<LineKind>,
): CompletionStatistics {
  return sortedStatistics(tallyLines(lineText, kinds));
}

/** Statistics per document version, built when first asked for. */
const statisticsCache = new WeakMap<LineKinds, CompletionStatistics>();

/**
 * The tallies of each chunk of kinds, its lines numbered within it. A chunk is replaced whenever a
 * cue or heading line in it is edited, so its tallies hold for as long as it does.
 */
const chunkTallies = new WeakMap<readonly LineKind[], Tallies>();

export function completionStatistics(state: EditorState): CompletionStatistics {
  const kinds = state.field(lineKindField);
  let statistics = statisticsCache.get(kinds);
  if (!statistics) {
    const { doc } = state;
    const total = newTallies();
    kinds.list.forEachChunk((chunk, start) => {
      const lineText = (index: number) => doc.line(start + index + 1).text;
      let tallies: Tallies;
      if (start + chunk.length <= kinds.classified) {
        tallies = chunkTallies.get(chunk) ?? tallyLines(lineText, chunk);
        chunkTallies.set(chunk, tallies);
      } else if (start < kinds.classified) {
        tallies = tallyLines(lineText, chunk.slice(0, kinds.classified - start));
      } else {
        return;
      }
      total.characters.addLater(tallies.characters, start);
      total.locations.addLater(tallies.locations, start);
      total.times.addLater(tallies.times, start);
    });
    statistics = sortedStatistics(total);
    statisticsCache.set(kinds, statistics);
  }
  return statistics;
}

/** Labels of entries, leaving out one whose only occurrence is the line being typed. */
function labelsBesides(entries: readonly CompletionEntry[], lineNumber: number): string[] {
  return entries.filter((entry) => !(entry.count === 1 && entry.lastLine === lineNumber)).map((entry) => entry.label);
}

interface Candidate {
  label: string;
  detail?: string;
  insert: string;
  reopen?: boolean;
}

/** Candidates the typed text begins; nothing when the typed text already is one of them. */
function matching(candidates: readonly Candidate[], typed: string): Candidate[] {
  const wanted = typed.trim().toUpperCase();
  if (candidates.some((candidate) => candidate.label.toUpperCase() === wanted)) return [];
  return candidates.filter((candidate) => candidate.label.toUpperCase().startsWith(wanted));
}

function applyCandidate(candidate: Candidate): Completion['apply'] {
  return (view: EditorView, completion: Completion, from: number, to: number) => {
    view.dispatch({
      changes: { from, to, insert: candidate.insert },
      selection: { anchor: from + candidate.insert.length },
      userEvent: 'input.complete',
      annotations: pickedCompletion.of(completion),
      scrollIntoView: true,
    });
    if (candidate.reopen) startCompletion(view);
  };
}

function result(candidates: readonly Candidate[], typed: string, from: number, to: number): CompletionResult | null {
  const offered = matching(candidates, typed);
  if (offered.length === 0) return null;
  const matched = typed.trim().length;
  return {
    from,
    to,
    filter: false,
    getMatch: () => (matched > 0 ? [0, matched] : []),
    options: offered.map((candidate) => ({
      label: candidate.label,
      detail: candidate.detail,
      apply: applyCandidate(candidate),
    })),
  };
}

const NO_SUGGESTIONS_KINDS = new Set<LineKind>(['dialogue', 'parenthetical', 'lyrics', 'note', 'boneyard', 'section', 'synopsis']);
const EXTENSION_BEING_TYPED = /^([^()]*)\(([^()]*)$/;
const HEADING_PREFIX_TYPED = /^\.?(?:(?:INT\.?\s*\/\s*EXT|EXT\.?\s*\/\s*INT)\.?|I\/E\.?|INT\.|EXT\.|EST\.)\s+/i;
const PARTIAL_PREFIX = /^\.?([A-Za-z/.]{2,8})$/;
const HAS_LETTER = /\p{L}/u;

function qualifiesAsName(text: string, namesOnly: boolean): boolean {
  if (!HAS_LETTER.test(text)) return false;
  return namesOnly || (text === text.toUpperCase() && text.trim().length >= 2);
}

function cueCandidates(
  statistics: CompletionStatistics,
  lineNumber: number,
  typed: string,
  forced: boolean,
  namesOnly: boolean,
): Candidate[] {
  const characters = labelsBesides(statistics.characters, lineNumber).map((label) => ({
    label,
    detail: 'character',
    insert: forced ? label : makeCue(label),
  }));
  if (namesOnly || typed.trim().length < 2) return characters;
  return [...characters, ...CUE_TRANSITIONS.map((label) => ({ label, detail: 'transition', insert: label }))];
}

function locationResult(
  statistics: CompletionStatistics,
  lineNumber: number,
  typed: string,
  to: number,
): CompletionResult | null {
  const separator = typed.lastIndexOf(' - ');
  if (separator >= 0) {
    const typedTime = typed.slice(separator + 3);
    const known = labelsBesides(statistics.times, lineNumber);
    const times = [...known, ...DEFAULT_TIMES.filter((time) => !known.includes(time))];
    return result(times.map((label) => ({ label, detail: 'time', insert: label })), typedTime, to - typedTime.length, to);
  }
  const known = labelsBesides(statistics.locations, lineNumber);
  if (!/-\s*$/.test(typed)) {
    const key = locationKey(typed);
    if (key && known.some((label) => locationKey(label) === key)) return null;
  }
  const locations = known.map((label) => ({
    label,
    detail: 'location',
    insert: `${label} - `,
    reopen: true,
  }));
  return result(locations, typed, to - typed.length, to);
}

export function screenplayCompletionSource(context: CompletionContext): CompletionResult | null {
  const { state, pos } = context;
  const { doc } = state;
  const line = doc.lineAt(pos);
  if (line.text.slice(pos - line.from).trim() !== '') return null;

  const before = line.text.slice(0, pos - line.from);
  const kind = lineKindAt(state, line.number);
  const waiting = state.field(cueWaitingField, false) === line.number;
  const previousBlank = line.number === 1 || doc.line(line.number - 1).text.trim() === '';
  const inTitlePage = lineInTitlePage(state, line.number);

  if (kind === 'boneyard' || inTitlePage || /^\s/.test(before) || before.endsWith('^')) return null;

  const forced = before.startsWith('@');
  const rest = forced ? before.slice(1) : before;
  const restFrom = line.from + (forced ? 1 : 0);
  const statistics = () => completionStatistics(state);

  const extension = EXTENSION_BEING_TYPED.exec(rest);
  if (extension && (waiting || previousBlank) && qualifiesAsName(extension[1], forced || waiting)) {
    const partial = extension[2];
    const candidates = CUE_EXTENSIONS.map((label) => ({ label, insert: label }));
    return result(candidates, partial, pos - partial.length, pos);
  }

  const restHasParenthesis = /[()]/.test(rest);
  if (waiting) {
    if (restHasParenthesis) return null;
    return result(cueCandidates(statistics(), line.number, rest, forced, true), rest, restFrom, pos);
  }

  if (!previousBlank || NO_SUGGESTIONS_KINDS.has(kind) || before.trim() === '') return null;

  const prefix = HEADING_PREFIX_TYPED.exec(before);
  if (prefix) {
    return locationResult(statistics(), line.number, before.slice(prefix[0].length), pos);
  }

  const partialPrefix = PARTIAL_PREFIX.exec(before);
  if (partialPrefix && HEADING_PREFIXES.some((p) => p.startsWith(partialPrefix[1].toUpperCase()))) {
    const typed = partialPrefix[1];
    const candidates = HEADING_PREFIXES.map((p) => ({ label: p.trimEnd(), detail: 'scene heading', insert: p, reopen: true }));
    return result(candidates, typed, pos - typed.length, pos);
  }

  if (!restHasParenthesis && qualifiesAsName(rest, forced)) {
    return result(cueCandidates(statistics(), line.number, rest, forced, forced), rest, restFrom, pos);
  }
  return null;
}
