// The bridge to the Fountain tokeniser library: its lexer run in linear time,
// its class instances copied into plain token records.

import { Lexer, rules } from 'fountain-js';
import { classifyLine, classifyLines, createLineState } from './classifier';
import { isSpeakerName, isSpeakerNameUnderText } from './speakerNames';
import { startsWithTitleKey } from './titleKeys';
import type { ScriptToken } from './tokenTypes';

/** Turns normalised Fountain text into tokens; throws on input it cannot handle. */
export type FountainTokenizer = (source: string) => ScriptToken[];

/** What the library's tokens carry; every field but `type` may be missing. */
interface LibraryToken {
  type: string;
  text?: string;
  is_title?: boolean;
  scene_number?: string;
  dual?: string;
  depth?: number;
}

// The lexer keeps two pieces of state on the class between calls: the flag
// that pairs a "^" speech with the one before it, and the title page's end.
// They are private to the library, so its version is pinned and the tests
// check both.
interface LexerState {
  lastLineWasDualDialogue: boolean;
  scanIndex: number;
}
const lexerState = Lexer as unknown as LexerState;

/** Paragraphs handed to the library's script lexer per call. */
const PARAGRAPHS_PER_RUN = 16;

const LIBRARY_SUFFIX = /\s*Please submit an issue to \S+\s*$/i;

/** A library error message without the library's request to report it upstream. */
export function cleanTokenizerMessage(message: string): string {
  return message.replace(LIBRARY_SUFFIX, '');
}

function toPlainToken(token: LibraryToken): ScriptToken {
  const plain: ScriptToken = { type: String(token.type) };
  if (typeof token.text === 'string') plain.text = token.text;
  if (token.is_title === true) plain.is_title = true;
  if (typeof token.scene_number === 'string') plain.scene_number = token.scene_number;
  if (token.dual === 'left' || token.dual === 'right') plain.dual = token.dual;
  if (typeof token.depth === 'number') plain.depth = token.depth;
  return plain;
}

/**
 * Cuts the script part into runs of whole paragraphs that the library's lexer
 * splits exactly as it would split the whole text. A cut is made only between
 * a paragraph ending and the next starting with a visible character, because
 * the library's blank-line rule reads a white-space line at either end of a
 * text differently.
 */
function paragraphRuns(body: string, paragraphsPerRun: number): string[] {
  const separators = new RegExp(rules.blank_lines.source, 'g');
  const runs: string[] = [];
  let runStart = 0;
  let pieceStart = 0;
  let piecesInRun = 0;
  for (const match of body.matchAll(separators)) {
    if (match[0].length === 0) continue;
    const at = match.index;
    const pieceEnd = at;
    piecesInRun++;
    const next = at + match[0].length;
    const endsVisible = pieceEnd > pieceStart && /\S/.test(body[pieceEnd - 1]);
    const nextStartsVisible = next < body.length && /\S/.test(body[next]);
    if (piecesInRun >= paragraphsPerRun && endsVisible && nextStartsVisible) {
      runs.push(body.slice(runStart, pieceEnd));
      runStart = next;
      piecesInRun = 0;
    }
    pieceStart = next;
  }
  runs.push(body.slice(runStart));
  return runs;
}

/** Whether the tokeniser itself reads this line as a scene heading (when it stands alone). */
export function tokenizerReadsHeading(line: string): boolean {
  return rules.scene_heading.test(line);
}

/** A heading line as the tokeniser reads one: forced with a full stop where its own rule would not take it (an EXT/INT prefix). */
export function tokenizerHeading(line: string): string {
  return tokenizerReadsHeading(line) ? line : line.replace(/^(\s*)/, '$1.');
}

/** Whether the tokeniser reads the start of this text as a title page: a title key and a colon, as the editor does. */
export function tokenizerReadsTitlePage(text: string): boolean {
  return startsWithTitleKey(text);
}

// The library's speech lexer fails on a speech whose first line under the cue
// is a lyric. Such a speech gets a stand-in dialogue line in front of the
// lyric, and the token it yields is dropped again after lexing.
const LYRIC_STAND_IN = '\uE000';

