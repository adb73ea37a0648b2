// Lays a grouped script out on US Letter pages of 12-point monospaced type.

import { blockParts, createPartResolver } from '../parts';
import type { DialogueUnit, DualDialogueBlock, ElementBlock, ScriptBlock, ScriptBlocks, TitlePage } from '../blockTypes';
import type { PartResolver } from '../partTypes';
import type { ScriptToken } from '../tokenTypes';
import { ELEMENT_COLUMNS, PAGE_LAYOUT, centredX, lineBaseline, rightAlignedX } from './layoutConstants';
import { PageBuilder, type LineItem, type PageSink } from './pageBuilder';
import type { ItemStyle, LayoutPage, PageItem, PageLayout, PaginateOptions } from './pageTypes';
import { startsRightToLeft } from './lineOrder';
import { cellCount, cleanSingleLine, pageUpperCase, wrapCleanLine, wrapText, type WrappedLine } from './textLayout';

const SKIPPED_ELEMENTS = new Set([
  'note',
  'synopsis',
  'section',
  'boneyard',
  'spaces',
  'dialogue_begin',
  'dialogue_end',
  'dual_dialogue_end',
]);

const CONTINUED = "(CONT'D)";

/** For a layout whose lines need no reading parts: working out who speaks is then skipped. */
const NO_PARTS: PartResolver = { ofUnit: () => [] };

/** A line of a speech before placement; parentheticals are not speech. */
export interface SpeechLine {
  item: LineItem;
  speech: boolean;
}

type LaidOutBlock = Exclude<ScriptBlock, { kind: 'title_field' }>;

function isLaidOut(block: ScriptBlock): block is LaidOutBlock {
  if (block.kind === 'title_field') return false;
  return block.kind !== 'element' || !SKIPPED_ELEMENTS.has(block.token.type);
}

function isSceneHeading(block: LaidOutBlock): boolean {
  return block.kind === 'element' && (block.token.type === 'scene_heading' || block.token.type === 'scene');
}

function isPageBreak(block: LaidOutBlock | undefined): boolean {
  return block?.kind === 'element' && block.token.type === 'page_break';
}

function sourceLine(token: ScriptToken | null | undefined, offset = 0): number | undefined {
  return token?.source_line === undefined ? undefined : token.source_line + offset;
}

function lineItem(
  text: string,
  x: number,
  style: ItemStyle,
  line: number | undefined,
  parts: readonly string[],
): LineItem {
  const item: LineItem = { text, x, y: 0, style, kind: 'body' };
  if (line !== undefined) item.line = line;
  if (parts.length > 0) item.parts = parts;
  return item;
}

function wrappedItems(
  token: ScriptToken,
  text: string,
  width: number,
  x: number | ((text: string) => number),
  style: ItemStyle,
  parts: readonly string[],
): LineItem[] {
  return wrapText(text, width).map((wrapped) =>
    withDirection(lineItem(wrapped.text, lineX(wrapped, width, x), style, sourceLine(token, wrapped.offset), parts), wrapped),
  );
}

/** The item marked to read right to left when its paragraph does; unmarked, it reads left to right. */
function withDirection<T extends PageItem>(item: T, wrapped: WrappedLine): T {
  if (wrapped.rightToLeft) item.rightToLeft = true;
  return item;
}

/** Where a wrapped line starts: at its column's left edge, or against its right edge when it reads right to left. */
function lineX(wrapped: WrappedLine, width: number, x: number | ((text: string) => number)): number {
  if (typeof x !== 'number') return x(wrapped.text);
  return wrapped.rightToLeft ? rightAlignedX(cellCount(wrapped.text), x + width * PAGE_LAYOUT.charWidth) : x;
}

interface TokenWithShot extends ScriptToken {
  shot?: string;
}

function elementText(token: TokenWithShot): string {
  return token.text ?? token.transition ?? token.shot ?? '';
}

