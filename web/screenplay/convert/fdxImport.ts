// A Final Draft document turned into Fountain text.

import { readFinalDraft, type FdxParagraphOptions, type FdxTitleLine } from './fdxReader';
import { CREDIT_LINE, DATE_OR_DRAFT } from './pdfPatterns';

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

const SOURCE_LINE = /^(?:based on|adapted from|inspired by|from)\b/i;
const COPYRIGHT_LINE = /^(?:\u00A9|\(c\)|copyright\b)/i;

/** One title-page entry: the key, then the value on its own line or on indented lines. */
function titleField(key: string, values: readonly string[]): string[] {
  if (values.length === 0) return [];
  if (values.length === 1) return [`${key}: ${values[0]}`];
  return [`${key}:`, ...values.map((value) => `    ${value}`)];
}

/**
 * The Fountain title page of a title page written as lines without keys: centred
 * lines give the title, up to a credit line, then the authors and a source;
 * lines set to the left give the draft date, the copyright and the contact.
 */
export function titlePageFountain(lines: readonly FdxTitleLine[]): string | null {
  const text = (line: FdxTitleLine) => line.runs.map((run) => wrapStyled(run.text, run.style)).join('').trim();
  const centred = lines.filter((line) => line.center).map(text).filter((line) => line !== '');
  const plain = lines.filter((line) => !line.center).map(text).filter((line) => line !== '');
  const credit = centred.findIndex((line) => CREDIT_LINE.test(line));
  const titleEnd = credit >= 0 ? credit : Math.min(1, centred.length);
  const afterTitle = credit >= 0 ? credit + 1 : titleEnd;
  const sourceAt = centred.findIndex((line, i) => i >= afterTitle && SOURCE_LINE.test(line));
  const authorsEnd = sourceAt >= 0 ? sourceAt : centred.length;
  const draftDate: string[] = [];
  const copyright: string[] = [];
  const contact: string[] = [];
  for (const line of plain) {
    if (COPYRIGHT_LINE.test(line)) copyright.push(line);
    else if (draftDate.length === 0 && DATE_OR_DRAFT.test(line)) draftDate.push(line);
    else contact.push(line);
  }
  const authors = centred.slice(afterTitle, authorsEnd);
  const block = [
    ...titleField('Title', centred.slice(0, titleEnd)),
    ...titleField('Credit', credit >= 0 ? [centred[credit]] : []),
    ...titleField(authors.length > 1 ? 'Authors' : 'Author', authors),
    ...titleField('Source', sourceAt >= 0 ? centred.slice(sourceAt) : []),
    ...titleField('Draft date', draftDate),
    ...titleField('Contact', contact),
    ...titleField('Copyright', copyright),
  ];
  return block.length > 0 ? block.join('\n') : null;
}

/** Fails with the reader's error for a document it cannot read. */
export async function fdxToFountain(xml: string): Promise<string> {
  let output = '';
  let pending = '';
  let type = '';
  let previousType = '';
  let options: FdxParagraphOptions = {};
  const title: { fountain: string | null } = { fountain: null };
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
    titlePage(lines) {
      title.fountain = titlePageFountain(lines);
    },
    documentEnd() {},
  });
  if (title.fountain === null) return output;
  return `${title.fountain}\n${output.startsWith('\n') ? '' : '\n'}${output}`;
}
