// A printed screenplay's text runs turned back into Fountain. Loaded on first use.

import { classifyPdfLine, isCue } from './pdfClassify';
import { findDualBlocks, type DualBlock, type DualSpeech } from './pdfDual';
import { placedComments, withPlaced } from './pdfComments';
import { leaveOutFlatWatermarks } from './pdfWatermarks';
import { writeFountain, type PdfElement, type SpeechPart, type WriteOptions } from './pdfFountainWriter';
import { detectColumns } from './pdfGeometry';
import {
  DEFAULT_PAGE_HEIGHT,
  DEFAULT_PAGE_WIDTH,
  estimateBodyLeft,
  estimateCharWidth,
  estimateLineHeight,
  findArtifacts,
  groupPageLines,
  isAfterBlank,
  markArtifacts,
} from './pdfLines';
import { CONTINUED_CUE_MARK, cueKey, isAllCaps, isCueCase, isNear, matchesTransition, opensParenthetical } from './pdfPatterns';
import { blankLinesAbove, bodyBottom, followsShortPage, measureSceneSpacing, type SceneSpacing } from './pdfScenes';
import { detectTitlePage, readTitlePage } from './pdfTitlePage';
import type { PageGeometry, PdfElementCounts, PdfImportSummary, PdfLine, PdfPage, PdfTitlePage } from './pdfTypes';

export type { PdfImportSummary, PdfPage, TextRun } from './pdfTypes';

export type PdfImportErrorCode = 'image_only' | 'no_screenplay_structure';

export const IMAGE_ONLY_MESSAGE =
  'This PDF has no selectable text, so it looks like a scan or an image. Scanned scripts cannot be imported yet.';
export const NO_SCREENPLAY_TEXT_MESSAGE = 'No screenplay text was found in this PDF.';
export const NOT_A_SCREENPLAY_MESSAGE =
  'This PDF does not look like a screenplay: no scene headings or character cues were found.';
export const UNREADABLE_TEXT_MESSAGE =
  'This PDF draws its text with fonts that do not say which letters they show, so its words cannot be read back. ' +
  'Export the PDF again from the program that made it, or import a .fdx, .docx or .fountain file instead.';
export const NO_DIALOGUE_COLUMN_WARNING = 'No dialogue column was detected, so every line was imported as action.';

export class PdfImportError extends Error {
  readonly code: PdfImportErrorCode;

  constructor(code: PdfImportErrorCode, message: string) {
    super(message);
    this.name = 'PdfImportError';
    this.code = code;
  }
}

export interface PdfFountain {
  fountain: string;
  summary: PdfImportSummary;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

interface AllLines {
  lines: PdfLine[];
  dropped: number;
  charWidth: number;
}

function linesOfPages(pages: readonly PdfPage[]): AllLines {
  const charWidth = estimateCharWidth(pages);
  const lines: PdfLine[] = [];
  let dropped = 0;
  for (const page of pages) {
    const grouped = groupPageLines(page, charWidth);
    lines.push(...grouped.lines);
    dropped += grouped.dropped;
  }
  return { lines, dropped, charWidth };
}

/**
 * How far right the wrapped lines at a column reach: the widest line the printing program wrapped
 * there. Its wrapping never passed it, so a line ended well short of where the next word would have
 * fitted was ended by the writer. Well short: some programs wrap early (counting marks that do not
 * print, or letters as bytes), so the word must fit with a fifth of the column to spare.
 */
class LineEnds {
  private readonly reach = new Map<number, number>();

  constructor(
    lines: readonly PdfLine[],
    private readonly columns: ReadonlyArray<number | null>,
    private readonly charWidth: number,
    lineHeight: number,
  ) {
    lines.forEach((line, i) => {
      const next = lines[i + 1];
      const column = this.columnOf(line);
      if (column === null || next === undefined || next.page !== line.page || isAfterBlank(next, lineHeight) || this.columnOf(next) !== column) return;
      this.reach.set(column, Math.max(this.reach.get(column) ?? 0, line.right));
    });
  }

