// Word files of a Fountain script, written the ways writers draft screenplays in Word:
// indents at a template's columns, named styles, tabs, soft line breaks, empty
// paragraphs between elements or none, US Letter or A4, and another font.

import {
  AlignmentType,
  convertInchesToTwip,
  Document,
  Packer,
  PageBreak,
  Paragraph,
  Tab,
  TextRun,
  type IParagraphOptions,
  type IParagraphStyleOptions,
} from 'docx';
import { groupScriptBlocks } from '../../scriptModel';
import { parseFountainDocument } from '../../parse';
import type { ScriptBlock, TitlePage } from '../../blockTypes';
import type { ScriptToken } from '../../tokenTypes';

export type WordElement = 'heading' | 'action' | 'cue' | 'parenthetical' | 'dialogue' | 'transition' | 'centered';

export interface WordWay {
  name: string;
  /** Left indents from the text margin, in inches; ignored with `tabs` or `styles`. */
  indents: Readonly<Record<'cue' | 'parenthetical' | 'dialogue', number>>;
  /** Tab presses before cues, parentheticals and dialogue instead of indents. */
  tabs?: Readonly<Record<'cue' | 'parenthetical' | 'dialogue', number>>;
  /** Named paragraph styles carry the indents. */
  styles?: boolean;
  /** Capitals set on the heading and cue styles, their text typed in lower case. */
  styleCaps?: boolean;
  /** An empty paragraph between elements (not inside a speech). */
  emptyParagraphs?: boolean;
  /** Long speeches broken with Shift+Enter at about this many characters. */
  softBreakAt?: number;
  page: 'letter' | 'a4';
  font: string;
  /** Points. */
  size: number;
}

export const WORD_WAYS: readonly WordWay[] = [
  { name: 'indent-2.0', indents: { cue: 2.0, parenthetical: 1.5, dialogue: 1.0 }, page: 'letter', font: 'Courier New', size: 12 },
  { name: 'indent-2.2', indents: { cue: 2.2, parenthetical: 1.6, dialogue: 1.0 }, page: 'a4', font: 'Courier New', size: 12 },
  {
    name: 'styles-caps',
    indents: { cue: 2.2, parenthetical: 1.6, dialogue: 1.0 },
    styles: true,
    styleCaps: true,
    page: 'letter',
    font: 'Courier Prime',
    size: 12,
  },
  {
    name: 'tabs',
    indents: { cue: 0, parenthetical: 0, dialogue: 0 },
    tabs: { cue: 4, parenthetical: 3, dialogue: 2 },
    emptyParagraphs: true,
    page: 'letter',
    font: 'Courier New',
    size: 12,
  },
  {
    name: 'soft-breaks',
    indents: { cue: 2.0, parenthetical: 1.5, dialogue: 1.0 },
    softBreakAt: 35,
    page: 'a4',
    font: 'Arial',
    size: 11,
  },
  {
    name: 'tabs-tight',
    indents: { cue: 0, parenthetical: 0, dialogue: 0 },
    tabs: { cue: 4, parenthetical: 3, dialogue: 2 },
    page: 'a4',
    font: 'Courier New',
    size: 12,
  },
  {
    name: 'tabs-soft',
    indents: { cue: 0, parenthetical: 0, dialogue: 0 },
    tabs: { cue: 3, parenthetical: 2, dialogue: 1 },
    softBreakAt: 30,
    page: 'letter',
    font: 'Courier New',
    size: 12,
  },
  { name: 'blank-lines', indents: { cue: 0, parenthetical: 0, dialogue: 0 }, emptyParagraphs: true, page: 'a4', font: 'Times New Roman', size: 12 },
];

const STYLE_IDS: Readonly<Record<WordElement, string>> = {
  heading: 'SceneHeading',
  action: 'Action',
  cue: 'Character',
  parenthetical: 'Parenthetical',
  dialogue: 'Dialogue',
  transition: 'Transition',
  centered: 'Action',
};

