// Word paragraphs placed where they would stand on a screenplay page, and laid out as
// pages of positioned text for the PDF import's reading of printed screenplays.

import { isAllCaps, isCueCase, SCENE_HEADING_SHAPE, SCENE_HEADING_START } from './pdfPatterns';
import type { KnownKind, PdfPage, TextRun } from './pdfTypes';
import type { DocxAlign, DocxParagraph } from './docxTypes';

export type DocxElementKind =
  | 'scene_heading'
  | 'parenthetical'
  | 'character'
  | 'dialogue'
  | 'transition'
  | 'action'
  | 'centered'
  | 'section'
  | 'synopsis'
  | 'note'
  | 'page_break';

export interface NormalizedParagraph {
  lines: string[];
  indent: number;
  align: DocxAlign | null;
  style: DocxElementKind | null;
  /** The kind came from a mark typed before the text ("@", "!"), not from a style. */
  typed?: true;
  /** Marks for the notes it refers to, written after its last line once it is placed and read. */
  notes?: string;
  /** The table row it stands in; absent outside tables. */
  row?: number;
  pageBreakBefore: boolean;
  pageBreakAfter: boolean;
}

/** Where a paragraph stands; `cue` marks a character cue, kept on the page of its speech. */
export type Position = { kind: 'left'; x: number; cue?: true } | { kind: 'right' } | { kind: 'center' };

const PAGE_WIDTH = 612;
const PAGE_HEIGHT = 792;
const CHAR_WIDTH = 7.2;
const LINE_HEIGHT = 12;
const FIRST_BASELINE = 720;
const LOWEST_BASELINE = 72;
const LEFT_MARGIN = 108;
const RIGHT_EDGE = 540;
const TAB_INDENT = 36;
const COLUMN = { character: 266.4, parenthetical: 223.2, dialogue: 180 } as const;
const CUE_LINES = 3;
const INDENT_BUCKET = 4;
const INDENT_STEP = 18;
const MAX_CUE_LENGTH = 40;
const PARAGRAPH_GAP = 24;

