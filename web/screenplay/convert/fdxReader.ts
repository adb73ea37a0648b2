// Walks a Final Draft XML document paragraph by paragraph, reporting each to callbacks.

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
  for (const text of childElements(paragraph)) {
    if (text.tagName !== 'Text') continue;
    const style = text.getAttribute('Style');
    if (style === null) callbacks.text(text.textContent ?? '');
    else callbacks.text(text.textContent ?? '', style);
  }
  callbacks.paragraphEnd();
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
  const doc = new DOMParser().parseFromString(xml, 'application/xml');
  // Browsers differ in where they put the error element: as the root, or nested inside what was read.
  if (doc.getElementsByTagName('parsererror').length > 0) throw new Error(FDX_PARSE_ERROR);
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

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * `readFinalDraft` in steps: the document is parsed at once, and its paragraphs are reported in
 * stretches of about `stepMs`, each in its own task, so a long script does not hold the page.
 * Rejects with the same errors.
 */
export async function readFinalDraftInSteps(
  xml: string,
  given: FdxCallbacks | null | undefined,
  { stepMs = FDX_STEP_MS, pause = nextTask }: { stepMs?: number; pause?: () => Promise<void> } = {},
): Promise<void> {
  const { root, content, callbacks } = openDocument(xml, given);
  let stepStart = performance.now();
  for (const [index, child] of childElements(content).entries()) {
    if (index > 0 && performance.now() - stepStart >= stepMs) {
      await pause();
      stepStart = performance.now();
    }
    for (const { paragraph, inherited } of paragraphsOf(child)) reportParagraph(paragraph, callbacks, inherited);
  }
  finishDocument(root, callbacks);
}