  private columnOf(line: PdfLine): number | null {
    return this.columns.find((column) => column !== null && isNear(line.x, column)) ?? null;
  }

  /** Whether `line` starts after a line break the writer typed inside the paragraph `previous` ends. */
  brokenBefore(previous: PdfLine, line: PdfLine): boolean {
    const column = this.columnOf(previous);
    const reach = column === null ? undefined : this.reach.get(column);
    if (column === null || reach === undefined || this.columnOf(line) !== column) return false;
    const spare = Math.max(2 * this.charWidth, (reach - column) / 5);
    const firstWord = /^\S+/.exec(line.text)?.[0].length ?? 0;
    return previous.right + this.charWidth * (firstWord + 1) + spare <= reach;
  }
}

function pageHeights(pages: readonly PdfPage[]): Map<number, number> {
  return new Map(pages.map((page) => [page.number, page.height]));
}

/** The walk over the body lines: elements and what was counted on the way. */
class ElementBuilder {
  readonly elements: PdfElement[] = [];
  readonly counts: PdfElementCounts = {
    scene_heading: 0,
    action: 0,
    character: 0,
    dialogue: 0,
    parenthetical: 0,
    transition: 0,
    centered: 0,
  };
  unclassified = 0;
  dualLines = 0;
  droppedMore = 0;
  private pendingMore = false;
  private lastCueKey: string | null = null;
  /** The element each line went into (or, for a line dropped, the one before it), by its index. */
  private readonly lineElements = new Map<PdfLine, number>();
  /** An action made only of capitals lines at the cue column: the head of a cue too long for one line. */
  private cueHead: PdfElement | null = null;

  constructor(
    private readonly geometry: PageGeometry,
    private readonly pageWidth: number,
    private readonly spacing: SceneSpacing,
    /** The lowest baseline of the body on a full page. */
    private readonly bottom: number | null,
    private readonly lineEnds: LineEnds,
  ) {}

  /** Walks the body lines; the lines of a pair of side-by-side speeches go in as their two speeches. */
  takeAll(lines: readonly PdfLine[], dualBlocks: readonly DualBlock[]): void {
    let nextBlock = 0;
    for (let i = 0; i < lines.length; ) {
      const block = dualBlocks[nextBlock];
      if (block?.start === i) {
        this.addSpeech(block.left, false);
        this.addSpeech(block.right, true);
        for (; i < block.end; i++) this.lineElements.set(lines[i], this.elements.length - 1);
        nextBlock++;
        continue;
      }
      this.take(lines[i], lines[i - 1] ?? null, lines[i + 1] ?? null);
      this.lineElements.set(lines[i], this.elements.length - 1);
      i++;
    }
  }

  /** The index of the element a line went into; -1 for one dropped before any element. */
  elementOf(line: PdfLine): number {
    return this.lineElements.get(line) ?? -1;
  }

  private addSpeech(speech: DualSpeech, dual: boolean): void {
    this.counts.character++;
    for (const part of speech.parts) this.counts[part.kind]++;
    this.lastCueKey = cueKey(speech.cue);
    this.elements.push({ kind: 'dialogue', cue: speech.cue, parts: speech.parts, dual });
  }

  private opensScene(line: PdfLine, previous: PdfLine | null, beforeBlank: boolean): boolean | null {
    const blanks = blankLinesAbove(line, this.geometry.lineHeight);
    if (blanks === null) {
      // A paragraph of one line atop a page after a page left short carried a scene's space over.
      const carried =
        beforeBlank &&
        previous !== null &&
        previous.page !== line.page &&
        followsShortPage(previous, this.bottom, this.spacing, this.geometry.lineHeight);
      return carried ? true : null;
    }
    if (this.spacing.blanks === null) return null;
    if (blanks >= this.spacing.blanks) return true;
    // A transition leads into a scene: the heading after it may go without the space.
    if (previous !== null && matchesTransition(previous.text)) return null;
    return this.spacing.learned ? false : null;
  }

