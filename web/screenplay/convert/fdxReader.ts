// Walks a Final Draft XML document paragraph by paragraph, reporting each to callbacks.

import { nextTask } from '../../shell/nextTask';

export interface FdxParagraphOptions {
  dualRight?: true;
  center?: true;
  newPage?: true;
  /** Scene number text, on scene headings only. */
  number?: string;
}

/** One paragraph of the title page: its styled runs and whether it is centred. */
export interface FdxTitleLine {
  runs: Array<{ text: string; style?: string }>;
  center: boolean;
}

export interface FdxCallbacks {
  paragraphStart(type: string, options?: FdxParagraphOptions): void;
  text(text: string, style?: string): void;
  paragraphEnd(): void;
  /**
   * A writer's note on the paragraph, or the scene's summary on a heading: text the script does not
   * print but the writer wrote. Reported before `paragraphEnd`.
   */
  aside?(text: string, kind: 'note' | 'summary'): void;
  /** The title page's paragraphs, in order; called before `documentEnd` when the document has one. */
  titlePage?(lines: FdxTitleLine[]): void;
  documentEnd(): void;
}

export const FDX_PARSE_ERROR = 'Could not parse the final draft document.';
export const FDX_ROOT_ERROR = 'Not FinalDraft document. Root is not FinalDraft.';
export const FDX_CONTENT_ERROR = 'Not FinalDraft document. Content is not a child of FinalDraft.';
export const FDX_NO_CALLBACKS_ERROR = 'No callbacks passed.';

function childElements(parent: Element, localName?: string): Element[] {
  return Array.from(parent.children).filter((child) => localName === undefined || child.localName === localName);
}

function reportParagraph(paragraph: Element, callbacks: FdxCallbacks, inherited: FdxParagraphOptions): void {
  const type = paragraph.getAttribute('Type') ?? '';
  const options: FdxParagraphOptions = { ...inherited };
  if (paragraph.getAttribute('Alignment') === 'Center') options.center = true;
  if (paragraph.getAttribute('StartsNewPage') === 'Yes') options.newPage = true;
  const number = paragraph.getAttribute('Number');
  if (number && type === 'Scene Heading') options.number = number;
  if (Object.keys(options).length > 0) callbacks.paragraphStart(type, options);
  else callbacks.paragraphStart(type);
  const asides: Array<[string, 'note' | 'summary']> = [];
  for (const text of childElements(paragraph)) {
    if (text.tagName === 'ScriptNote') asides.push([innerParagraphsText(text), 'note']);
    else if (text.tagName === 'SceneProperties') {
      for (const summary of childElements(text, 'Summary')) asides.push([innerParagraphsText(summary), 'summary']);
    }
    if (text.tagName !== 'Text') continue;
    const style = text.getAttribute('Style');
    if (style === null) callbacks.text(text.textContent ?? '');
    else callbacks.text(text.textContent ?? '', style);
  }
  if (callbacks.aside) for (const [text, kind] of asides) if (text !== '') callbacks.aside(text, kind);
  callbacks.paragraphEnd();
}

/** The text of a note's or summary's own paragraphs, a line each. */
function innerParagraphsText(holder: Element): string {
  return childElements(holder, 'Paragraph')
    .map((paragraph) =>
      childElements(paragraph, 'Text')
        .map((text) => text.textContent ?? '')
        .join('')
        .trim(),
    )
    .filter((line) => line !== '')
    .join('\n');
}

/** One paragraph to report, with the options its wrapper passes down. */
interface PendingParagraph {
  paragraph: Element;
  inherited: FdxParagraphOptions;
}

/** The paragraphs of one child of `Content`: a dual-dialogue group's own paragraphs, or the child itself. */
function paragraphsOf(child: Element): PendingParagraph[] {
  const dual = childElements(child, 'DualDialogue')[0];
  if (!dual) return [{ paragraph: child, inherited: {} }];
  let cues = 0;
  return childElements(dual, 'Paragraph').map((paragraph, index) => {
    const inherited: FdxParagraphOptions = {};
    if (paragraph.getAttribute('Type') === 'Character' && ++cues >= 2) inherited.dualRight = true;
    if (index === 0 && child.getAttribute('StartsNewPage') === 'Yes') inherited.newPage = true;
    return { paragraph, inherited };
  });
}

function readTitlePage(root: Element): FdxTitleLine[] | null {
  const page = childElements(root, 'TitlePage')[0];
  const content = page ? childElements(page, 'Content')[0] : undefined;
  if (!content) return null;
  return childElements(content, 'Paragraph').map((paragraph) => ({
    center: paragraph.getAttribute('Alignment') === 'Center',
    runs: childElements(paragraph, 'Text').map((text) => {
      const style = text.getAttribute('Style');
      return style === null ? { text: text.textContent ?? '' } : { text: text.textContent ?? '', style };
    }),
  }));
}

