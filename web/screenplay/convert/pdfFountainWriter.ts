// Elements read from a printed screenplay written as Fountain, with forcing marks
// wherever Fountain would otherwise read a line as something else.

import { FOUNTAIN_FORCE_START, isAllCaps, SCENE_HEADING_START, TRANSITION_END } from './pdfPatterns';
import type { PdfTitlePage } from './pdfTypes';
import { startsWithTitleKey } from '../titleKeys';

export interface SpeechPart {
  kind: 'parenthetical' | 'dialogue';
  text: string;
}

export type PdfElement =
  | { kind: 'dialogue'; cue: string; parts: SpeechPart[]; /** The second of two side-by-side speeches. */ dual?: boolean }
  | { kind: 'scene_heading' | 'transition' | 'centered' | 'action'; text: string }
  /** Written as it stands, its marks ("#", "=", "[[ ]]", "===") and all. */
  | { kind: 'section' | 'synopsis' | 'note' | 'page_break'; text: string };

export interface WriteOptions {
  /**
   * Notes in double brackets and hidden text between slash-star marks, typed as the script's own
   * text marks them (a Word document typed as one), stay notes and hidden text; on a printed page
   * they are literal text.
   */
  typedMarks?: boolean;
}

/**
 * Free text kept literal: emphasis marks escaped, note openings broken. A lone mark is escaped
 * too: the page layout drops every unescaped one, so "snake_case" would print as "snakecase".
 */
export function escapeFountainText(text: string, options: WriteOptions = {}): string {
  if (options.typedMarks) return text.replace(/\/\*|\*\/|[*_]/g, (mark) => (mark.length === 2 ? mark : `\\${mark}`));
  return breakNoteOpenings(text.replace(/[*_]/g, '\\$&'));
}

/**
 * Opening double brackets parted, however many stand in a row ("[[[" too), so they open no note.
 * Closing ones stay as written ("]]>"): with no note open they close nothing and print as they are.
 */
export function breakNoteOpenings(text: string): string {
  return text.replace(/\[(?=\[)/g, '[ ');
}

/**
 * A note's own text: its closing brackets parted as well, so they do not end the note early, and
 * one at its end, which would close the note with the mark's first bracket and print the second.
 */
export function breakNoteBrackets(text: string): string {
  return breakNoteOpenings(text).replace(/\](?=\]|$)/g, '] ');
}


/** A title-page entry: its first line after the key, each further line indented under it. */
function titleEntry(key: string, lines: readonly string[]): string[] {
  return [`${key}: ${lines[0]}`, ...lines.slice(1).map((line) => `\t${line}`)];
}

function titleBlock(page: PdfTitlePage): string | null {
  const lines: string[] = [];
  const fields: Array<[string, string | null]> = [
    ['Title', page.title],
    ['Credit', page.credit],
    ['Author', page.author],
    ['Source', page.source],
    ['Draft date', page.draftDate],
  ];
  for (const [key, value] of fields) if (value !== null) lines.push(...titleEntry(key, value.split('\n')));
  if (page.contact.length > 0) lines.push(...titleEntry('Contact', page.contact));
  if (page.copyright !== null) lines.push(...titleEntry('Copyright', page.copyright.split('\n')));
  return lines.length > 0 ? lines.join('\n') : null;
}

function elementText(element: PdfElement, first: boolean, options: WriteOptions): string {
  switch (element.kind) {
    case 'dialogue': {
      const cue = element.cue.trim();
      const name = cue.replace(/\([^)]*\)/g, '').trim();
      const marked = element.dual ? `${cue} ^` : cue;
      // A cue in capitals stands bare unless its first mark would make it another element ("#1 FAN").
      const lines = [isAllCaps(name) && !FOUNTAIN_FORCE_START.test(cue) ? marked : `@${marked}`];
      for (const part of element.parts) lines.push(escapeFountainText(part.text, options));
      return lines.join('\n');
    }
    case 'scene_heading':
      return SCENE_HEADING_START.test(element.text) ? element.text : `.${element.text}`;
    case 'transition': {
      const text = element.text.trim();
      return TRANSITION_END.test(text) ? text : `> ${text}`;
    }
    case 'centered':
      return `> ${escapeFountainText(element.text, options)} <`;
    case 'section':
    case 'synopsis':
    case 'note':
    case 'page_break':
      return element.text;
    case 'action': {
      const { text } = element;
      // Over several lines, a first line in capitals would read as a speaker's name.
      const firstLine = text.includes('\n') ? text.slice(0, text.indexOf('\n')) : text;
      const forced =
        FOUNTAIN_FORCE_START.test(text) ||
        (isAllCaps(firstLine) && firstLine.length <= 60) ||
        SCENE_HEADING_START.test(text) ||
        (first && startsWithTitleKey(text));
      return `${forced ? '!' : ''}${escapeFountainText(text, options)}`;
    }
  }
}

export function writeFountain(titlePage: PdfTitlePage | null, elements: readonly PdfElement[], options: WriteOptions = {}): string {
  const blocks: string[] = [];
  const title = titlePage ? titleBlock(titlePage) : null;
  if (title !== null) blocks.push(title);
  // Text that opens the script must not read as a title page it never had.
  elements.forEach((element, i) => blocks.push(elementText(element, i === 0 && title === null, options)));
  return `${blocks.join('\n\n')}\n`;
}
