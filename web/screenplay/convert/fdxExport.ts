// The script written as a Final Draft XML document.

import { groupScriptBlocks } from '../scriptModel';
import { parseFountainDocument } from '../parse';
import type { DialogueUnit, ScriptBlock, TitlePage } from '../blockTypes';
import type { ScriptToken } from '../tokenTypes';
import { parseEmphasis } from './emphasis';
import type { SourceParse } from './scriptSource';

export interface FdxExport {
  xml: string;
  warning: string | null;
}

export const SIMPLIFIED_FDX_WARNING =
  'The script could not be fully parsed, so the Final Draft file uses simplified formatting.';

type ParagraphType = 'Scene Heading' | 'Action' | 'Character' | 'Parenthetical' | 'Dialogue' | 'Transition' | 'Shot';

interface Paragraph {
  type: ParagraphType;
  text: string;
  number?: string;
  center?: boolean;
  newPage?: boolean;
  /** Lyrics: every run italic. */
  italic?: boolean;
}

export function escapeXml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// Characters XML 1.0 does not allow anywhere in a document: C0 controls other than tab,
// line feed and carriage return, unpaired surrogates, and U+FFFE and U+FFFF.
const XML_FORBIDDEN = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** Text made safe for an XML document: forbidden characters dropped, then escaped. */
function xmlText(text: string): string {
  return escapeXml(text.replace(XML_FORBIDDEN, ''));
}

const NOTES = /\[\[[\s\S]*?\]\]/g;

function textRuns(text: string, forceItalic: boolean): string {
  const runs = parseEmphasis(text.replace(NOTES, ''));
  const written = runs.map((run) => {
    const styles: string[] = [];
    if (run.bold) styles.push('Bold');
    if (run.italic || forceItalic) styles.push('Italic');
    if (run.underline) styles.push('Underline');
    const open = styles.length > 0 ? `<Text Style="${styles.join('+')}">` : '<Text>';
    return `${open}${xmlText(run.text)}</Text>`;
  });
  return written.length > 0 ? written.join('') : '<Text></Text>';
}

function paragraphLine(paragraph: Paragraph, indent: string): string {
  const attributes = [`Type="${paragraph.type}"`];
  if (paragraph.number !== undefined) attributes.push(`Number="${xmlText(paragraph.number)}"`);
  if (paragraph.center) attributes.push('Alignment="Center"');
  if (paragraph.newPage) attributes.push('StartsNewPage="Yes"');
  return `${indent}<Paragraph ${attributes.join(' ')}>${textRuns(paragraph.text, paragraph.italic === true)}</Paragraph>`;
}

/** Lyric marks off every line: a leading "~" and at most one white-space character after it. */
function withoutLyricMarks(text: string): string {
  return text.replace(/^~\s?/gm, '');
}

function unitParagraphs(unit: DialogueUnit): Paragraph[] {
  const paragraphs: Paragraph[] = [];
  if (unit.character) {
    const name = unit.characterName.toUpperCase();
    paragraphs.push({ type: 'Character', text: unit.extension ? `${name} ${unit.extension}` : name });
  }
  for (const part of unit.parts) {
    const text = part.text ?? '';
    if (part.type === 'parenthetical') paragraphs.push({ type: 'Parenthetical', text });
    else if (part.type === 'lyrics') paragraphs.push({ type: 'Dialogue', text: withoutLyricMarks(text), italic: true });
    else paragraphs.push({ type: 'Dialogue', text });
  }
  return paragraphs;
}

function elementParagraph(token: ScriptToken): Paragraph | null {
  const text = token.text ?? '';
  switch (token.type) {
    case 'scene_heading':
    case 'scene': {
      const paragraph: Paragraph = { type: 'Scene Heading', text: text.replace(/^\./, '').toUpperCase() };
      if (token.scene_number) paragraph.number = token.scene_number;
      return paragraph;
    }
    case 'transition':
      return { type: 'Transition', text: (token.transition ?? text).replace(/^>\s*/, '').toUpperCase() };
    case 'shot': {
      const shot = (token as ScriptToken & { shot?: string }).shot;
      return { type: 'Shot', text: (shot ?? text).toUpperCase() };
    }
    case 'centered':
      return { type: 'Action', text: text.replace(/^>\s*/, '').replace(/\s*<$/, ''), center: true };
    case 'lyrics':
      return { type: 'Action', text: withoutLyricMarks(text), italic: true };
    case 'action':
      return { type: 'Action', text: text.replace(/^!/, '') };
    default:
      return null;
  }
}