/** The extensions only a cue carries: continued, voice-over, off screen, off camera. */
const SPEAKER_EXTENSION = /\((?:CONT'?D|CONTINUED|V\.O\.?|O\.S\.?|O\.C\.?)\)$/;
/** Lines that are never a speaker's name. */
const TRANSITION = /(?:\bTO:|^FADE (?:IN|OUT)[.:]?|^CUT TO BLACK\.|^FADE TO BLACK\.)$/;
/** Transitions set at the right; "FADE IN:" opens a script at the action margin, where it stays. */
const RIGHT_TRANSITION = /(?:\bTO:|^FADE OUT[.:]?|^CUT TO BLACK\.|^FADE TO BLACK\.)$/;

export function styleKind(styleId: string | null | undefined): DocxElementKind | null {
  if (!styleId) return null;
  const id = styleId.toLowerCase();
  if (id.includes('scene') || id.includes('slug')) return 'scene_heading';
  if (id.includes('parenthetical') || id.includes('wryly')) return 'parenthetical';
  if (id.includes('character') || id.includes('cue')) return 'character';
  if (id.includes('dialog')) return 'dialogue';
  if (id.includes('transition')) return 'transition';
  if (/^action\d*$/.test(id)) return 'action';
  if (id.includes('center')) return 'centered';
  return null;
}

/**
 * A heading's opening closed by the ideographic full stop ("INT。 病院-日"), as Japanese and Chinese
 * scripts type it. The script's own text reads such a line as action, never as a speaker.
 */
const IDEOGRAPHIC_HEADING_START = /^(?:INT\/EXT|EXT\/INT|INT|EXT|EST|I\/E|E\/I)\u3002/i;

/** Begins like a heading in English, or has a heading's shape in any language ("WNĘTRZE. KOŚCIÓŁ - DZIEŃ"). */
function readsAsHeading(line: string): boolean {
  return SCENE_HEADING_START.test(line) || SCENE_HEADING_SHAPE.test(line);
}

/** A line that cleaning would change; most lines are already clean. */
const UNCLEAN = /^\s|\s$|\t|\s\s/;

function cleanLine(line: string): string {
  if (!UNCLEAN.test(line)) return line;
  return line
    .replace(/^\t+/, '')
    .replace(/\t/g, '  ')
    .replace(/\s+$/, '')
    .replace(/\s{2,}/g, ' ')
    .trim();
}

/**
 * Elements forced the way the script's own text forces them, as a writer who drafts in plain
 * paragraphs types them: a full stop before a scene heading, ">" before a transition, "> <" around
 * centred text, "@" before a speaker's name, "!" before action. Read by shape, they passed for
 * action, or for a speaker whose speech then took in the next paragraph; a name not in capitals
 * lost its speech, and a mark kept as text printed.
 */
const FORCED_HEADING = /^\.([^\s.].*)$/;
const FORCED_CENTRED = /^>\s*(\S.*?)\s*<$/;
const FORCED_TRANSITION = /^>\s*(\S.*)$/;
/** A name, not a sentence: no full stop, question or exclamation mark at its end. */
const FORCED_CUE = /^@([^\s@].{0,59}?)$/;
const FORCED_ACTION = /^!([^\s!].*)$/;
/**
 * A section ("# Act 1") or synopsis ("= She leaves.") typed at the margin: the writer's outline,
 * which never prints, and a page break ("==="). Kept with their marks. A section's marks stand
 * apart from its words: "#1 FAN" at the margin is a speaker.
 */
const TYPED_SECTION = /^#+\s+\S/;
const TYPED_SYNOPSIS = /^=(?!==)\s*\S/;
const TYPED_PAGE_BREAK = /^={3,}$/;
/** A paragraph that is one note and nothing else, over one line or several. */
const TYPED_NOTE = /^\[\[(?:(?!\]\])[\s\S])*\]\]$/;

/** The first characters of every typed section, synopsis, page break and forced element. */
const MARK_FIRST = new Set(['#', '=', '.', '>', '@', '!']);

function outlineElement(line: string, indent: number): { style: DocxElementKind; text: string } | null {
  if (indent > 0) return null;
  if (TYPED_SECTION.test(line)) return { style: 'section', text: line };
  if (TYPED_PAGE_BREAK.test(line)) return { style: 'page_break', text: line };
  return TYPED_SYNOPSIS.test(line) ? { style: 'synopsis', text: line } : null;
}

function forcedElement(line: string): { style: DocxElementKind; text: string } | null {
  const heading = FORCED_HEADING.exec(line);
  if (heading) return { style: 'scene_heading', text: heading[1] };
  const centred = FORCED_CENTRED.exec(line);
  if (centred) return { style: 'centered', text: centred[1] };
  const transition = FORCED_TRANSITION.exec(line);
  if (transition) return { style: 'transition', text: transition[1] };
  const cue = FORCED_CUE.exec(line);
  if (cue && !/[.!?]$/.test(cue[1])) return { style: 'character', text: cue[1] };
  const action = FORCED_ACTION.exec(line);
  return action ? { style: 'action', text: action[1] } : null;
}

/**
 * A heading that names no place, typed in capitals at the margin as a scene opens on it: an insert,
 * a title card, a montage. Its first words say so; no line of action opens with them in capitals.
 */
const PLACELESS_HEADING = /^(?:INSERT|TITLE CARD|MONTAGE|SERIES OF SHOTS)(?:\s*$|\s*[-:\u2013\u2014]|\s+(?:OF|ON)\b)/;

function isPlacelessHeading(line: string, paragraph: DocxParagraph, indent: number): boolean {
  return indent === 0 && paragraph.align !== 'center' && paragraph.align !== 'right' && line.length <= 60 && isAllCaps(line) && PLACELESS_HEADING.test(line);
}

