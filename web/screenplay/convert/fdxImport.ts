// A Final Draft document turned into Fountain text.

import { readFinalDraft, type FdxParagraphOptions } from './fdxReader';

const KNOWN_TYPES = new Set([
  'Scene Heading',
  'Action',
  'Character',
  'Transition',
  'Dialogue',
  'Parenthetical',
  'New Act',
  'End of Act',
  'Shot',
]);

function wrapStyled(text: string, style: string | undefined): string {
  const styles = new Set((style ?? '').split('+'));
  let wrapped = text;
  if (styles.has('Bold')) wrapped = `**${wrapped}**`;
  if (styles.has('Italic')) wrapped = `*${wrapped}*`;
  if (styles.has('Underline')) wrapped = `_${wrapped}_`;
  return wrapped;
}

function paragraphText(type: string, text: string, previousType: string, options: FdxParagraphOptions): string {
  switch (type) {
    case 'Transition':
    case 'Shot':
      return `\n${text}\n\n`;
    case 'Scene Heading':
      return `\n${text}${options.number !== undefined ? ` #${options.number}#` : ''}\n\n`;
    case 'Character': {
      const cue = `${text.toUpperCase()}${options.dualRight ? ' ^' : ''}`;
      const lead = previousType === 'Transition' || previousType === 'Scene Heading' ? '' : '\n';
      return `${lead}${cue}\n`;
    }
    case 'Parenthetical':
    case 'Dialogue':
      return `${text}\n`;
    case 'New Act':
    case 'End of Act':
      return `\n# ${text}\n\n`;
    default:
      return options.center ? `\n> ${text} <\n` : `\n${text}\n`;
  }
}

/** Fails with the reader's error for a document it cannot read. */
export async function fdxToFountain(xml: string): Promise<string> {
  let output = '';
  let pending = '';
  let type = '';
  let previousType = '';
  let options: FdxParagraphOptions = {};
  readFinalDraft(xml, {
    paragraphStart(paragraphType, paragraphOptions) {
      previousType = type;
      // A paragraph of a type we do not write stands as its own action paragraph.
      type = KNOWN_TYPES.has(paragraphType) ? paragraphType : 'Action';
      options = paragraphOptions ?? {};
      if (options.newPage) output += '\n===\n';
    },
    text(text, style) {
      if (type === 'Action' && text === '') pending += '\n';
      else pending += wrapStyled(text, style);
    },
    paragraphEnd() {
      output += paragraphText(type, pending, previousType, options);
      pending = '';
    },
    documentEnd() {},
  });
  return output;
}