function elementItems(block: ElementBlock, parts: readonly string[]): LineItem[] {
  const token = block.token;
  const text = elementText(token);
  switch (token.type) {
    case 'scene_heading':
    case 'scene':
    case 'shot':
      return wrappedItems(token, pageUpperCase(text), ELEMENT_COLUMNS.sceneHeading.width, ELEMENT_COLUMNS.sceneHeading.x, 'regular', parts);
    case 'transition': {
      const cleaned = pageUpperCase(cleanSingleLine(token.transition ?? token.text ?? '').replace(/^>\s*/, ''));
      // Wrapped at the action's width: a longer line set against the right edge ran off the page's left.
      return wrapCleanLine(cleaned, ELEMENT_COLUMNS.action.width).map((line) =>
        withDirection(
          lineItem(line.text, rightAlignedX(cellCount(line.text), ELEMENT_COLUMNS.transition.rightX), 'regular', sourceLine(token), parts),
          line,
        ),
      );
    }
    case 'centered':
      return wrappedItems(token, text, ELEMENT_COLUMNS.centered.width, (line) => centredX(cellCount(line)), 'regular', parts);
    case 'lyrics':
      return wrappedItems(token, text, ELEMENT_COLUMNS.lyrics.width, ELEMENT_COLUMNS.lyrics.x, 'italic', parts);
    default:
      return wrappedItems(token, text, ELEMENT_COLUMNS.action.width, ELEMENT_COLUMNS.action.x, 'regular', parts);
  }
}

function cueText(unit: DialogueUnit): string {
  if (!unit.character) return '';
  const name = cleanSingleLine(unit.characterName);
  if (name === '') return cleanSingleLine(unit.character.text ?? '');
  return unit.extension ? `${name} ${cleanSingleLine(unit.extension)}` : name;
}

interface SpeechColumns {
  parenthetical: { x: number; width: number };
  dialogue: { x: number; width: number };
}

function speechLines(unit: DialogueUnit, columns: SpeechColumns, parts: readonly string[]): SpeechLine[] {
  const lines: SpeechLine[] = [];
  for (const token of unit.parts) {
    const text = token.text ?? '';
    if (token.type === 'parenthetical') {
      for (const item of wrappedItems(token, text, columns.parenthetical.width, columns.parenthetical.x, 'regular', parts)) {
        lines.push({ item, speech: false });
      }
    } else {
      const style: ItemStyle = token.type === 'lyrics' ? 'italic' : 'regular';
      for (const item of wrappedItems(token, text, columns.dialogue.width, columns.dialogue.x, style, parts)) {
        lines.push({ item, speech: true });
      }
    }
  }
  return lines;
}

/**
 * The largest count of leading lines, at most `room`, that ends right after a speech line
 * and leaves at least `least` speech lines on each side; -1 when there is none.
 */
export function findDialogueSplit(lines: readonly SpeechLine[], room: number, least = 2): number {
  const after: number[] = new Array<number>(lines.length + 1).fill(0);
  for (let i = lines.length - 1; i >= 0; i -= 1) after[i] = after[i + 1] + (lines[i].speech ? 1 : 0);
  if (after[0] < 2 * least || room < 1) return -1;
  for (let count = Math.min(room, lines.length - 1); count >= 1; count -= 1) {
    if (!lines[count - 1].speech) continue;
    if (after[0] - after[count] >= least && after[count] >= least) return count;
  }
  return -1;
}

/**
 * A cue's lines: one line whenever it fits its column; a longer cue is wrapped at the column's width,
 * since an unwrapped one would run off the page and lose its end in print.
 */
function cueRows(cue: string, width: number): WrappedLine[] {
  if (cue === '') return [];
  if (cellCount(cue) <= width) return [startsRightToLeft(cue) ? { text: cue, offset: 0, rightToLeft: true } : { text: cue, offset: 0 }];
  return wrapCleanLine(cue, width);
}

/**
 * Cells a side-by-side cue may fill: its column's, but no further than its side reaches (the left
 * cue stops a blank short of the right speech, the right one at the right edge). A wider cue row
 * ran over the other side's speech on its baseline, or past the right margin.
 */
function dualCueWidth(side: number): number {
  const { left, right } = ELEMENT_COLUMNS.dual;
  const column = side === 0 ? left.character : right.character;
  const end = side === 0 ? right.dialogue.x - PAGE_LAYOUT.charWidth : PAGE_LAYOUT.rightEdge;
  return Math.min(column.width, Math.round((end - column.x) / PAGE_LAYOUT.charWidth));
}