/** Blanks typed before a line to set it in a column, as on a typewriter; fewer are a slip of the keys. */
const LEAST_TYPED_INDENT = 4;

/**
 * Where the first line's text starts: the paragraph's indents, then each Tab pressed before it
 * moving to the paragraph's next tab stop (or 36 points on where it sets none), then blanks typed
 * to set it further in, each a character of the page's grid.
 */
function firstLineIndent(paragraph: DocxParagraph, firstLine: string): number {
  let at = Math.max(0, paragraph.indentLeft) + Math.max(0, paragraph.firstLine);
  const leading = /^[\t ]*/.exec(firstLine)?.[0] ?? '';
  const stops = paragraph.tabStops ?? [];
  for (const blanks of leading.match(/\t| +/g) ?? []) {
    if (blanks === '\t') at = stops.find((stop) => stop > at) ?? at + TAB_INDENT;
    else if (blanks.length >= LEAST_TYPED_INDENT) at += blanks.length * CHAR_WIDTH;
  }
  return at;
}

export function normalizeParagraph(paragraph: DocxParagraph): NormalizedParagraph {
  const raw = paragraph.text.split('\n');
  const lines = raw.map(cleanLine).filter((line) => line !== '');
  // A paragraph holding only a reference keeps it as its one line, so the note is not lost.
  if (lines.length === 0 && paragraph.notes) lines.push(paragraph.notes);
  const notes = lines[0] === paragraph.notes ? undefined : paragraph.notes;
  const indent = firstLineIndent(paragraph, raw[0]);
  let style = styleKind(paragraph.styleId);
  const note = style === null && indent === 0 && lines.length > 0 && lines[0].startsWith('[[') && TYPED_NOTE.test(lines.join('\n'));
  const forced = note
    ? { style: 'note' as const, text: lines[0] }
    : style === null && lines.length === 1 && MARK_FIRST.has(lines[0][0])
      ? (outlineElement(lines[0], indent) ?? forcedElement(lines[0]))
      : null;
  if (forced) {
    style = forced.style;
    lines[0] = forced.text;
  } else if (style === null && lines.length === 1 && isPlacelessHeading(lines[0], paragraph, indent)) style = 'scene_heading';
  return {
    lines,
    indent,
    align: paragraph.align,
    style,
    ...(forced ? { typed: true as const } : {}),
    ...(notes ? { notes } : {}),
    ...(paragraph.row !== undefined ? { row: paragraph.row } : {}),
    pageBreakBefore: paragraph.pageBreakBefore,
    pageBreakAfter: paragraph.pageBreakAfter,
  };
}

// ---------------------------------------------------------------------------
// Shape tests

function looksLikeTransition(paragraph: NormalizedParagraph): boolean {
  if (paragraph.lines.length !== 1) return false;
  const line = paragraph.lines[0];
  return isAllCaps(line) && (RIGHT_TRANSITION.test(line) || paragraph.align === 'right');
}