/**
 * One paragraph per line, centred for the title, credit, authors and source; an empty
 * paragraph between fields, so each is read back as itself.
 */
function titlePageLines(page: TitlePage | null): string[] {
  if (!page) return [];
  const lines = (value: string | null) => (value ? value.split('\n') : []);
  const nonEmpty = (fields: string[][]) => fields.filter((field) => field.length > 0);
  const centred = nonEmpty([lines(page.title), lines(page.credit), page.authors, lines(page.source)]);
  const plain = nonEmpty([lines(page.revision), lines(page.draftDate), lines(page.contact), lines(page.copyright)]);
  if (centred.length + plain.length === 0) return [];
  const line = (text: string, center: boolean) =>
    `      <Paragraph Type="Action"${center ? ' Alignment="Center"' : ''}>${textRuns(text, false)}</Paragraph>`;
  const fields = (groups: string[][], center: boolean) =>
    groups.flatMap((group, i) => [...(i > 0 ? [line('', center)] : []), ...group.map((text) => line(text, center))]);
  return ['  <TitlePage>', '    <Content>', ...fields(centred, true), ...fields(plain, false), '    </Content>', '  </TitlePage>'];
}

/** Writes the body's lines, in order, to `write`. */
function writeBodyLines(blocks: readonly ScriptBlock[], write: (line: string) => void): void {
  let breakPending = false;
  const takeBreak = (paragraph: Paragraph): Paragraph => {
    if (!breakPending) return paragraph;
    breakPending = false;
    return { ...paragraph, newPage: true };
  };
  for (const block of blocks) {
    if (block.kind === 'title_field') continue;
    if (block.kind === 'dialogue') {
      for (const paragraph of unitParagraphs(block.unit)) write(paragraphLine(takeBreak(paragraph), '    '));
    } else if (block.kind === 'dual_dialogue') {
      const paragraphs = [...block.columns[0], ...block.columns[1]].flatMap(unitParagraphs);
      if (paragraphs.length === 0) continue;
      write('    <Paragraph>');
      write('      <DualDialogue>');
      for (const paragraph of paragraphs) write(paragraphLine(takeBreak(paragraph), '        '));
      write('      </DualDialogue>');
      write('    </Paragraph>');
    } else if (block.token.type === 'page_break') {
      breakPending = true;
    } else {
      const paragraph = elementParagraph(block.token);
      if (paragraph) write(paragraphLine(takeBreak(paragraph), '    '));
    }
  }
}

/**
 * Hands the document's lines, in order, to `write` (the file ends each with a line break), and
 * answers the warning of `fountainToFdx`. A writer that encodes each as it comes never holds
 * them all: at 16 MiB they are some 900,000 strings.
 */
export function writeFdxLines(fountain: string, write: (line: string) => void): { warning: string | null } {
  return writeParsedFdxLines(parseFdxScript(fountain), write);
}

/** The parse the Final Draft export makes of a text itself. */
export function parseFdxScript(fountain: string): SourceParse {
  return parseFountainDocument(fountain);
}

/** As `writeFdxLines`, of a parse of the script. */
export function writeParsedFdxLines(parsed: SourceParse, write: (line: string) => void): { warning: string | null } {
  const { titlePage, blocks } = groupScriptBlocks(parsed.tokens);
  write('<?xml version="1.0" encoding="UTF-8" standalone="no" ?>');
  write('<FinalDraft DocumentType="Script" Template="No" Version="5">');
  write('  <Content>');
  writeBodyLines(blocks, write);
  write('  </Content>');
  for (const line of titlePageLines(titlePage)) write(line);
  write('</FinalDraft>');
  return { warning: parsed.error === null ? null : SIMPLIFIED_FDX_WARNING };
}

/** Never fails: a script that does not parse cleanly is written from the fallback elements, with a warning. */
export function fountainToFdx(fountain: string): FdxExport {
  const lines: string[] = [];
  const { warning } = writeFdxLines(fountain, (line) => lines.push(line));
  return { xml: `${lines.join('\n')}\n`, warning };
}