/** The document's root and its `Content`, or an Error carrying one of the messages above. */
function openDocument(
  xml: string,
  given: FdxCallbacks | null | undefined,
): { root: Element; content: Element; callbacks: FdxCallbacks } {
  const doc = parsedOrThrow(xml);
  const root = doc.documentElement;
  if (!root || root.localName !== 'FinalDraft') throw new Error(FDX_ROOT_ERROR);
  const content = root.firstElementChild;
  if (!content || content.localName !== 'Content') throw new Error(FDX_CONTENT_ERROR);
  if (!given) throw new Error(FDX_NO_CALLBACKS_ERROR);
  return { root, content, callbacks: given };
}

function finishDocument(root: Element, callbacks: FdxCallbacks): void {
  const titlePage = callbacks.titlePage ? readTitlePage(root) : null;
  if (titlePage) callbacks.titlePage?.(titlePage);
  callbacks.documentEnd();
}

/** Throws an Error carrying one of the messages above. */
export function readFinalDraft(xml: string, given: FdxCallbacks | null | undefined): void {
  const { root, content, callbacks } = openDocument(xml, given);
  for (const child of childElements(content)) {
    for (const { paragraph, inherited } of paragraphsOf(child)) reportParagraph(paragraph, callbacks, inherited);
  }
  finishDocument(root, callbacks);
}

/** How long the reader works before it lets the page paint and take input. */
export const FDX_STEP_MS = 20;

/**
 * Characters of the script's paragraphs parsed at a time: the platform's parser takes a whole
 * string in one go, and a long script's at once holds the page for seconds.
 */
export const FDX_PIECE_CHARS = 1 << 17;

/**
 * A document's text: one string, or the parts a long file was decoded in, in order. Parts are never
 * joined into one string unless the document must be parsed whole.
 */
export type FdxText = string | readonly string[];