const STYLE_NAMES: Readonly<Record<string, string>> = {
  SceneHeading: 'Scene Heading',
  Action: 'Action',
  Character: 'Character',
  Parenthetical: 'Parenthetical',
  Dialogue: 'Dialogue',
  Transition: 'Transition',
};

function paragraphStyles(way: WordWay): IParagraphStyleOptions[] {
  const indent = (inches: number) => ({ indent: { left: convertInchesToTwip(inches) } });
  const caps = way.styleCaps === true;
  const style = (id: string, paragraph: IParagraphStyleOptions['paragraph'], run: IParagraphStyleOptions['run'] = {}) => ({
    id,
    name: STYLE_NAMES[id],
    basedOn: 'Normal',
    next: id === 'Character' ? 'Dialogue' : 'Action',
    quickFormat: true,
    paragraph: { spacing: { before: 240 }, ...paragraph },
    run,
  });
  return [
    style('SceneHeading', { keepNext: true }, { allCaps: caps }),
    style('Action', {}),
    style('Character', { ...indent(way.indents.cue), keepNext: true }, { allCaps: caps }),
    style('Parenthetical', { ...indent(way.indents.parenthetical), spacing: { before: 0 } }),
    style('Dialogue', { ...indent(way.indents.dialogue), spacing: { before: 0 } }),
    style('Transition', { alignment: AlignmentType.RIGHT }),
  ];
}

/** Lines of a text broken at about `width` characters, at blanks. */
function hardWrap(text: string, width: number): string[] {
  const lines: string[] = [];
  let line = '';
  for (const word of text.split(/\s+/).filter((w) => w !== '')) {
    if (line !== '' && line.length + 1 + word.length > width) {
      lines.push(line);
      line = word;
    } else line = line === '' ? word : `${line} ${word}`;
  }
  if (line !== '') lines.push(line);
  return lines;
}

/** The text as it prints: notes and emphasis marks gone, escaped marks kept as the characters they stand for. */
const plain = (text: string) =>
  text
    .replace(/\[\[[\s\S]*?\]\]/g, '')
    .split(/(\\[*_])/)
    .map((piece, i) => (i % 2 === 1 ? piece.slice(1) : piece.replace(/\*+|(?<![\p{L}\p{N}])_+|_+(?![\p{L}\p{N}])/gu, '')))
    .join('');

class WordWriter {
  readonly paragraphs: Paragraph[] = [];

  constructor(private readonly way: WordWay) {}

  empty(): void {
    this.paragraphs.push(new Paragraph({}));
  }

  pageBreak(): void {
    this.paragraphs.push(new Paragraph({ children: [new PageBreak()] }));
  }

  /** One element, one paragraph: its lines apart by soft line breaks. */
  element(kind: WordElement, text: string, italic = false): void {
    const way = this.way;
    const typed = way.styleCaps && (kind === 'heading' || kind === 'cue') ? text.toLowerCase() : text;
    const lines = plain(typed)
      .split('\n')
      .map((line) => line.trim())
      .filter((line) => line !== '');
    if (lines.length === 0) return;
    const options: { -readonly [K in keyof IParagraphOptions]: IParagraphOptions[K] } = {};
    if (way.styles) options.style = STYLE_IDS[kind];
    else if (!way.tabs && (kind === 'cue' || kind === 'parenthetical' || kind === 'dialogue')) {
      options.indent = { left: convertInchesToTwip(way.indents[kind]) };
    }
    if (kind === 'centered') options.alignment = AlignmentType.CENTER;
    if (kind === 'transition' && !way.styles) options.alignment = AlignmentType.RIGHT;
    if (!way.styles && !way.emptyParagraphs && kind !== 'dialogue' && kind !== 'parenthetical') options.spacing = { before: 240 };
    const tabs = way.tabs && (kind === 'cue' || kind === 'parenthetical' || kind === 'dialogue') ? way.tabs[kind] : 0;
    const run = (text: string, lineBreak: boolean) =>
      new TextRun({
        children: [...Array.from({ length: tabs }, () => new Tab()), text],
        break: lineBreak ? 1 : undefined,
        italics: italic || undefined,
      });
    const pieces = way.softBreakAt && kind === 'dialogue' ? lines.flatMap((line) => hardWrap(line, way.softBreakAt ?? 60)) : lines;
    this.paragraphs.push(new Paragraph({ ...options, children: pieces.map((piece, i) => run(piece, i > 0)) }));
  }
}