const MORE = '(MORE)';

/**
 * Where "(MORE)" starts: at the parenthetical column's left, or under a speech that reads right to
 * left against that column's right edge, where its parentheticals end and its reader's eye does.
 */
function moreX(lastLine: LineItem): number {
  if (!lastLine.rightToLeft) return ELEMENT_COLUMNS.more.x;
  const { x, width } = ELEMENT_COLUMNS.parenthetical;
  return rightAlignedX(cellCount(MORE), x + width * PAGE_LAYOUT.charWidth);
}

function continuedCue(cue: string): string {
  if (cue === '' || cue.endsWith(CONTINUED)) return cue;
  return `${cue} ${CONTINUED}`;
}

class ScriptPaginator {
  readonly builder: PageBuilder;
  readonly scenePages: Record<number, number> = {};
  private readonly resolver: PartResolver;
  /** A page break seen: the next block starts a page. */
  private breakPending = false;

  constructor(
    private readonly linesPerPage: number,
    private readonly sceneNumbers: boolean,
    private readonly readingParts: boolean,
    resolver: PartResolver,
    sink: PageSink,
  ) {
    this.builder = new PageBuilder(linesPerPage, sink);
    this.resolver = readingParts ? resolver : NO_PARTS;
  }

  private partsOf(block: ElementBlock): string[] {
    return this.readingParts ? blockParts(block, this.resolver) : [];
  }

  /** Lays out the blocks as they come, looking one laid-out block ahead. */
  run(blocks: Iterable<ScriptBlock>): void {
    let block: LaidOutBlock | undefined;
    for (const next of blocks) {
      if (!isLaidOut(next)) continue;
      if (block) this.runOne(block, next);
      block = next;
    }
    if (block) this.runOne(block, undefined);
    this.builder.finish();
  }

  private runOne(block: LaidOutBlock, next: LaidOutBlock | undefined): void {
    if (isPageBreak(block)) {
      this.breakPending = true;
      return;
    }
    const b = this.builder;
    if (this.breakPending) {
      this.breakPending = false;
      if (!b.atTopOfPage()) b.newPage();
    } else if (!b.atTopOfPage()) {
      const spacing = isSceneHeading(block) ? 2 : 1;
      if (b.remaining() <= spacing) b.newPage();
      else b.skip(spacing);
    }
    this.place(block, next);
  }

  private place(block: LaidOutBlock, next: LaidOutBlock | undefined): void {
    switch (block.kind) {
      case 'element':
        if (isSceneHeading(block)) this.placeSceneHeading(block, next);
        else for (const item of elementItems(block, this.partsOf(block))) this.builder.emit(item);
        return;
      case 'dialogue':
        this.placeSpeech(block.unit);
        return;
      case 'dual_dialogue':
        this.placeDual(block);
        return;
    }
  }

  /** Lines the block after a scene heading needs to stand with it on one page. */
  private linesNeeded(block: LaidOutBlock | undefined): number {
    if (!block || isPageBreak(block)) return 0;
    if (block.kind === 'dialogue') {
      const cue = cueRows(cueText(block.unit), ELEMENT_COLUMNS.character.width).length;
      const lines = speechLines(block.unit, ELEMENT_COLUMNS, []);
      const speech = lines.filter((line) => line.speech).length;
      return cue + (speech >= 4 ? 3 : lines.length);
    }
    if (block.kind === 'dual_dialogue') return this.dualRows(block).length;
    return 1;
  }

  private placeSceneHeading(block: ElementBlock, next: LaidOutBlock | undefined): void {
    const b = this.builder;
    const items = elementItems(block, this.partsOf(block));
    const following = this.linesNeeded(next);
    const needed = Math.min(items.length + (following > 0 ? 1 + following : 0), this.linesPerPage);
    if (b.remaining() < needed) b.newPage();
    items.forEach((item, index) => {
      b.emit(item);
      if (index > 0) return;
      const token = block.token;
      if (typeof token.scene_no === 'number' && !(token.scene_no in this.scenePages)) {
        this.scenePages[token.scene_no] = b.pageNumber;
      }
      const number = token.scene_number?.trim();
      if (this.sceneNumbers && number) {
        const line = sourceLine(token);
        const mark = (x: number): LineItem => {
          const markItem: LineItem = { text: number, x, y: 0, style: 'regular', kind: 'scene_number' };
          if (line !== undefined) markItem.line = line;
          return markItem;
        };
        b.annotateLastLine(mark(ELEMENT_COLUMNS.sceneNumberLeft.x));
        b.annotateLastLine(mark(ELEMENT_COLUMNS.sceneNumberRight.x));
      }
    });
  }