  private get current(): PdfElement | undefined {
    return this.elements[this.elements.length - 1];
  }

  private get unit(): Extract<PdfElement, { kind: 'dialogue' }> | null {
    const current = this.current;
    return current?.kind === 'dialogue' ? current : null;
  }

  private startAction(text: string): void {
    this.counts.action++;
    this.elements.push({ kind: 'action', text });
  }

  take(line: PdfLine, previous: PdfLine | null, next: PdfLine | null): void {
    const newPage = previous !== null && previous.page !== line.page;
    const afterBlank = isAfterBlank(line, this.geometry.lineHeight);
    const unit = this.unit;
    const beforeBlank = next === null || next.page !== line.page || isAfterBlank(next, this.geometry.lineHeight);
    const classified = classifyPdfLine(line, {
      geometry: this.geometry,
      pageWidth: this.pageWidth,
      unitOpen: unit !== null,
      afterBlank: afterBlank || newPage,
      next,
      opensScene: this.opensScene(line, previous, beforeBlank),
      beforeBlank,
    });
    // A cue wrapped over lines fills its column to the right edge; its first lines are no transition.
    const wrappedCueHead =
      classified === 'transition' &&
      !line.kind &&
      next !== null &&
      next.page === line.page &&
      !isAfterBlank(next, this.geometry.lineHeight) &&
      isNear(line.x, this.geometry.characterIndent) &&
      isNear(next.x, line.x) &&
      isCueCase(line.text);
    const kind = wrappedCueHead ? 'action' : classified;

    if (kind === 'more') {
      this.pendingMore = true;
      this.droppedMore++;
      return;
    }
    if (
      kind === 'character' &&
      newPage &&
      unit !== null &&
      cueKey(line.text) === this.lastCueKey &&
      (CONTINUED_CUE_MARK.test(line.text) || this.pendingMore)
    ) {
      this.pendingMore = false;
      return;
    }
    this.pendingMore = false;

    const lastPart: SpeechPart | undefined = unit?.parts[unit.parts.length - 1];
    const continuation = !newPage && !afterBlank;
    if (continuation && lastPart?.kind === 'parenthetical') {
      const open = lastPart.text.split('(').length - lastPart.text.split(')').length;
      if (open > 0) {
        lastPart.text += ` ${line.text}`;
        return;
      }
    }

    // A heading too long for one line wraps onto the next at the same margin, in capitals when it is in capitals.
    const current = this.current;
    if (
      current?.kind === 'scene_heading' &&
      continuation &&
      ((kind === 'action' &&
        !line.kind &&
        (isAllCaps(line.text) || !isAllCaps(current.text)) &&
        isNear(line.x, this.geometry.leftMargin)) ||
        (kind === 'scene_heading' && line.kind === 'scene_heading'))
    ) {
      current.text += ` ${line.text}`;
      return;
    }
    // A line of an element whose kind the document named, wrapped onto the next line, goes on with it.
    if (continuation && (kind === 'transition' || kind === 'section' || kind === 'synopsis') && line.kind === kind && current?.kind === kind) {
      current.text += ` ${line.text}`;
      return;
    }
    // A note keeps the lines it was typed over (a long line also breaks where the page wrapped
    // it): the script's text reads a note of several lines inside its paragraph, and one joined
    // onto a line would stand as a note element of its own.
    if (continuation && kind === 'note' && line.kind === kind && current?.kind === kind) {
      current.text += `\n${line.text}`;
      return;
    }
    if (continuation && line.kind === 'character' && unit !== null && unit.parts.length === 0 && !unit.dual) {
      unit.cue += ` ${line.text}`;
      return;
    }

    switch (kind) {
      case 'character': {
        // A cue too long for one line: its first lines stood above it, read as action.
        const head = continuation && current?.kind === 'action' && current === this.cueHead ? current.text : null;
        if (head !== null) {
          this.elements.pop();
          this.counts.action--;
        }
        const cue = head === null ? line.text : `${head} ${line.text}`;
        this.counts.character++;
        this.lastCueKey = cueKey(cue);
        this.elements.push({ kind: 'dialogue', cue, parts: [] });
        return;
      }
      case 'parenthetical':
        this.counts.parenthetical++;
        if (unit) unit.parts.push({ kind: 'parenthetical', text: line.text });
        else this.startAction(line.text);
        return;
      case 'dialogue':
        if (!unit) break;
        if (lastPart?.kind === 'dialogue' && (continuation || newPage)) lastPart.text += `${this.joiner(previous, line, continuation)}${line.text}`;
        else {
          unit.parts.push({ kind: 'dialogue', text: line.text });
          this.counts.dialogue++;
        }
        return;
      case 'scene_heading':
      case 'transition':
      case 'centered':
        this.counts[kind]++;
        this.elements.push({ kind, text: line.text });
        return;
      case 'section':
      case 'synopsis':
      case 'note':
      case 'page_break':
        this.elements.push({ kind, text: line.text });
        return;
      default:
        break;
    }

    if (kind === 'unknown') {
      this.unclassified++;
      const { dialogueIndent, characterIndent } = this.geometry;
      if (
        isAllCaps(line.text) &&
        dialogueIndent !== null &&
        characterIndent !== null &&
        line.x > dialogueIndent + 9 &&
        line.x < characterIndent - 9
      ) {
        this.dualLines++;
      }
    }
    const goesOn =
      continuation || (kind === 'action' && newPage && previous !== null && this.carriesOverPage(current, previous, line));
    const atCueColumn = isNear(line.x, this.geometry.characterIndent) && isCueCase(line.text);
    if (current?.kind === 'action' && goesOn) {
      current.text += `${this.joiner(previous, line, continuation)}${line.text}`;
      if (!atCueColumn || !continuation) this.cueHead = null;
    } else {
      this.startAction(line.text);
      this.cueHead = atCueColumn ? (this.current ?? null) : null;
    }
  }