// The document's start when it is read in pieces: an optional declaration, the root's start tag
// and the `Content` start tag, nothing else between them.
const PIECED_HEAD = /^\uFEFF?\s*(?:<\?xml\s[^?>]*\?>)?\s*(<FinalDraft(?:\s[^<>]*)?>)\s*(<Content(?:\s[^<>]*)?>)/;
// One start, end or empty-element tag; quoted values may hold ">".
const TAG = /<(\/?)[^\s/<>]+(?:\s+[^\s=/<>]+\s*=\s*(?:"[^"]*"|'[^']*'))*\s*(\/?)>/y;
/** Characters of the start the head is looked for in; a longer head is parsed whole. */
const HEAD_CHARS = 4096;

/**
 * The parts' text from some point on, held as one string only as far as the pieces need it: a long
 * file's whole text made into one string holds the page for a long while.
 */
class PartWindow {
  /** The window's text, which starts at `offset` in the whole. */
  text = '';
  offset = 0;
  private next = 0;

  constructor(private readonly parts: readonly string[]) {}

  get more(): boolean {
    return this.next < this.parts.length;
  }

  get end(): number {
    return this.offset + this.text.length;
  }

  extend(): void {
    this.text += this.parts[this.next++];
  }

  /** Holds at least `chars` characters from `from` on, or all there are, and few before it. */
  holdFrom(from: number, chars: number): void {
    this.dropBefore(from);
    while (this.more && this.end - from < chars) {
      this.extend();
      this.dropBefore(from);
    }
  }

  private dropBefore(at: number): void {
    const drop = Math.min(at, this.end) - this.offset;
    // Only once it is most of the window: each drop copies what is kept, a part's worth a piece.
    if (drop <= 0 || drop < this.text.length / 2) return;
    this.text = this.text.slice(drop);
    this.offset += drop;
  }

  /** The text from `from` to the end of the document. */
  rest(from: number): string {
    return this.text.slice(from - this.offset) + this.parts.slice(this.next).join('');
  }
}

interface PiecedDocument {
  /** The root's and `Content`'s start tags, which each piece is parsed inside. */
  open: string;
  /** The document's start up to where the paragraphs start. */
  head: string;
}

/** Whether `text`, which starts at `offset` in the whole, holds a "<!", or a "<?" past the very start. */
function opensOtherThanTag(text: string, offset: number): boolean {
  return text.includes('<!') || text.indexOf('<?', Math.max(0, 1 - offset)) >= 0;
}

/**
 * The document read in pieces, or null where the whole must be parsed at once: where something
 * other than tags could hold a "<" (comments, character data sections, a document type,
 * instructions) the pieces could not be cut by its tags alone. Looks through one part a step.
 */
async function piecedDocument(parts: readonly string[], breathe: () => Promise<void>): Promise<PiecedDocument | null> {
  const start = new PartWindow(parts);
  start.holdFrom(0, HEAD_CHARS);
  const head = PIECED_HEAD.exec(start.text);
  if (!head || head[2].endsWith('/>') || head[1].endsWith('/>')) return null;
  let offset = 0;
  // The character before the part, for a "<" that ends one part and the "!" or "?" that starts the next.
  let before = '';
  for (const [index, part] of parts.entries()) {
    if (index > 0) await breathe();
    if (part === '') continue;
    if (opensOtherThanTag(before + part.slice(0, 1), offset - before.length) || opensOtherThanTag(part, offset)) return null;
    before = part.slice(-1);
    offset += part.length;
  }
  return { open: head[1] + head[2], head: head[0] };
}

function parsedOrThrow(xml: string): Document {
  // Browsers differ in where they put the error element: as the root, or nested inside what was read.
  const doc = new DOMParser().parseFromString(xml, 'application/xml');
  if (doc.getElementsByTagName('parsererror').length > 0) throw new Error(FDX_PARSE_ERROR);
  return doc;
}

/**
 * Where the piece that starts at `from` ends: at the first end of a paragraph (a tag closing at the
 * body's own level) at least `size` characters on, or at the end of the body. 'short' when the
 * text ends before that is known (the text after it may tell); 'broken' when a tag cannot be read
 * or the text closes more than it opened, as only broken XML does.
 */
function pieceEnd(xml: string, from: number, size: number): { end: number; last: boolean } | 'short' | 'broken' {
  let depth = 0;
  let at = from;
  for (;;) {
    const lt = xml.indexOf('<', at);
    if (lt < 0) return 'short';
    TAG.lastIndex = lt;
    const tag = TAG.exec(xml);
    // A tag holds no other "<", so one cut by the text's end is the only one more text could mend.
    if (!tag) return xml.indexOf('<', lt + 1) < 0 ? 'short' : 'broken';
    at = TAG.lastIndex;
    if (tag[1] === '/') {
      if (depth === 0) return { end: lt, last: true };
      depth--;
    } else if (tag[2] !== '/') depth++;
    if (depth === 0 && at - from >= size) return { end: at, last: false };
  }
}

/**
 * `readFinalDraft` in steps, so a long script does not hold the page: its paragraphs are parsed a
 * piece of about `pieceChars` at a time, each in the root's and `Content`'s start tags, and reported
 * in stretches of about `stepMs`, each in its own task; the rest of the document (the title page)
 * is parsed around an empty `Content` once the paragraphs are done. A text in parts is looked
 * through a part a step and cut into pieces without ever being made one string. Rejects with the
 * same errors, though paragraphs before a broken piece may have been reported.
 */
export async function readFinalDraftInSteps(
  text: FdxText,
  given: FdxCallbacks | null | undefined,
  { stepMs = FDX_STEP_MS, pieceChars = FDX_PIECE_CHARS, pause = nextTask }: { stepMs?: number; pieceChars?: number; pause?: () => Promise<void> } = {},
): Promise<void> {
  const parts = typeof text === 'string' ? [text] : text;
  let stepStart = performance.now();
  const breathe = async () => {
    if (performance.now() - stepStart < stepMs) return;
    await pause();
    stepStart = performance.now();
  };
  let index = 0;
  const report = async (children: Element[], callbacks: FdxCallbacks) => {
    for (const child of children) {
      if (index++ > 0) await breathe();
      for (const { paragraph, inherited } of paragraphsOf(child)) reportParagraph(paragraph, callbacks, inherited);
    }
  };
  const pieced = given ? await piecedDocument(parts, breathe) : null;
  if (!pieced || !given) {
    const { root, content, callbacks } = openDocument(parts.join(''), given);
    await report(childElements(content), callbacks);
    finishDocument(root, callbacks);
    return;
  }
  const close = `</Content></${pieced.open.slice(1, pieced.open.search(/[\s>]/))}>`;
  const held = new PartWindow(parts);
  let from = pieced.head.length;
  for (;;) {
    held.holdFrom(from, 2 * pieceChars);
    let piece = pieceEnd(held.text, from - held.offset, pieceChars);
    while (piece === 'short' && held.more) {
      held.extend();
      piece = pieceEnd(held.text, from - held.offset, pieceChars);
    }
    if (typeof piece === 'string') throw new Error(FDX_PARSE_ERROR);
    const end = held.offset + piece.end;
    await breathe();
    const content = parsedOrThrow(pieced.open + held.text.slice(from - held.offset, piece.end) + close).documentElement.firstElementChild;
    await breathe();
    if (content) await report(childElements(content), given);
    if (piece.last) {
      // The document without its paragraphs: the root, an empty `Content` and what follows it.
      const rest = parsedOrThrow(pieced.head + held.rest(end));
      finishDocument(rest.documentElement, given);
      return;
    }
    from = end;
  }
}