/** Where the stand-in goes in a speech that opens with a lyric: just after the cue line; -1 otherwise. */
function leadingLyricAt(paragraph: string): number {
  const speech = rules.dialogue.exec(paragraph);
  if (!speech) return -1;
  const firstLine = speech[3].split('\n').find((line) => line.length > 0);
  if (firstLine === undefined || !rules.lyrics.test(firstLine.trim())) return -1;
  const at = paragraph.indexOf('\n', speech.index + speech[1].length) + 1;
  // A line emptied under an element of one line ends its paragraph there: no speech.
  return WHITE_SPACE_LINE.test(paragraph.slice(at, paragraph.indexOf('\n', at) >>> 0)) ? -1 : at;
}

// The title page is what the editor shows as one: from a text opening with a title key and a colon
// to the first blank line, every line an entry or part of one. The library reads less: a key of
// other characters ("E-mail:", "Guión:"), a key without a value, or a line that is not indented
// under its key ended its title page, and the rest of the block printed as action on page 1; an
// indented line holding a colon ("    Theme: a kiss") became a key of its own. So the library is
// handed the title page rewritten in its terms, and what it gives is mapped back: keys of other
// characters are spelt in word characters and named again after, a key without a value gets a
// stand-in value, and a line of a value (indented or not) is indented with its colons swapped.
const COLON_STAND_IN = '\uE001';
const VALUE_STAND_IN = '\uE003';
const CONTINUED_LINE = /^(?: {3}|\t)/;
/** An entry's key: a letter of any alphabet first, up to the colon. */
const KEYED_LINE = /^([^\S\n]*)(\p{L}[^:\n]*?)([^\S\n]*:)(?!\/\/)([^\n]*)$/u;
const NOT_A_WORD_CHARACTER = /[^\w ]/g;
const BLANK_LINE_AT = /\n[^\S\n]*(?:\n|$)/;

/** The title page handed to the library, and the type of each entry whose key it could not read. */
interface TitlePageInTerms {
  text: string;
  /** Where the script below it starts in the source. */
  bodyStart: number;
  /** Per entry, in order: the type its key names when the library would misspell it, else null. */
  types: (string | null)[];
}

const entryType = (key: string): string => key.trim().toLowerCase().replace(/ /g, '_');

/** Keys that always open an entry of their own, even among the lines of a value above them. */
const PAGE_KEYS = new Set([
  'title', 'credit', 'author', 'authors', 'written_by', 'source', 'notes', 'draft_date', 'draftdate', 'date',
  'contact', 'contact_info', 'copyright', 'revision', 'revisions', 'format',
]);

/**
 * Each line of a title page's block that opens an entry, with its key and value; null for a line of
 * a value. A value written on the lines under its key is a block of its own, an address or a contact:
 * a line there holding a colon ("Phone: 555") is one of its lines unless its key is a page's own.
 */
function titleEntries(lines: readonly string[]): (RegExpExecArray | null)[] {
  let valueBelow = false;
  return lines.map((line, i) => {
    const indented = i > 0 && CONTINUED_LINE.test(line);
    const keyed = indented ? null : KEYED_LINE.exec(line);
    if (keyed && (i === 0 || !valueBelow || PAGE_KEYS.has(entryType(keyed[2])))) {
      valueBelow = keyed[4].trim() === '';
      return keyed;
    }
    valueBelow = valueBelow && !indented;
    return null;
  });
}

function titlePageInTerms(source: string): TitlePageInTerms | null {
  if (!startsWithTitleKey(source)) return null;
  const lead = /^\s*/.exec(source)?.[0].length ?? 0;
  const blank = source.slice(lead).search(BLANK_LINE_AT);
  const end = blank < 0 ? source.length : lead + blank;
  const lines = source.slice(lead, end).split('\n');
  const entries = titleEntries(lines);
  const types: (string | null)[] = [];
  const written = lines.map((line, i) => {
    const keyed = entries[i];
    if (!keyed) return (CONTINUED_LINE.test(line) ? line : `\t${line.trimStart()}`).replaceAll(':', COLON_STAND_IN);
    const [, indent, key, colon, value] = keyed;
    const readable = key.replace(NOT_A_WORD_CHARACTER, '_');
    types.push(readable === key ? null : entryType(key));
    const valueFollows = value.trim() !== '' || (i + 1 < lines.length && !entries[i + 1]);
    return `${' '.repeat(indent.length)}${readable}${colon}${valueFollows ? value : VALUE_STAND_IN}`;
  });
  return { text: source.slice(0, lead) + written.join('\n'), bodyStart: Math.min(source.length, end + 1), types };
}