  private placeSpeech(unit: DialogueUnit): void {
    const b = this.builder;
    const parts = this.resolver.ofUnit(unit);
    let cue = cueText(unit);
    let cueLine = sourceLine(unit.character);
    let lines = speechLines(unit, ELEMENT_COLUMNS, parts);
    if (cue === '' && lines.length === 0) return;
    const placeCue = () => {
      for (const row of cueRows(cue, ELEMENT_COLUMNS.character.width)) {
        b.emit(withDirection(lineItem(row.text, ELEMENT_COLUMNS.character.x, 'regular', cueLine, parts), row));
      }
    };
    for (;;) {
      const cueCount = cueRows(cue, ELEMENT_COLUMNS.character.width).length;
      if (cueCount + lines.length <= b.remaining()) {
        placeCue();
        for (const line of lines) b.emit(line.item);
        return;
      }
      const room = b.remaining() - cueCount - 1;
      let split = findDialogueSplit(lines, room, 2);
      if (split < 0) {
        if (!b.atTopOfPage()) {
          b.newPage();
          continue;
        }
        split = findDialogueSplit(lines, room, 1);
        if (split < 0) {
          // Nothing sensible to split at: let the speech run on over the page foot.
          placeCue();
          for (const line of lines) b.emit(line.item);
          return;
        }
      }
      placeCue();
      for (const line of lines.slice(0, split)) b.emit(line.item);
      const carriedLine = lines[split].item.line;
      b.emit({ ...lineItem(MORE, moreX(lines[split - 1].item), 'regular', carriedLine, parts), kind: 'more' });
      b.newPage();
      cue = continuedCue(cue);
      cueLine = carriedLine;
      lines = lines.slice(split);
    }
  }

  private dualRows(block: DualDialogueBlock): { left: LineItem | null; right: LineItem | null }[] {
    const [left, right] = block.columns.map((units, side) => {
      const columns = side === 0 ? ELEMENT_COLUMNS.dual.left : ELEMENT_COLUMNS.dual.right;
      const rows: (LineItem | null)[] = [];
      units.forEach((unit, index) => {
        const parts = this.resolver.ofUnit(unit);
        if (index > 0) rows.push(null);
        const cue = cueText(unit);
        for (const row of cueRows(cue, dualCueWidth(side))) {
          rows.push(withDirection(lineItem(row.text, columns.character.x, 'regular', sourceLine(unit.character), parts), row));
        }
        for (const line of speechLines(unit, columns, parts)) rows.push(line.item);
      });
      return rows;
    });
    const count = Math.max(left.length, right.length);
    const rows: { left: LineItem | null; right: LineItem | null }[] = [];
    for (let i = 0; i < count; i += 1) rows.push({ left: left[i] ?? null, right: right[i] ?? null });
    return rows;
  }

  private placeDual(block: DualDialogueBlock): void {
    const b = this.builder;
    const rows = this.dualRows(block);
    if (b.remaining() < rows.length && !b.atTopOfPage()) b.newPage();
    for (const row of rows) {
      const left = row.left && row.left.text !== '' ? row.left : null;
      const right = row.right && row.right.text !== '' ? row.right : null;
      if (!left && !right) {
        b.skip(1);
      } else if (left) {
        b.emit(left);
        if (right) b.annotateLastLine(right);
      } else if (right) {
        b.emit(right);
      }
    }
  }
}

function titleItem(text: string, x: number, lineIndex: number): PageItem {
  return { text, x, y: lineBaseline(lineIndex), style: 'regular', kind: 'title' };
}