/** A full stop after a word no title shortens ("3 MINUTES LATER."): a sentence, not a name ("DR.", "JR."). */
const CLOSES_SENTENCE = /\p{L}{4,}\.$/u;
/** Ends a sentence: a line of speech ending otherwise goes on in the next paragraph when that one opens in lower case. */
const SENTENCE_END = /[.!?\u2026:;\-\u2013\u2014]["'\u2019\u201D)\]*_]*$/;

function looksLikeCue(paragraph: NormalizedParagraph, next: NormalizedParagraph | null, maxLength = MAX_CUE_LENGTH): boolean {
  if (paragraph.lines.length !== 1) return false;
  const line = paragraph.lines[0];
  if (line.length > maxLength || readsAsHeading(line) || IDEOGRAPHIC_HEADING_START.test(line) || TRANSITION.test(line)) return false;
  const name = line.replace(/(?:\s*\([^()]*\)){1,2}\s*$/, '').trim();
  if (name === '' || !isAllCaps(name) || CLOSES_SENTENCE.test(name)) return false;
  if (!next) return false;
  const following = next.lines[0];
  // A speaker's extension marks a cue even over a speech shouted in capitals.
  return !readsAsHeading(following) && (!isAllCaps(following) || following.startsWith('(') || SPEAKER_EXTENSION.test(line));
}

function indentsAreMeaningful(paragraphs: readonly NormalizedParagraph[]): boolean {
  const withLines = paragraphs.filter((paragraph) => paragraph.lines.length > 0);
  if (withLines.length < 4) return false;
  const counts = new Map<number, number>();
  for (const paragraph of withLines) {
    const bucket = Math.round(paragraph.indent / INDENT_BUCKET) * INDENT_BUCKET;
    counts.set(bucket, (counts.get(bucket) ?? 0) + 1);
  }
  const least = Math.max(1, Math.floor(withLines.length * 0.05));
  const common = [...counts].filter(([, count]) => count >= least).map(([indent]) => indent).sort((a, b) => a - b);
  return common.length >= 2 && common[1] - common[0] >= INDENT_STEP;
}

/**
 * The indent at which the document sets its cues: the commonest indent, away from the
 * left margin, of paragraphs shaped like cues; null when no indent holds two of them.
 */
function cueColumn(paragraphs: readonly NormalizedParagraph[], nextText: (from: number) => NormalizedParagraph | null): number | null {
  const counts = new Map<number, number>();
  paragraphs.forEach((paragraph, i) => {
    if (paragraph.style || paragraph.indent < INDENT_STEP || paragraph.align === 'center' || paragraph.align === 'right') return;
    const next = nextText(i);
    if (!looksLikeCue(paragraph, next) && !looksLikeCaselessCue(paragraph, next)) return;
    const bucket = Math.round(paragraph.indent / INDENT_BUCKET) * INDENT_BUCKET;
    counts.set(bucket, (counts.get(bucket) ?? 0) + 1);
  });
  let best: [number, number] | null = null;
  for (const entry of counts) if (!best || entry[1] > best[1]) best = entry;
  // One cue makes a column only where nothing else is shaped like one: a script of a single speech.
  return best && (best[1] >= 2 || counts.size === 1) ? best[0] : null;
}

/**
 * A cue in a script without capitals (a Japanese name): a short line of letters with no lower
 * case, indented, with its speech set further left under it. Only an indent can tell it from a line of text.
 */
function looksLikeCaselessCue(paragraph: NormalizedParagraph, next: NormalizedParagraph | null): boolean {
  if (paragraph.lines.length !== 1 || /\p{Lu}/u.test(paragraph.lines[0])) return false;
  const line = paragraph.lines[0];
  if (line.length > MAX_CUE_LENGTH || readsAsHeading(line) || !isCueCase(line) || CLOSES_CASELESS_SENTENCE.test(line)) return false;
  if (next === null) return false;
  // Without indents, a parenthetical straight under it tells a name from a short line of text.
  const under = next.lines[0];
  return (next.indent >= INDENT_STEP && next.indent < paragraph.indent) || (next.indent === paragraph.indent && (isParentheticalLine(under) || isFullWidthParenthetical(under)));
}

/** A sentence's end in a script without case. */
const CLOSES_CASELESS_SENTENCE = /[\u3002\uFF01\uFF1F.!?\u2026]$/;

export function isBlankSeparated(paragraphs: readonly NormalizedParagraph[]): boolean {
  const withLines = paragraphs.filter((paragraph) => paragraph.lines.length > 0).length;
  return withLines > 0 && (paragraphs.length - withLines) * 10 >= withLines;
}

// ---------------------------------------------------------------------------
// Positions

const isParentheticalLine = (line: string) => line.startsWith('(') && line.endsWith(')');
/**
 * A parenthetical in the full-width brackets of Japanese and Chinese text: set as a line of the
 * speech, which the script's text reads it as, and going on to the next line as one does.
 */
const isFullWidthParenthetical = (line: string) => line.startsWith('\uFF08') && line.endsWith('\uFF09');
/** A line of lyrics as the script's text marks one; kept with its mark, it reads as lyrics in the speech. */
const isLyricLine = (line: string) => line.startsWith('~');
const isCuePosition = (position: Position | undefined) => position?.kind === 'left' && position.cue === true;

const STYLE_POSITIONS: Readonly<Record<DocxElementKind, Position>> = {
  character: { kind: 'left', x: COLUMN.character, cue: true },
  dialogue: { kind: 'left', x: COLUMN.dialogue },
  parenthetical: { kind: 'left', x: COLUMN.parenthetical },
  transition: { kind: 'right' },
  centered: { kind: 'center' },
  scene_heading: { kind: 'left', x: LEFT_MARGIN },
  action: { kind: 'left', x: LEFT_MARGIN },
  section: { kind: 'left', x: LEFT_MARGIN },
  synopsis: { kind: 'left', x: LEFT_MARGIN },
  note: { kind: 'left', x: LEFT_MARGIN },
  page_break: { kind: 'left', x: LEFT_MARGIN },
};

/** For each paragraph, the index of the last paragraph of its table row (its own index outside tables). */
function rowEndIndexes(paragraphs: readonly NormalizedParagraph[]): number[] {
  const ends = paragraphs.map((_, i) => i);
  for (let i = paragraphs.length - 2; i >= 0; i--) {
    const row = paragraphs[i].row;
    if (row !== undefined && paragraphs[i + 1].row === row) ends[i] = ends[i + 1];
  }
  return ends;
}

export function assignPositions(paragraphs: readonly NormalizedParagraph[]): Position[] {
  const meaningful = indentsAreMeaningful(paragraphs);
  const blankSeparated = isBlankSeparated(paragraphs);
  const nextText = (from: number): NormalizedParagraph | null => {
    for (let i = from + 1; i < paragraphs.length; i++) {
      if (paragraphs[i].lines.length > 0) return paragraphs[i];
      if (blankSeparated) return null;
    }
    return null;
  };
  // Where the document has a cue column of its own, its left margin is the action column and
  // its centre holds centred text: a line of capitals at either is no speaker.
  const cues = meaningful ? cueColumn(paragraphs, nextText) : null;
  const positions: Position[] = [];
  // Index up to which paragraphs continue a speech; Infinity: until an empty paragraph.
  let speechUntil: number | null = null;
  // A script set in a table gives a row to each speech: a cue's row holds all of its speech.
  const rowEnds = rowEndIndexes(paragraphs);
  let speechRow: number | undefined;
  const untilRowEnd = (i: number, until: number | null): number | null =>
    speechRow !== undefined && paragraphs[i].row === speechRow ? Math.max(until ?? i, rowEnds[i]) : until;
  paragraphs.forEach((paragraph, i) => {
    if (speechUntil !== null && i > speechUntil) speechUntil = null;
    if (paragraph.lines.length === 0) {
      positions.push({ kind: 'left', x: LEFT_MARGIN });
      if (blankSeparated) speechUntil = null;
      return;
    }
    if (paragraph.style) {
      // Alignment set on the paragraph itself wins over an action style's.
      const aligned = paragraph.style === 'action' && (paragraph.align === 'center' || paragraph.align === 'right');
      positions.push(aligned ? { kind: paragraph.align === 'center' ? 'center' : 'right' } : STYLE_POSITIONS[paragraph.style]);
      // A typed cue opens its speech as a cue read by shape does; a styled one's speech has styles of its own.
      speechUntil = paragraph.typed && paragraph.style === 'character' ? (blankSeparated ? Infinity : i + 1) : null;
      return;
    }
    const next = nextText(i);
    const first = paragraph.lines[0];
    if (speechUntil !== null && paragraph.indent === 0) {
      if (readsAsHeading(first) || looksLikeTransition(paragraph)) speechUntil = null;
      // Straight under a cue comes its speech, even a line of capitals shaped like a name ("OK...OK...").
      else if (isCuePosition(positions[i - 1]) || !looksLikeCue(paragraph, next)) {
        const parenthetical = isParentheticalLine(first);
        positions.push({ kind: 'left', x: parenthetical ? COLUMN.parenthetical : COLUMN.dialogue });
        // A parenthetical goes on to the speech's next line; so does a line of speech with a
        // parenthetical straight after it, which no action paragraph is, a line of lyrics ("~"
        // typed before it) with another after it, and a line broken mid-sentence whose next
        // paragraph opens in lower case.
        const after = paragraphs[i + 1];
        const last = paragraph.lines[paragraph.lines.length - 1];
        const followed =
          after?.lines.length === 1 &&
          after.indent === 0 &&
          (isParentheticalLine(after.lines[0]) ||
            (isLyricLine(first) && isLyricLine(after.lines[0])) ||
            (!parenthetical && !SENTENCE_END.test(last) && /^\p{Ll}/u.test(after.lines[0])));
        if (!blankSeparated) speechUntil = untilRowEnd(i, parenthetical || isFullWidthParenthetical(first) || followed ? i + 1 : null);
        return;
      }
    }
    if (looksLikeTransition(paragraph)) {
      positions.push({ kind: 'right' });
      speechUntil = null;
      return;
    }
    // Where empty paragraphs part the elements, a speech set straight under a line of capitals
    // marks it as a cue however long the name.
    const cueShaped = looksLikeCue(paragraph, next, blankSeparated ? Infinity : MAX_CUE_LENGTH) || (!meaningful && !blankSeparated && looksLikeCaselessCue(paragraph, next));
    // A centred name is a cue only where the document has no cue column of its own; where it has
    // one, a centred line of capitals is centred text ("THE END").
    if (cueShaped && (!meaningful || ((paragraph.align === 'center' || paragraph.indent === 0) && cues === null))) {
      positions.push({ kind: 'left', x: COLUMN.character, cue: true });
      speechRow = paragraph.row;
      speechUntil = blankSeparated ? Infinity : untilRowEnd(i, i + 1);
      return;
    }
    speechUntil = null;
    const atCues = cues !== null && Math.abs(paragraph.indent - cues) <= INDENT_BUCKET && paragraph.align !== 'right';
    // At the document's own cue column, a name too long for the usual limit is still a cue.
    if (atCues && (cueShaped || looksLikeCaselessCue(paragraph, next) || looksLikeCue(paragraph, next, Infinity))) {
      positions.push({ kind: 'left', x: LEFT_MARGIN + paragraph.indent, cue: true });
      return;
    }
    if (paragraph.align === 'center') positions.push({ kind: 'center' });
    else if (paragraph.align === 'right') positions.push({ kind: 'right' });
    else positions.push({ kind: 'left', x: LEFT_MARGIN + (meaningful ? paragraph.indent : 0) });
  });
  return positions;
}

// ---------------------------------------------------------------------------
// Synthetic pages

/** Greedy word wrap at single blanks; long words are not cut. */
function wrapWords(line: string, width: number): string[] {
  if (line.length <= width) return [line];
  const pieces: string[] = [];
  let current = '';
  for (const word of line.split(' ')) {
    if (current === '') current = word;
    else if (current.length + 1 + word.length <= width) current += ` ${word}`;
    else {
      pieces.push(current);
      current = word;
    }
  }
  pieces.push(current);
  return pieces;
}

/**
 * The kind a paragraph's style names, passed on to the reading of the page so that a heading or cue
 * the writer styled as one stays one whatever its words; none for an action style set centred or at
 * the right, which the page reads by place.
 */
function knownKind(paragraph: NormalizedParagraph): KnownKind | undefined {
  const style = paragraph.style;
  if (!style || style === 'centered') return undefined;
  if (style === 'action' && (paragraph.align === 'center' || paragraph.align === 'right')) return undefined;
  return style;
}

/**
 * The paragraphs before the document's first page break, where they hold no speech or heading
 * (a title page of its own); 0 when there is none.
 */
function titlePageEnd(paragraphs: readonly NormalizedParagraph[]): number {
  for (let i = 0; i < paragraphs.length; i++) {
    const paragraph = paragraphs[i];
    if (paragraph.pageBreakBefore) return i;
    if (paragraph.style === 'scene_heading' || paragraph.style === 'character' || paragraph.style === 'dialogue') return 0;
    if (paragraph.lines.length > 0 && readsAsHeading(paragraph.lines[0])) return 0;
    if (paragraph.pageBreakAfter) return i + 1;
  }
  return 0;
}

export function layoutDocxPages(paragraphs: readonly NormalizedParagraph[], positions: readonly Position[]): PdfPage[] {
  const pages: PdfPage[] = [];
  let runs: TextRun[] = [];
  let y = FIRST_BASELINE;
  let hasContent = false;
  const closePage = () => {
    if (runs.length > 0) pages.push({ number: pages.length + 1, width: PAGE_WIDTH, height: PAGE_HEIGHT, runs, lineHeight: LINE_HEIGHT });
    runs = [];
    y = FIRST_BASELINE;
    hasContent = false;
  };

  const titleEnd = titlePageEnd(paragraphs);
  paragraphs.forEach((paragraph, i) => {
    const position = positions[i];
    if (paragraph.pageBreakBefore && hasContent) closePage();
    if (paragraph.lines.length === 0) {
      if (paragraph.pageBreakAfter && hasContent) closePage();
      return;
    }
    // On a title page, centred paragraphs with no empty one between are the lines of one entry
    // (a title over two lines): set straight under each other, they read as one.
    const entryGoesOn = i < titleEnd && position.kind === 'center' && positions[i - 1]?.kind === 'center' && paragraphs[i - 1].lines.length > 0;
    const gap = hasContent && !entryGoesOn ? PARAGRAPH_GAP : 0;
    const isCue = position.kind === 'left' && position.cue === true;
    // The cue and the first lines of its speech stand together; the speech's first
    // paragraph comes a paragraph gap below the cue.
    if (isCue && hasContent && y - gap - (CUE_LINES - 1) * LINE_HEIGHT - PARAGRAPH_GAP < LOWEST_BASELINE) closePage();
    else y -= gap;

    const width = position.kind === 'left' ? Math.floor((RIGHT_EDGE - position.x) / CHAR_WIDTH) : 60;
    const pieces = paragraph.lines.flatMap((line) => wrapWords(line, Math.max(10, width)));
    if (paragraph.notes) pieces[pieces.length - 1] += paragraph.notes;
    // A heading is printed whole on one page: cut by a page end, its second half would read as action.
    const heading = paragraph.style === 'scene_heading' || (!paragraph.style && readsAsHeading(paragraph.lines[0]));
    if (heading && hasContent && y - (pieces.length - 1) * LINE_HEIGHT < LOWEST_BASELINE) closePage();
    // A cue wrapped onto a second line would no longer read as one: its lines say what they are.
    const kind = knownKind(paragraph) ?? (position.kind === 'left' && position.cue && pieces.length > 1 ? 'character' : undefined);
    for (const piece of pieces) {
      if (y < LOWEST_BASELINE) closePage();
      const runWidth = CHAR_WIDTH * piece.length;
      const x =
        position.kind === 'left' ? position.x : position.kind === 'center' ? (PAGE_WIDTH - runWidth) / 2 : RIGHT_EDGE - runWidth;
      runs.push({ x, y, width: runWidth, text: piece, ...(kind ? { kind } : {}) });
      hasContent = true;
      y -= LINE_HEIGHT;
    }
    if (paragraph.pageBreakAfter) closePage();
  });
  closePage();
  return pages;
}
