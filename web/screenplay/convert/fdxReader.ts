// Walks a Final Draft XML document paragraph by paragraph, reporting each to callbacks. The
// document is read by a tag scanner, so it can be read in a worker, where the platform's XML
// parser is missing; only one child of `Content` at a time is held as elements.

import { FDX_CONTENT_ERROR, FDX_NO_CALLBACKS_ERROR, FDX_PARSE_ERROR, FDX_ROOT_ERROR } from './fdxMessages';
import { scanXml, XmlSyntaxError, type XmlAttributes } from './xmlScanner';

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
   * print but the writer wrote. Reported before `paragraphEnd`; a note on the script as a whole,
   * tied to no paragraph, after the last paragraph.
   */
  aside?(text: string, kind: 'note' | 'summary'): void;
  /** The title page's paragraphs, in order; called before `documentEnd` when the document has one. */
  titlePage?(lines: FdxTitleLine[]): void;
  /**
   * The font style (its `Style`, such as "Bold+AllCaps") the document sets for a paragraph type,
   * which every paragraph of the type shows. The settings follow the content in the file, but are
   * read ahead of it: this comes before the first paragraph, so each is written once, as shown.
   */
  elementStyle?(type: string, style: string): void;
  documentEnd(): void;
}

export { FDX_CONTENT_ERROR, FDX_NO_CALLBACKS_ERROR, FDX_PARSE_ERROR, FDX_ROOT_ERROR };

/**
 * A document's text: one string, or the parts a long file was decoded in, in order.
 */
export type FdxText = string | readonly string[];

/** An element of the part of the document being read: its name without a prefix, attributes and content. */
interface FdxElement {
  name: string;
  attributes: XmlAttributes;
  children: Array<FdxElement | string>;
}

function childElements(parent: FdxElement, name?: string): FdxElement[] {
  return parent.children.filter((child): child is FdxElement => typeof child !== 'string' && (name === undefined || child.name === name));
}

function textContent(element: FdxElement): string {
  return element.children.map((child) => (typeof child === 'string' ? child : textContent(child))).join('');
}

/** The element types a paragraph's type may name; the reader reports them spelled so. */
export const FDX_ELEMENT_TYPES: ReadonlySet<string> = new Set([
  'Scene Heading',
  'Action',
  'Character',
  'Transition',
  'Dialogue',
  'Parenthetical',
  'Lyrics',
  'New Act',
  'End of Act',
  'Shot',
]);

const TYPE_BY_NAME = new Map([...FDX_ELEMENT_TYPES].map((type) => [type.toLowerCase(), type]));
TYPE_BY_NAME.set('dialog', 'Dialogue');

/**
 * The element a paragraph's type names, as other programs and writers' own styles spell it: in
 * another case ("Scene heading"), "Dialog", or a style named after an element ("Character (Dual)",
 * "Scene Heading 2"). A type that names no element is reported as written.
 */
export function elementType(written: string): string {
  const name = written.trim().replace(/\s+/g, ' ').toLowerCase();
  const exact = TYPE_BY_NAME.get(name);
  if (exact) return exact;
  for (const [known, type] of TYPE_BY_NAME) if (name.startsWith(known) && /^[^\p{L}]/u.test(name.slice(known.length))) return type;
  return written;
}

/** What the scene being read tells a label that holds no text of its own. */
interface SceneFacts {
  /** The page the scene starts on, as the file stores it. */
  page: string | null;
  number: string | null;
}

/**
 * The text a label shows (a page number, a date, the title: the program fills it in as it prints).
 * Its own text when the file holds it; else the scene's page or number as the file stores them;
 * else the label's name, so the sentence around it keeps its word rather than a gap.
 */
function labelText(label: FdxElement, scene: SceneFacts): string {
  const own = textContent(label);
  if (own.trim() !== '') return own;
  const type = (label.attributes.Type ?? '').trim();
  const key = type.toLowerCase().replace(/\s+/g, ' ');
  if (key === 'page #' || key === 'page number') return scene.page ?? '#';
  if (key === 'scene #' || key === 'scene number') return scene.number ?? '#';
  return type === '' ? '#' : type;
}

/** A paragraph's runs: its texts and its labels, in order. */
function paragraphRuns(paragraph: FdxElement, scene: SceneFacts): Array<{ text: string; style?: string }> {
  const runs: Array<{ text: string; style?: string }> = [];
  for (const child of childElements(paragraph)) {
    if (child.name !== 'Text' && child.name !== 'DynamicLabel') continue;
    const text = child.name === 'Text' ? textContent(child) : labelText(child, scene);
    const style = child.attributes.Style;
    runs.push(style === undefined ? { text } : { text, style });
  }
  return runs;
}