/** The library's title tokens with the keys, colons and values it was handed in its terms put back. */
function titleTokensOf(page: TitlePageInTerms): LibraryToken[] {
  const tokens = Lexer.tokenizeTitlePage(page.text) as LibraryToken[];
  return tokens.map((token, i) => {
    const type = page.types[i] ?? token.type;
    const text = token.text === VALUE_STAND_IN ? '' : token.text?.replaceAll(COLON_STAND_IN, ':');
    return { ...token, type, text };
  });
}

// The library takes any paragraph holding a white-space line at its start or end for empty space
// and drops the whole of it: a speech ending in a two-space line (a blank line kept in the speech)
// before a blank line would vanish from the print. Such lines at a paragraph's start are spacing
// and are emptied. At its end, in a speech or action, the last one becomes a stand-in line that
// keeps the blank line and is taken out of the token's text again; elsewhere they are emptied.
const BLANK_LINE_STAND_IN = '\uE002';
const WHITE_SPACE_LINE = /^[^\S\n]*$/;
const LEADING_WHITE_SPACE_LINES = /^(?:[^\S\n]*\n)+/;
const KEPT_BLANK_LINE_AT_END = /\n {2}$/;

type LibraryReading = 'speech' | 'action' | 'other';

/** What the library's script lexer makes of one paragraph with no white-space line at either end, in its order of tests. */
function libraryReading(paragraph: string): LibraryReading {
  if (rules.scene_heading.test(paragraph) || rules.centered.test(paragraph) || rules.transition.test(paragraph)) return 'other';
  if (rules.dialogue.test(paragraph)) return 'speech';
  const others = [rules.section, rules.synopsis, rules.note, rules.lyrics, rules.page_break];
  return others.some((rule) => rule.test(paragraph)) ? 'other' : 'action';
}

/** The library's rules for elements of one line. */
const ONE_LINE_ELEMENTS = [rules.scene_heading, rules.transition, rules.section, rules.synopsis, rules.note, rules.lyrics, rules.page_break];

/**
 * How many white-space lines stand under a paragraph's first line when that line is an element of
 * one line (a heading, transition, section, synopsis, note, lyric or page break) and the paragraph
 * as a whole is not that element; 0 otherwise. The library would read the whole as one paragraph,
 * a heading as a cue and the others as action, where the writer sees the element end there.
 */
function keptBlanksUnderOneLineOpening(lines: readonly string[]): number {
  if (lines.length < 3 || !WHITE_SPACE_LINE.test(lines[1])) return 0;
  const opening = ONE_LINE_ELEMENTS.find((rule) => rule.test(lines[0]));
  if (!opening || opening.test(lines.join('\n'))) return 0;
  let count = 1;
  while (1 + count < lines.length && WHITE_SPACE_LINE.test(lines[1 + count])) count++;
  return count;
}

function guardWhiteSpaceEnds(paragraph: string): string {
  const lines = paragraph.split('\n');
  let first = 0;
  while (first < lines.length && WHITE_SPACE_LINE.test(lines[first])) first++;
  // White space alone prints nothing, however many such paragraphs follow each other.
  if (first === lines.length) return '';
  // Emptied, the kept blank lines under a one-line element end its paragraph there.
  const underOpening = first === 0 ? keptBlanksUnderOneLineOpening(lines) : 0;
  if (underOpening > 0) {
    const rest = guardWhiteSpaceEnds(lines.slice(1 + underOpening).join('\n'));
    return [lines[0], ...new Array<string>(underOpening).fill(''), rest].join('\n');
  }
  let last = lines.length - 1;
  while (WHITE_SPACE_LINE.test(lines[last])) last--;
  if (first === 0 && last === lines.length - 1) return paragraph;
  for (let i = 0; i < first; i++) lines[i] = '';
  if (last < lines.length - 1) {
    const core = lines.slice(first, last + 1).join('\n');
    const reading = libraryReading(core);
    const kept = [...lines.slice(first, lines.length - 1), BLANK_LINE_STAND_IN].join('\n');
    const keptReading = libraryReading(kept);
    // A name with only kept blank lines under it is a speech of blank lines, as the editor shows it.
    if (reading !== 'other' && (keptReading === reading || (reading === 'action' && keptReading === 'speech'))) {
      lines[lines.length - 1] = BLANK_LINE_STAND_IN;
    }
    else for (let i = last + 1; i < lines.length; i++) lines[i] = '';
  }
  return lines.join('\n');
}