  /**
   * What joins a line to the one before in its paragraph: a line break where the writer typed one
   * (a song's lines, an address, a sign), kept so the paragraph prints as it did; a blank where the
   * page wrapped it.
   */
  private joiner(previous: PdfLine | null, line: PdfLine, continuation: boolean): string {
    if (!continuation || previous === null) return ' ';
    return this.lineEnds.brokenBefore(previous, line) ? '\n' : ' ';
  }

  /**
   * Whether an action paragraph cut by a page break goes on at the top of the next page:
   * its first half stops mid-sentence, the line before was its last, and the next page
   * carries on in the same column and case.
   */
  private carriesOverPage(current: PdfElement | undefined, previous: PdfLine, line: PdfLine): boolean {
    if (current?.kind !== 'action' || SENTENCE_END.test(current.text)) return false;
    if (!current.text.endsWith(previous.text)) return false;
    return isNear(line.x, previous.x) && isAllCaps(line.text) === isAllCaps(previous.text);
  }
}

const SENTENCE_END = /[.!?\u2026]["'\u2019\u201D)\]]*$/;

const quoted = (texts: readonly string[]) => texts.map((text) => `\u201C${text}\u201D`).join(', ');

/** What the pages hold besides the script's lines, said to the writer: slantwise text left out, comments kept. */
function furnitureWarnings(pages: readonly PdfPage[], watermarks: readonly string[]): string[] {
  const list: string[] = [];
  if (watermarks.length > 0) {
    const shown = watermarks.slice(0, 3);
    const more = watermarks.length > shown.length ? ` and ${watermarks.length - shown.length} more` : '';
    list.push(`Text set large at the same place on every page, as a watermark is (${quoted(shown)}${more}), was left out.`);
  }
  const slanted = [...new Set(pages.flatMap((page) => (page.slanted?.length ? [page.slanted.join(' ').replace(/\s+/g, ' ').trim()] : [])))].filter((text) => text !== '');
  if (slanted.length > 0) {
    const shown = slanted.slice(0, 3);
    const more = slanted.length > shown.length ? ` and ${slanted.length - shown.length} more` : '';
    list.push(`Text drawn slantwise across the page${pages.filter((page) => page.slanted?.length).length === 1 ? '' : 's'}, as a watermark is (${quoted(shown)}${more}), was left out.`);
  }
  const comments = pages.reduce((total, page) => total + (page.comments?.length ?? 0), 0);
  if (comments > 0) list.push(`${plural(comments, 'comment')} left on the pages ${comments === 1 ? 'is' : 'are'} kept as ${comments === 1 ? 'a note' : 'notes'} where ${comments === 1 ? 'it was' : 'they were'} left.`);
  return list;
}

function warnings(summary: PdfImportSummary, noDialogueColumn: boolean, dualLines: number): string[] {
  const list: string[] = [];
  if (noDialogueColumn) list.push(NO_DIALOGUE_COLUMN_WARNING);
  const skipped = summary.pagesWithoutText;
  if (skipped > 0) list.push(`${plural(skipped, 'page')} had no selectable text and ${skipped === 1 ? 'was' : 'were'} skipped.`);
  const loose = summary.unclassifiedLines;
  if (loose > 0) {
    list.push(
      `${plural(loose, 'line')} did not match a known screenplay element and ${loose === 1 ? 'was' : 'were'} imported as action.`,
    );
  }
  if (dualLines > 0) {
    list.push(
      `This script uses dual dialogue, which is not converted yet. ${plural(dualLines, 'side-by-side line')} ` +
        `need${dualLines === 1 ? 's' : ''} checking by hand.`,
    );
  }
  return list;
}

interface BodyReading {
  titlePage: PdfTitlePage | null;
  body: PdfLine[];
  artifacts: number;
  bodyLeft: number;
  /** The columns of the body, when it is the very lines they were measured on. */
  bodyGeometry: PageGeometry | null;
}

/** Whether a line stands at one of the body's columns. */
function atColumn(line: PdfLine, geometry: PageGeometry): boolean {
  const { leftMargin, dialogueIndent, parentheticalIndent, characterIndent } = geometry;
  return [leftMargin, dialogueIndent, parentheticalIndent, characterIndent].some((column) => isNear(line.x, column));
}

/**
 * The line height the pages state, where all state the same (pages laid out from a document's
 * paragraphs): where every paragraph is a single line, the gaps alone would take a paragraph's
 * space for a line's.
 */
function statedLineHeight(pages: readonly PdfPage[]): number | null {
  const stated = pages[0].lineHeight;
  return stated && pages.every((page) => page.lineHeight === stated) ? stated : null;
}

/**
 * Separates the title page, the page furniture and the body. The action margin and the columns
 * are measured on the body pages only, so a title block set elsewhere cannot move them. A text
 * repeated at the top or bottom of pages is furniture only when the columns do not place it as a
 * cue, dialogue or parenthetical, and it stands off the columns or repeats on most pages: a cue
 * that opens several pages is still a cue.
 */
function readBody(pages: readonly PdfPage[], lines: PdfLine[]): BodyReading {
  const heights = pageHeights(pages);
  const first = pages[0];
  const later = lines.filter((line) => line.page !== first.number);
  const bodyLeft = estimateBodyLeft(later.length > 0 ? later : lines, heights);
  const { reasons, zonePages } = findArtifacts(lines, heights, bodyLeft);

  const pageWidth = first.width || DEFAULT_PAGE_WIDTH;
  const firstPage = lines.filter((line) => line.page === first.number && reasons.get(line) !== 'number' && reasons.get(line) !== 'continued');
  const titleLines = firstPage.filter((line) => reasons.get(line) !== 'repeated');
  const isTitlePage = detectTitlePage(titleLines, pageWidth, later.length > 0 ? bodyLeft : null);
  const titlePage = isTitlePage
    ? readTitlePage(
        titleLines,
        { width: pageWidth, height: first.height || DEFAULT_PAGE_HEIGHT },
        statedLineHeight(pages) ?? (later.length > 0 ? estimateLineHeight(later) : undefined),
      )
    : null;

  const candidates = titlePage ? lines.filter((line) => line.page !== first.number) : lines;
  const settled = reasons.size === 0 ? candidates : candidates.filter((line) => !reasons.has(line));
  const geometry = detectColumns(settled, bodyLeft, pageWidth);
  const bodyPages = new Set(settled.map((line) => line.page)).size;
  const most = Math.max(2, Math.ceil(bodyPages / 2));
  let artifacts = 0;
  let spared = 0;
  candidates.forEach((line, i) => {
    const reason = reasons.get(line);
    if (reason === undefined) return;
    if (reason === 'repeated') {
      let next: PdfLine | null = null;
      for (let j = i + 1; j < candidates.length && next === null; j++) if (!reasons.has(candidates[j])) next = candidates[j];
      const placed =
        (isNear(line.x, geometry.characterIndent) && isCue(line, geometry, next)) ||
        isNear(line.x, geometry.dialogueIndent) ||
        (isNear(line.x, geometry.parentheticalIndent) && opensParenthetical(line.text));
      if (placed || (atColumn(line, geometry) && zonePages(line) < most)) {
        spared++;
        return;
      }
    }
    line.isArtifact = true;
    artifacts++;
  });
  // The furniture of a title page stays out of its fields.
  if (titlePage) artifacts += lines.filter((line) => line.page === first.number && !firstPage.includes(line)).length;
  if (titlePage) artifacts += firstPage.length - titleLines.length;
  // Without a line spared, the body is the settled lines: their columns stand measured.
  const body = spared === 0 ? settled : candidates.filter((line) => !line.isArtifact);
  return { titlePage, body, artifacts, bodyLeft, bodyGeometry: spared === 0 ? geometry : null };
}

// What the reader gives for a glyph whose font names no letter for it: control codes, or the
// replacement mark. Such a run is no text of the script.
const UNREADABLE = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFD]/;

/** The pages without runs whose glyphs name no letters, and how many runs were left out so. */
function readablePages(pages: readonly PdfPage[]): { pages: readonly PdfPage[]; unreadable: number } {
  let unreadable = 0;
  const readable = pages.map((page) => {
    if (!page.runs.some((run) => UNREADABLE.test(run.text))) return page;
    const runs = page.runs.filter((run) => !UNREADABLE.test(run.text));
    unreadable += page.runs.length - runs.length;
    return { ...page, runs };
  });
  return unreadable === 0 ? { pages, unreadable } : { pages: readable, unreadable };
}

function outsideBlocks(lines: readonly PdfLine[], blocks: readonly DualBlock[]): PdfLine[] {
  const outside: PdfLine[] = [];
  let at = 0;
  for (const block of blocks) {
    outside.push(...lines.slice(at, block.start));
    at = block.end;
  }
  outside.push(...lines.slice(at));
  return outside;
}

/** Fails with a `PdfImportError` for a PDF without text or without screenplay structure. */
export function pdfPagesToFountain(given: readonly PdfPage[], options: WriteOptions = {}): PdfFountain {
  const readable = readablePages(given);
  const unreadable = readable.unreadable;
  const { pages, watermarks } = leaveOutFlatWatermarks(readable.pages);
  const pagesWithoutText = pages.filter((page) => page.runs.every((run) => run.text.trim() === '')).length;
  if (pages.length === 0 || pagesWithoutText === pages.length) {
    throw new PdfImportError('image_only', unreadable > 0 ? UNREADABLE_TEXT_MESSAGE : IMAGE_ONLY_MESSAGE);
  }

  const { lines, dropped, charWidth } = linesOfPages(pages);
  if (lines.length === 0) throw new PdfImportError('image_only', IMAGE_ONLY_MESSAGE);
  const { titlePage, body, artifacts, bodyLeft, bodyGeometry } = readBody(pages, lines);
  if (body.length === 0) throw new PdfImportError('no_screenplay_structure', NO_SCREENPLAY_TEXT_MESSAGE);

  const pageWidth = pages[0].width || DEFAULT_PAGE_WIDTH;
  const stated = statedLineHeight(pages);
  // The body is never empty here, so its columns never fall back on the margin passed.
  const first = bodyGeometry ?? detectColumns(body, bodyLeft, pageWidth, stated ?? undefined);
  const dualBlocks = findDualBlocks(body, first.leftMargin);
  // Side-by-side speeches stand at columns of their own, and a column set half a line lower halves
  // the gaps: the page's columns and line step are measured without them.
  const measured = dualBlocks.length === 0 ? first : detectColumns(outsideBlocks(body, dualBlocks), bodyLeft, pageWidth, stated ?? undefined);
  const geometry = stated ? { ...measured, lineHeight: stated } : measured;
  const lineEnds = new LineEnds(body, [geometry.leftMargin, geometry.dialogueIndent], charWidth, geometry.lineHeight);
  const builder = new ElementBuilder(geometry, pageWidth, measureSceneSpacing(body, geometry), bodyBottom(body, geometry.lineHeight), lineEnds);
  builder.takeAll(body, dualBlocks);
  if (builder.counts.scene_heading === 0 && builder.counts.character === 0) {
    throw new PdfImportError('no_screenplay_structure', NOT_A_SCREENPLAY_MESSAGE);
  }

  const summary: PdfImportSummary = {
    pages: pages.length,
    pagesWithoutText,
    elements: builder.counts,
    unclassifiedLines: builder.unclassified,
    droppedArtifacts: dropped + artifacts + builder.droppedMore,
    titlePageDetected: titlePage !== null,
    warnings: [],
  };
  summary.warnings = [...warnings(summary, geometry.dialogueIndent === null, builder.dualLines), ...furnitureWarnings(pages, watermarks)];
  if (unreadable > 0) {
    summary.warnings.push(
      `${plural(unreadable, 'piece')} of text ${unreadable === 1 ? 'is' : 'are'} drawn with a font that does not say which letters it shows, so ${unreadable === 1 ? 'it was' : 'they were'} left out.`,
    );
  }
  const notes = placedComments(pages, body, (line) => builder.elementOf(line));
  const elements = withPlaced<PdfElement>(builder.elements, notes, (text) => ({ kind: 'note', text }));
  return { fountain: writeFountain(titlePage, elements, options), summary };
}

/** The text as it reads, page furniture removed; null when there is none. */
export function pdfPagesToPlainText(given: readonly PdfPage[]): string | null {
  const { pages } = leaveOutFlatWatermarks(readablePages(given).pages);
  const { lines } = linesOfPages(pages);
  if (lines.length === 0) return null;
  const heights = pageHeights(pages);
  markArtifacts(lines, heights, estimateBodyLeft(lines, heights));
  const kept = lines.filter((line) => !line.isArtifact);
  if (kept.length === 0) return null;
  const lineHeight = estimateLineHeight(kept);
  const index = new Map(kept.map((line, i) => [line, i]));
  const notes = placedComments(pages, kept, (line) => index.get(line) ?? -1);
  const out: string[] = [...(notes.get(-1) ?? []).flatMap((note) => [note, ''])];
  kept.forEach((line, i) => {
    const newPage = i > 0 && kept[i - 1].page !== line.page;
    if (i > 0 && (newPage || isAfterBlank(line, lineHeight))) out.push('');
    out.push(line.text);
    for (const note of notes.get(i) ?? []) out.push('', note, '');
  });
  return `${out.join('\n').replace(/\n{3,}/g, '\n\n').replace(/\n+$/, '')}\n`;
}

export function formatPdfImportSummary(summary: PdfImportSummary): string {
  const { elements } = summary;
  const dialogue = elements.dialogue === 1 ? '1 line of dialogue' : `${elements.dialogue} lines of dialogue`;
  const sentence =
    `Imported ${plural(summary.pages, 'page')}: ${plural(elements.scene_heading, 'scene')}, ` +
    `${plural(elements.character, 'character cue')}, ${dialogue}.`;
  return [sentence, ...summary.warnings].join(' ');
}