function reportParagraph(paragraph: FdxElement, callbacks: FdxCallbacks, inherited: FdxParagraphOptions, scene: SceneFacts): void {
  const type = elementType(paragraph.attributes.Type ?? '');
  const options: FdxParagraphOptions = { ...inherited };
  if (paragraph.attributes.Alignment === 'Center') options.center = true;
  if (paragraph.attributes.StartsNewPage === 'Yes') options.newPage = true;
  const number = paragraph.attributes.Number;
  if (number && type === 'Scene Heading') options.number = number;
  if (type === 'Scene Heading') {
    scene.number = number || null;
    scene.page = childElements(paragraph, 'SceneProperties')[0]?.attributes.Page || null;
  } else if (options.newPage && scene.page !== null && /^\d+$/.test(scene.page)) {
    // The file stores no page past a scene's first; a break the writer forced within it is the one
    // certain turn of the page before the next heading.
    scene.page = String(Number(scene.page) + 1);
  }
  if (Object.keys(options).length > 0) callbacks.paragraphStart(type, options);
  else callbacks.paragraphStart(type);
  const asides: Array<[string, 'note' | 'summary']> = [];
  for (const child of childElements(paragraph)) {
    if (child.name === 'ScriptNote') asides.push([innerParagraphsText(child, scene), 'note']);
    else if (child.name === 'SceneProperties') {
      // The scene's name, as the writer titled it in the program's scene list, heads its summary.
      const title = child.attributes.Title?.trim();
      if (title) asides.push([title, 'summary']);
      for (const summary of childElements(child, 'Summary')) asides.push([innerParagraphsText(summary, scene), 'summary']);
      // A character's beat in the scene: what the writer noted of the arc, kept as a note naming whose.
      for (const beats of childElements(child, 'SceneArcBeats')) {
        for (const beat of childElements(beats, 'CharacterArcBeat')) {
          const text = (innerParagraphsText(beat, scene) || textContent(beat)).trim();
          const name = beat.attributes.Name?.trim();
          if (text !== '') asides.push([name ? `${name}: ${text}` : text, 'note']);
        }
      }
    }
  }
  for (const run of paragraphRuns(paragraph, scene)) {
    if (run.style === undefined) callbacks.text(run.text);
    else callbacks.text(run.text, run.style);
  }
  if (callbacks.aside) for (const [text, kind] of asides) if (text !== '') callbacks.aside(text, kind);
  callbacks.paragraphEnd();
}

/** The text of a note's or summary's own paragraphs, a line each. */
function innerParagraphsText(holder: FdxElement, scene: SceneFacts): string {
  return childElements(holder, 'Paragraph')
    .map((paragraph) => paragraphRuns(paragraph, scene).map((run) => run.text).join('').trim())
    .filter((line) => line !== '')
    .join('\n');
}

/** A dual-dialogue group's paragraphs, those of a group held inside it too, in order. */
function dualParagraphs(dual: FdxElement): FdxElement[] {
  return childElements(dual, 'Paragraph').flatMap((paragraph) => {
    const inner = childElements(paragraph, 'DualDialogue')[0];
    return inner ? dualParagraphs(inner) : [paragraph];
  });
}

/**
 * A child of `Content`: a dual-dialogue group's own paragraphs, or the child itself as one paragraph.
 * Speeches stand side by side in pairs: every second cue is the right one, so a third speech in a
 * group stands on its own.
 */
function reportContentChild(child: FdxElement, callbacks: FdxCallbacks, scene: SceneFacts): void {
  // Some programs set the group straight in `Content`, not inside a paragraph of its own.
  const dual = child.name === 'DualDialogue' ? child : childElements(child, 'DualDialogue')[0];
  if (!dual) {
    reportParagraph(child, callbacks, {}, scene);
    return;
  }
  let cues = 0;
  dualParagraphs(dual).forEach((paragraph, index) => {
    const inherited: FdxParagraphOptions = {};
    if (elementType(paragraph.attributes.Type ?? '') === 'Character' && ++cues % 2 === 0) inherited.dualRight = true;
    if (index === 0 && child.attributes.StartsNewPage === 'Yes') inherited.newPage = true;
    reportParagraph(paragraph, callbacks, inherited, scene);
  });
}

function titlePageLines(page: FdxElement): FdxTitleLine[] | null {
  const content = childElements(page, 'Content')[0];
  if (!content) return null;
  const noScene: SceneFacts = { page: null, number: null };
  return childElements(content, 'Paragraph').map((paragraph) => ({
    center: paragraph.attributes.Alignment === 'Center',
    runs: paragraphRuns(paragraph, noScene),
  }));
}

const localName = (name: string) => name.slice(name.indexOf(':') + 1);

// Real files nest a few levels; a file nested past this is refused before it fills memory or the stack.
const MAX_DEPTH = 256;