/** The title page, always on the standard 55-line grid whatever the body's page length. */
function layoutTitlePage(title: TitlePage): LayoutPage {
  const items: PageItem[] = [];
  let line = 16;
  const centred = (wrapped: WrappedLine) => {
    if (wrapped.text !== '') items.push(withDirection(titleItem(wrapped.text, centredX(cellCount(wrapped.text)), line), wrapped));
    line += 1;
  };
  const wrapCentred = (text: string) => {
    for (const wrapped of wrapText(text, 60)) centred(wrapped);
  };

  if (title.title === null) line += 1;
  else wrapCentred(title.title);
  if (title.credit !== null) {
    line += 2;
    wrapCentred(title.credit);
  }
  if (title.authors.length > 0) {
    line += 1;
    for (const author of title.authors) wrapCentred(author);
  }
  if (title.source !== null) {
    line += 2;
    wrapCentred(title.source);
  }

  const footLine = PAGE_LAYOUT.linesPerPage - 1;
  if (title.contact !== null) {
    const lines = wrapText(title.contact, 35);
    lines.forEach((wrapped, index) => {
      if (wrapped.text !== '') {
        items.push(withDirection(titleItem(wrapped.text, ELEMENT_COLUMNS.action.x, footLine - (lines.length - 1 - index)), wrapped));
      }
    });
  }
  const corner = [title.draftDate, title.revision, title.copyright]
    .filter((text): text is string => text !== null)
    .flatMap((text) => wrapText(text, 35));
  corner.forEach((wrapped, index) => {
    if (wrapped.text !== '') {
      items.push(withDirection(titleItem(wrapped.text, rightAlignedX(cellCount(wrapped.text)), footLine - (corner.length - 1 - index)), wrapped));
    }
  });
  return { kind: 'title', items };
}

/** The body's figures, as laid out by `layOutBody`. */
export interface BodyFigures {
  pageCount: number;
  scenePages: Record<number, number>;
}

/**
 * Lays the body out page by page, handing each finished page to `take` and keeping none: a caller
 * that wants only figures from the pages never holds more than one page of a long script.
 */
export function layOutBody(blocks: readonly ScriptBlock[], options: PaginateOptions, take: PageSink): BodyFigures {
  const readingParts = options.readingParts ?? true;
  return layOutBlocks(blocks, readingParts ? createPartResolver(blocks) : NO_PARTS, options, take);
}

/**
 * As `layOutBody`, of blocks that come one at a time (read from packed tokens as they are laid
 * out), with the reading parts of `resolver` made from the whole script.
 */
export function layOutBlocks(blocks: Iterable<ScriptBlock>, resolver: PartResolver, options: PaginateOptions, take: PageSink): BodyFigures {
  const linesPerPage = Math.max(1, Math.floor(options.linesPerPage ?? PAGE_LAYOUT.linesPerPage));
  const paginator = new ScriptPaginator(linesPerPage, options.sceneNumbers ?? false, options.readingParts ?? true, resolver, take);
  paginator.run(blocks);
  return { pageCount: paginator.builder.pageNumber, scenePages: paginator.scenePages };
}

/**
 * Lays the script out page by page, the title page (when wanted) first and then the numbered body
 * pages, handing each to `take` as it is finished and keeping none.
 */
export function paginateInto(blocks: ScriptBlocks, options: PaginateOptions, take: PageSink): BodyFigures {
  if ((options.includeTitlePage ?? true) && blocks.titlePage) take(layoutTitlePage(blocks.titlePage));
  return layOutBody(blocks.blocks, options, take);
}

/** As `paginateInto`, of blocks that come one at a time, with the reading parts of `resolver`. */
export function paginateBlocksInto(
  titlePage: TitlePage | null,
  blocks: Iterable<ScriptBlock>,
  resolver: PartResolver,
  options: PaginateOptions,
  take: PageSink,
): BodyFigures {
  if ((options.includeTitlePage ?? true) && titlePage) take(layoutTitlePage(titlePage));
  return layOutBlocks(blocks, resolver, options, take);
}

/** Lays the script out as pages: the title page (when wanted), then the numbered body pages. */
export function paginate(blocks: ScriptBlocks, options: PaginateOptions = {}): PageLayout {
  const pages: LayoutPage[] = [];
  const { pageCount, scenePages } = paginateInto(blocks, options, (page) => pages.push(page));
  return { pages, pageCount, scenePages };
}