const ASCII_ONLY = /^[\x00-\x7f]*$/;
const NOT_ASCII = /[^\x00-\x7f]/;
/** A line holding a colon with a line of text under it, kept blank lines between: "FADE IN:" over a heading reads as no name. */
const COLON_OVER_TEXT = /:.*\n(?:[^\S\n]*\n)*[^\S\n]*\S/;
const FORCED_NAME = /^\s*@/;
const FIRST_VISIBLE = /^[^\S\n]*/;

/**
 * A paragraph the library reads as a speech though its first line names no speaker by the rule the
 * editor shades it by ("Маша", a line of Japanese text, "FADE IN:"): forced to action with "!",
 * which the library takes off again. The library takes any first line without the letters a-z for
 * a name; within ASCII the two rules differ only on a colon, so other first lines are passed by.
 */
function guardSpeaker(paragraph: string): string {
  const lineEnd = paragraph.indexOf('\n');
  if (lineEnd < 0) return paragraph;
  const first = paragraph.slice(0, lineEnd);
  if ((ASCII_ONLY.test(first) && !first.includes(':')) || FORCED_NAME.test(first) || isSpeakerName(first)) return paragraph;
  if (libraryReading(paragraph) !== 'speech') return paragraph;
  const at = FIRST_VISIBLE.exec(paragraph)?.[0].length ?? 0;
  return `${paragraph.slice(0, at)}!${paragraph.slice(at)}`;
}

/** Whether a paragraph prints as a speech: the library reads one and the editor shows its speaker. */
function readsAsSpeech(paragraph: string): boolean {
  return libraryReading(paragraph) === 'speech' && guardSpeaker(paragraph) === paragraph;
}

/** Each paragraph of a guarded piece, as the library splits it, with its speaker guarded. */
function guardSpeakers(piece: string): string {
  if (!NOT_ASCII.test(piece) && !COLON_OVER_TEXT.test(piece)) return piece;
  const separators = new RegExp(rules.blank_lines.source, 'g');
  let guarded = '';
  let paragraphStart = 0;
  for (const match of piece.matchAll(separators)) {
    if (match[0].length === 0) continue;
    guarded += guardSpeaker(piece.slice(paragraphStart, match.index)) + match[0];
    paragraphStart = match.index + match[0].length;
  }
  return guarded + guardSpeaker(piece.slice(paragraphStart));
}