function titlePageParagraphs(writer: WordWriter, page: TitlePage): void {
  const centred = [page.title, page.credit, ...page.authors, page.source].filter((line): line is string => !!line);
  for (let i = 0; i < 12; i++) writer.empty();
  for (const text of centred) {
    for (const line of plain(text).split('\n')) writer.element('centered', line);
    writer.empty();
  }
  for (let i = 0; i < 12; i++) writer.empty();
  for (const text of [page.draftDate, page.contact, page.copyright]) {
    if (!text) continue;
    for (const line of plain(text).split('\n')) writer.element('action', line);
  }
  writer.pageBreak();
}

function elementKind(token: ScriptToken): WordElement | null {
  switch (token.type) {
    case 'scene_heading':
    case 'scene':
      return 'heading';
    case 'transition':
      return 'transition';
    case 'centered':
      return 'centered';
    case 'action':
    case 'lyrics':
      return 'action';
    default:
      return null;
  }
}

function elementText(token: ScriptToken, kind: WordElement): string {
  const text = token.text ?? '';
  if (kind === 'heading') return text.replace(/^\.(?!\.)/, '').replace(/\s*#[^#]+#\s*$/, '');
  if (kind === 'transition') return (token.transition ?? text).replace(/^>\s*/, '');
  if (kind === 'centered') return text.replace(/^>\s*/, '').replace(/\s*<$/, '');
  return text.replace(/^[!~]/gm, '');
}

function bodyParagraphs(writer: WordWriter, way: WordWay, blocks: readonly ScriptBlock[]): void {
  let first = true;
  const gap = () => {
    if (way.emptyParagraphs && !first) writer.empty();
    first = false;
  };
  for (const block of blocks) {
    if (block.kind === 'title_field') continue;
    const units = block.kind === 'dialogue' ? [block.unit] : block.kind === 'dual_dialogue' ? [...block.columns[0], ...block.columns[1]] : [];
    for (const unit of units) {
      gap();
      const cue = unit.extension ? `${unit.characterName} ${unit.extension}` : unit.characterName;
      if (cue) writer.element('cue', cue.toUpperCase());
      for (const part of unit.parts) {
        const text = (part.text ?? '').replace(/^~\s?/gm, '');
        writer.element(part.type === 'parenthetical' ? 'parenthetical' : 'dialogue', text, part.type === 'lyrics');
      }
    }
    if (block.kind !== 'element') continue;
    if (block.token.type === 'page_break') {
      writer.pageBreak();
      first = true;
      continue;
    }
    const kind = elementKind(block.token);
    if (!kind) continue;
    gap();
    writer.element(kind, elementText(block.token, kind), block.token.type === 'lyrics');
  }
}

const PAGES = {
  letter: { width: convertInchesToTwip(8.5), height: convertInchesToTwip(11) },
  a4: { width: 11906, height: 16838 },
} as const;

/** The script as a Word file written the given way. */
export async function wordScript(fountain: string, way: WordWay): Promise<Uint8Array> {
  const { titlePage, blocks } = groupScriptBlocks(parseFountainDocument(fountain).tokens);
  const writer = new WordWriter(way);
  if (titlePage) titlePageParagraphs(writer, titlePage);
  bodyParagraphs(writer, way, blocks);
  const document = new Document({
    styles: {
      default: { document: { run: { font: way.font, size: way.size * 2 } } },
      paragraphStyles: way.styles ? paragraphStyles(way) : [],
    },
    sections: [
      {
        properties: {
          page: {
            size: PAGES[way.page],
            margin: { left: convertInchesToTwip(1.5), right: convertInchesToTwip(1), top: convertInchesToTwip(1), bottom: convertInchesToTwip(1) },
          },
        },
        children: writer.paragraphs,
      },
    ],
  });
  return new Uint8Array(await Packer.toArrayBuffer(document));
}
