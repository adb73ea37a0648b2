// Elements read from a printed screenplay written as Fountain, with forcing marks
// wherever Fountain would otherwise read a line as something else.

import { FOUNTAIN_FORCE_START, isAllCaps, SCENE_HEADING_START, TRANSITION_END } from './pdfPatterns';
import type { PdfTitlePage } from './pdfTypes';

export interface SpeechPart {
  kind: 'parenthetical' | 'dialogue';
  text: string;
}

export type PdfElement =
  | { kind: 'dialogue'; cue: string; parts: SpeechPart[] }
  | { kind: 'scene_heading' | 'transition' | 'centered' | 'action'; text: string };

/** Free text kept literal: emphasis marks escaped when they could pair up, note brackets broken. */
export function escapeFountainText(text: string): string {
  let escaped = text;
  if ((escaped.match(/\*/g)?.length ?? 0) >= 2) escaped = escaped.replace(/\*/g, '\\*');
  if ((escaped.match(/_/g)?.length ?? 0) >= 2) escaped = escaped.replace(/_/g, '\\_');
  return escaped.replace(/\[\[/g, '[ [').replace(/\]\]/g, '] ]');
}

function titleBlock(page: PdfTitlePage): string | null {
  const lines: string[] = [];
  if (page.title !== null) lines.push(`Title: ${page.title}`);
  if (page.credit !== null) lines.push(`Credit: ${page.credit}`);
  if (page.author !== null) lines.push(`Author: ${page.author}`);
  if (page.draftDate !== null) lines.push(`Draft date: ${page.draftDate}`);
  if (page.contact.length > 0) {
    lines.push(`Contact: ${page.contact[0]}`, ...page.contact.slice(1).map((line) => `\t${line}`));
  }
  return lines.length > 0 ? lines.join('\n') : null;
}

function elementText(element: PdfElement): string {
  switch (element.kind) {
    case 'dialogue': {
      const cue = element.cue.trim();
      const name = cue.replace(/\([^)]*\)/g, '').trim();
      const lines = [isAllCaps(name) ? cue : `@${cue}`];
      for (const part of element.parts) lines.push(part.kind === 'dialogue' ? escapeFountainText(part.text) : part.text);
      return lines.join('\n');
    }
    case 'scene_heading':
      return SCENE_HEADING_START.test(element.text) ? element.text : `.${element.text}`;
    case 'transition': {
      const text = element.text.trim();
      return TRANSITION_END.test(text) ? text : `> ${text}`;
    }
    case 'centered':
      return `> ${escapeFountainText(element.text)} <`;
    case 'action': {
      const { text } = element;
      const forced =
        FOUNTAIN_FORCE_START.test(text) || (isAllCaps(text) && text.length <= 60) || SCENE_HEADING_START.test(text);
      return `${forced ? '!' : ''}${escapeFountainText(text)}`;
    }
  }
}

export function writeFountain(titlePage: PdfTitlePage | null, elements: readonly PdfElement[]): string {
  const blocks: string[] = [];
  const title = titlePage ? titleBlock(titlePage) : null;
  if (title !== null) blocks.push(title);
  for (const element of elements) blocks.push(elementText(element));
  return `${blocks.join('\n\n')}\n`;
}