const LYRIC_LINE = /^[^\S\n]*~/;
/** A lyric written with a space after its "~", which the editor shows as one and the library reads as text. */
const SPACED_LYRIC = /^([^\S\n]*)~[^\S\n]+(?=\S)/gm;
/** A section, a synopsis or a page break: a line of its own wherever the editor shows it. */
const OWN_LINE = /^[^\S\n]*[#=]/;
const FORCED_HEADING_LINE = /^[^\S\n]*\.(?!\.)/;
const ELEMENT_MARKS = /[~#=]/;

type LinePart = 'lyric' | 'own' | 'text';

/** What a line of a paragraph that is no speech is to the editor; `above` is the line over it. */
function linePart(line: string, above: string | undefined): LinePart {
  if (LYRIC_LINE.test(line)) return 'lyric';
  // Action runs on across a kept blank line: a mark there is the action's text.
  return OWN_LINE.test(line) && above !== '  ' ? 'own' : 'text';
}

/**
 * A paragraph that is no speech, parted where its lyrics, sections and synopses start and end: the
 * editor shows such a line as that element wherever it stands, where the library reads a paragraph
 * mixing them with other lines as action. A part under one opens as a line under text does in the
 * editor: a name only by the stricter rule, no forced heading, so where the library would read more
 * it is forced to action with "!".
 */
function partAtOwnLines(paragraph: string): string[] {
  if (!ELEMENT_MARKS.test(paragraph)) return [paragraph];
  const lines = paragraph.split('\n');
  const kinds = lines.map((line, i) => linePart(line, lines[i - 1]));
  if (kinds.every((kind) => kind === 'text') || kinds.every((kind) => kind === 'lyric') || lines.length === 1) return [paragraph];
  if (readsAsSpeech(paragraph)) return [paragraph];
  const parts: { kind: LinePart; lines: string[] }[] = [];
  lines.forEach((line, i) => {
    const last = parts[parts.length - 1];
    if (last && last.kind === kinds[i] && kinds[i] !== 'own') last.lines.push(line);
    else parts.push({ kind: kinds[i], lines: [line] });
  });
  return parts.map(({ kind, lines: partLines }, i) => {
    const text = partLines.join('\n');
    if (i === 0 || kind !== 'text') return text;
    const first = partLines[0];
    const readsMore = FORCED_HEADING_LINE.test(first) || (libraryReading(text) === 'speech' && !isSpeakerNameUnderText(first));
    if (!readsMore) return text;
    const at = FIRST_VISIBLE.exec(text)?.[0].length ?? 0;
    return `${text.slice(0, at)}!${text.slice(at)}`;
  });
}

/**
 * A paragraph opening with a heading the editor shows, with more lines under it: the library reads a
 * heading only as a paragraph of its own, and took one over "(later)" for a speaker's name. The heading
 * is parted from the lines under it, which open as they do under a heading in the editor.
 */
function partUnderHeading(paragraph: string): string[] {
  const lineEnd = paragraph.indexOf('\n');
  const first = lineEnd < 0 ? paragraph : paragraph.slice(0, lineEnd);
  if (!HEADING_START.test(first) || classifyLine(first, createLineState()) !== 'scene-heading') return [paragraph];
  return lineEnd < 0 ? [tokenizerHeading(first)] : [tokenizerHeading(first), paragraph.slice(lineEnd + 1)];
}

/**
 * A paragraph parted under a line of notes where the editor shows a heading or a transition under
 * it: the notes print nothing, and the library read the heading or transition as action.
 */
function partUnderNotes(paragraph: string): string[] {
  if (!paragraph.includes('[[')) return [paragraph];
  const lines = paragraph.split('\n');
  const kinds = classifyLines(lines);
  const parts: string[] = [];
  let start = 0;
  for (let i = 1; i < lines.length; i++) {
    if (kinds[i - 1] !== 'note' || (kinds[i] !== 'scene-heading' && kinds[i] !== 'transition')) continue;
    parts.push(lines.slice(start, i).join('\n'));
    start = i;
  }
  if (start === 0) return [paragraph];
  parts.push(lines.slice(start).join('\n'));
  return parts;
}

const LONE_FORCED_NAME = /^[^\S\n]*@(?![^\S\n]*\^[^\S\n]*$)\S[^\n]*$/;

/**
 * A name forced with "@" alone in its paragraph: the editor shows it as a cue, which the library
 * reads only with a line under it. It is given the stand-in line, so it prints as a cue with no speech.
 */
function withLoneForcedName(paragraph: string): string {
  return LONE_FORCED_NAME.test(paragraph) ? `${paragraph}\n${BLANK_LINE_STAND_IN}` : paragraph;
}

/** How a heading's line can open: a prefix's first letter or a forcing full stop; a quick test before the classifier's. */
const HEADING_START = /^[^\S\n]*[IiEe.]/;
/** A line that may be a heading over a line in brackets: the only lines under one the normalised text leaves in its paragraph. */
const HEADING_OVER_BRACKETS = /^[^\S\n]*(?:[IiEe][^\n]*[\s\-\u2013\u2014]|\.[^\s.])[^\n]*\n[^\S\n]*\(/m;
const LINE_OPENING_WITH_AT = /^[^\S\n]*@/m;

/**
 * The script below the title page with every paragraph as the library's blank-line rule splits it
 * guarded: lyrics, sections and synopses among other lines, white space alone, white-space lines at
 * its ends or under an element of one line, a speech whose first line names no speaker, and a lyric
 * opening a speech.
 */
function guardParagraphs(body: string): string {
  // The library splits off one white-space line at the very start of the text as a blank line
  // and reads what follows as a paragraph of its own: such lines at the start print nothing.
  // A kept blank line ending the text is one of its paragraph's lines, as under a name; the library
  // would take it for the blank lines after the paragraph.
  const stripped = body.replace(LEADING_WHITE_SPACE_LINES, '');
  const text = KEPT_BLANK_LINE_AT_END.test(stripped) ? `${stripped}\n` : stripped;
  const mayNeedGuard =
    ELEMENT_MARKS.test(text) || text.includes('[[') || /\n[^\S\n]/.test(text) || NOT_ASCII.test(text) || COLON_OVER_TEXT.test(text) ||
    LINE_OPENING_WITH_AT.test(text) || HEADING_OVER_BRACKETS.test(text);
  if (!mayNeedGuard) return text;
  const separators = new RegExp(rules.blank_lines.source, 'g');
  let guarded = '';
  let pieceStart = 0;
  const guardPart = (part: string): string => {
    const ends = guardSpeakers(guardWhiteSpaceEnds(part));
    const at = ends.includes('~') ? leadingLyricAt(ends) : -1;
    return at > 0 ? `${ends.slice(0, at)}${LYRIC_STAND_IN}\n${ends.slice(at)}` : ends;
  };
  const guardPiece = (piece: string): string =>
    partUnderNotes(withLoneForcedName(piece.replace(SPACED_LYRIC, '$1~')))
      .flatMap(partUnderHeading)
      .flatMap(partAtOwnLines)
      .map(guardPart)
      .join('\n\n');
  for (const match of text.matchAll(separators)) {
    if (match[0].length === 0) continue;
    guarded += guardPiece(text.slice(pieceStart, match.index)) + match[0];
    pieceStart = match.index + match[0].length;
  }
  return guarded + guardPiece(text.slice(pieceStart));
}

function isStandIn(token: LibraryToken): boolean {
  return (token.type === 'dialogue' && token.text === LYRIC_STAND_IN) || token.text === BLANK_LINE_STAND_IN;
}

function withoutBlankLineStandIn(token: LibraryToken): LibraryToken {
  if (typeof token.text !== 'string' || !token.text.endsWith(BLANK_LINE_STAND_IN)) return token;
  return { ...token, text: token.text.slice(0, -BLANK_LINE_STAND_IN.length) };
}

/** A closing mark left after each boneyard is taken out: the outer end of one nested in another. */
const STRAY_BONEYARD_END = /\*\//g;

/** A boneyard's line breaks, which stay where it stood. */
const lineBreaksOf = (boneyard: string): string => boneyard.replace(/[^\n]+/g, '');

/**
 * The text without its boneyard, from each "/*" to the next "*\/", and without the closing marks
 * that then close nothing, so a boneyard written inside another does not print its outer end. Its
 * line breaks stay, as the editor shows its lines: the words before and after a boneyard across
 * lines stay on lines of their own, and a line it takes whole is blank.
 */
export function withoutBoneyard(text: string): string {
  if (!text.includes('*/')) return text;
  return text.replace(rules.boneyard, lineBreaksOf).replace(STRAY_BONEYARD_END, '');
}

/**
 * The library's lexer, run so its cost grows with the text: its own script
 * lexer copies the whole token list for every paragraph, so it is fed runs of
 * paragraphs, last run first, which keeps its right-to-left pairing of
 * side-by-side speeches intact across runs.
 */
export function tokenizeFountain(script: string): ScriptToken[] {
  return tokenizeFountainBefore(script, false).tokens;
}

/**
 * The tokens of a piece of script followed by more: `dualAfter` is whether the first speech after
 * it is a side-by-side one (`^`), which pairs with the piece's last speech. Answers the same for
 * the speech before the piece: whether the piece's first speech is a `^` one, or `dualAfter` when
 * the piece holds no speech. `paragraphsPerRun` is how many paragraphs go to the library at a time.
 */
export function tokenizeFountainBefore(
  script: string,
  dualAfter: boolean,
  paragraphsPerRun = PARAGRAPHS_PER_RUN,
): { tokens: ScriptToken[]; dualBefore: boolean } {
  const source = withoutBoneyard(script).replace(/\r\n|\r/g, '\n');
  lexerState.lastLineWasDualDialogue = dualAfter;
  lexerState.scanIndex = 0;
  rules.blank_lines.lastIndex = 0;

  const titlePage = titlePageInTerms(source);
  const titleTokens = titlePage ? titleTokensOf(titlePage) : [];
  const runs = paragraphRuns(guardParagraphs(source.substring(titlePage?.bodyStart ?? 0)), paragraphsPerRun);
  const runTokens: LibraryToken[][] = new Array(runs.length);
  for (let i = runs.length - 1; i >= 0; i--) runTokens[i] = Lexer.tokenizeScript(runs[i]) as LibraryToken[];

  const tokens: ScriptToken[] = titleTokens.map(toPlainToken);
  const dualBefore = lexerState.lastLineWasDualDialogue;
  for (const run of runTokens) for (const token of run) if (!isStandIn(token)) tokens.push(toPlainToken(withoutBlankLineStandIn(token)));
  return { tokens, dualBefore };
}