/**
 * The paragraph types' settings, read ahead: they stand after the content, a few dozen small
 * elements, and are found by their name without reading the content. A stretch that does not read
 * as settings gives none (the document itself is judged by the whole reading).
 */
function settingsAhead(xml: string): FdxElement[] {
  const from = xml.indexOf('<ElementSettings');
  const closing = '</ElementSettings>';
  const to = xml.lastIndexOf(closing);
  if (from < 0 || to < from) return [];
  const settings: FdxElement[] = [];
  const held: FdxElement[] = [];
  try {
    scanXml(`<s>${xml.slice(from, to + closing.length)}</s>`, {
      start(name, attributes) {
        const element: FdxElement = { name: localName(name), attributes, children: [] };
        if (held.length === 1 && element.name === 'ElementSettings') settings.push(element);
        if (held.length >= 1) held[held.length - 1].children.push(element);
        held.push(element);
      },
      end() {
        held.pop();
      },
      text() {},
    });
  } catch {
    return [];
  }
  return settings;
}

/**
 * Reads the document in one go, reporting each child of `Content` as soon as it is read. Throws an
 * Error carrying one of the messages above, in their order: a document that is not well formed is
 * refused as unreadable whatever else is wrong with it, and paragraphs read before the fault
 * may have been reported.
 */
export function readFinalDraft(text: FdxText, given: FdxCallbacks | null | undefined): void {
  const xml = typeof text === 'string' ? text : text.join('');
  // The first fault of the document's shape; the rest of it is still read, for a syntax error.
  let refusal: string | null = null;
  let rootChildren = 0;
  /** The open elements of the child of `Content` being read, or of the first title page. */
  const held: FdxElement[] = [];
  let holding: 'content' | 'title' | 'notes' | null = null;
  let titlePage: FdxElement | null = null;
  /** Notes the writer left on the script as a whole, tied to no paragraph. */
  const looseNotes: FdxElement[] = [];
  let depth = 0;
  const callbacks = given ?? null;
  const scene: SceneFacts = { page: null, number: null };

  if (callbacks?.elementStyle) {
    for (const setting of settingsAhead(xml)) {
      const style = childElements(setting, 'FontSpec')[0]?.attributes.Style;
      if (style) callbacks.elementStyle(elementType(setting.attributes.Type ?? ''), style);
    }
  }
  try {
    scanXml(xml, {
      start(name, attributes) {
        // Engines report their own errors as this element; a document holding one is refused the same way.
        if (name === 'parsererror') throw new XmlSyntaxError('an error element', 0);
        if (depth >= MAX_DEPTH) throw new XmlSyntaxError('elements nested too deep', 0);
        const local = localName(name);
        if (depth === 0 && local !== 'FinalDraft') refusal ??= FDX_ROOT_ERROR;
        if (depth === 1 && rootChildren++ === 0) {
          if (local === 'Content') holding = 'content';
          else refusal ??= FDX_CONTENT_ERROR;
        } else if (depth === 1 && local === 'TitlePage' && titlePage === null) {
          holding = 'title';
        } else if (depth === 1 && local === 'UnanchoredScriptNotes') {
          holding = 'notes';
        }
        // `Content` itself is not held: only one child of it at a time.
        if (depth++ === 1 && holding === 'content') return;
        if (holding === null || refusal !== null) return;
        const element: FdxElement = { name: local, attributes, children: [] };
        held[held.length - 1]?.children.push(element);
        held.push(element);
      },
      end() {
        depth--;
        if (depth === 1) {
          if (holding === 'title' && refusal === null) titlePage = held[0] ?? null;
          if (holding === 'notes' && refusal === null && held[0]) looseNotes.push(...childElements(held[0], 'ScriptNote'));
          holding = null;
          held.length = 0;
          return;
        }
        if (holding === null || refusal !== null) return;
        const element = held.pop();
        if (holding === 'content' && depth === 2 && element && callbacks) reportContentChild(element, callbacks, scene);
      },
      text(content) {
        if (holding !== null && held.length > 0) held[held.length - 1].children.push(content);
      },
    });
  } catch (error) {
    if (error instanceof XmlSyntaxError) throw new Error(FDX_PARSE_ERROR);
    throw error;
  }
  if (rootChildren === 0) refusal ??= FDX_CONTENT_ERROR;
  if (refusal !== null) throw new Error(refusal);
  if (!callbacks) throw new Error(FDX_NO_CALLBACKS_ERROR);
  const lines = callbacks.titlePage && titlePage ? titlePageLines(titlePage) : null;
  if (lines) callbacks.titlePage?.(lines);
  const noScene: SceneFacts = { page: null, number: null };
  for (const note of looseNotes) {
    const text = innerParagraphsText(note, noScene);
    if (text !== '') callbacks.aside?.(text, 'note');
  }
  callbacks.documentEnd();
}
