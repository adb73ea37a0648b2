// A Final Draft document turned into Fountain text.

import { rules } from 'fountain-js';
import { nextTask } from '../../shell/nextTask';
import { FDX_ELEMENT_TYPES, readFinalDraft, type FdxParagraphOptions, type FdxText, type FdxTitleLine } from './fdxReader';
import { emphasisText, type EmphasisRun } from './emphasis';
import { breakNoteBrackets, breakNoteOpenings } from './pdfFountainWriter';
import { CREDIT_LINE, DATE_OR_DRAFT } from './pdfPatterns';

function styledRun(text: string, style: string | undefined): EmphasisRun {
  const styles = (style ?? '').split('+');
  // Text styled in capitals prints in capitals, whatever case it was typed in.
  const shown = styles.includes('AllCaps') ? text.toUpperCase() : text;
  return { text: shown, bold: styles.includes('Bold'), italic: styles.includes('Italic'), underline: styles.includes('Underline') };
}

type Reading = 'heading' | 'centered' | 'transition' | 'speech' | 'other' | 'action';

/** How a paragraph of Fountain text reads, tested in the order the tokeniser tries its rules. */
function readsAs(block: string): Reading {
  if (rules.scene_heading.test(block)) return 'heading';
  if (rules.centered.test(block)) return 'centered';
  if (rules.transition.test(block)) return 'transition';
  if (rules.dialogue.test(`${block}\n`)) return 'speech';
  if ([rules.title_page, rules.section, rules.synopsis, rules.note, rules.lyrics, rules.page_break].some((rule) => rule.test(block))) {
    return 'other';
  }
  return 'action';
}

/** A heading that would not read as one gets the forcing full stop. */
function headingText(text: string): string {
  return readsAs(text) === 'heading' ? text : `.${text}`;
}

/** A transition that would not read as one is forced with "> ". */
function transitionText(text: string): string {
  return readsAs(text) === 'transition' ? text : `> ${text}`;
}

/** A cue that would not read as a speaker (a forcing mark first, digits only, a transition's ending) is forced with "@". */
function cueText(name: string): string {
  return readsAs(`${name}\nx`) === 'speech' && !/^\s*@/.test(name) ? name : `@${name}`;
}

/** Each paragraph of an action that would read as something else (a heading, a speech, a transition) is forced with "!". */
function actionText(text: string): string {
  return text
    .split(/(\n[^\S\n]*\n)/)
    .map((block, i) => (i % 2 === 1 || block.trim() === '' || readsAs(block) === 'action' ? block : `!${block}`))
    .join('');
}

/** Fountain's blank line inside a speech: an empty one would end it, and what follows would read as action. */
const BLANK_IN_SPEECH = '  ';

/**
 * A speech paragraph's lines, each written by `line`: empty lines at its ends dropped (one there
 * would end the speech), those between kept as blank lines of the speech. Null when it holds no text.
 */
function speechLines(text: string, line: (text: string) => string): string | null {
  const lines = text.split('\n');
  let start = 0;
  let end = lines.length;
  while (start < end && lines[start].trim() === '') start++;
  while (end > start && lines[end - 1].trim() === '') end--;
  if (start === end) return null;
  return lines
    .slice(start, end)
    .map((text) => (text.trim() === '' ? BLANK_IN_SPEECH : line(text)))
    .join('\n');
}

/** A parenthetical's text, whatever marks it holds before and after its words. */
const EDGE_MARKS = /^([*_]*)([\s\S]*?)((?<!\\)[*_]*)$/;

/**
 * A parenthetical paragraph written so it reads as one: its type says what it is, though its text
 * may hold full-width brackets or none, which would read as dialogue.
 */
function inBrackets(text: string): string {
  const [, open, words, close] = EDGE_MARKS.exec(text) ?? ['', '', text, ''];
  if (words.startsWith('(')) return text;
  const bare = words.startsWith('\uFF08') && words.endsWith('\uFF09') ? words.slice(1, -1) : words;
  return `${open}(${bare})${close}`;
}

function paragraphText(type: string, text: string, previousType: string, options: FdxParagraphOptions): string {
  switch (type) {
    case 'Transition':
      return `\n${transitionText(text)}\n\n`;
    case 'Shot':
      return `\n${text}\n\n`;
    case 'Scene Heading':
      return `\n${headingText(text)}${options.number !== undefined ? ` #${options.number}#` : ''}\n\n`;
    case 'Character': {
      const cue = `${cueText(text.toUpperCase())}${options.dualRight ? ' ^' : ''}`;
      const lead = previousType === 'Transition' || previousType === 'Scene Heading' ? '' : '\n';
      return `${lead}${cue}\n`;
    }
    case 'Parenthetical': {
      // One line: a parenthetical's second line would read as dialogue.
      const words = text.split('\n').map((line) => line.trim()).filter((line) => line !== '').join(' ');
      return words === '' ? '' : `${inBrackets(words)}\n`;
    }
    case 'Dialogue': {
      const lines = speechLines(text, (line) => line);
      return lines === null ? '' : `${lines}\n`;
    }
    case 'Lyrics': {
      // Each line marked, in the speech it sings in or as lyrics of their own.
      const sung = speechLines(text, (line) => `~${line}`);
      if (sung === null) return '';
      return SPEECH_TYPES.has(previousType) ? `${sung}\n` : `\n${sung}\n\n`;
    }
    case 'New Act':
    case 'End of Act':
      return `\n# ${text}\n\n`;
    default:
      // Each line marked: one mark around the whole would leave the inner lines' ends uncentred.
      return options.center ? `\n${text.replace(/^.*\S.*$/gm, '> $& <')}\n` : `\n${actionText(text)}\n`;
  }
}

const SPEECH_TYPES = new Set(['Character', 'Parenthetical', 'Dialogue', 'Lyrics']);
/** Paragraphs whose text may run over lines; a heading, cue or transition is one line. */
const LINE_TYPES = new Set(['Action', 'Parenthetical', 'Dialogue', 'Lyrics']);

/**
 * A writer's note kept as a note, and a scene's summary as its synopsis, a paragraph of its own
 * for each of theirs: neither prints, and neither is lost (a note over lines would read as action
 * holding it). Brackets that would close the note early are broken.
 */
function asideText(text: string, kind: 'note' | 'summary'): string {
  const lines = text.split('\n').map((line) => breakNoteBrackets(line.trim()));
  return lines.map((line) => (kind === 'note' ? `[[${line}]]\n\n` : `= ${line}\n\n`)).join('');
}

const SOURCE_LINE = /^(?:based on|adapted from|inspired by|from)\b/i;
const COPYRIGHT_LINE = /^(?:\u00A9|\(c\)|copyright\b)/i;

/** One title-page entry: the key, then the value on its own line or on indented lines. */
function titleField(key: string, values: readonly string[]): string[] {
  if (values.length === 0) return [];
  if (values.length === 1) return [`${key}: ${values[0]}`];
  return [`${key}:`, ...values.map((value) => `    ${value}`)];
}

/** Paragraphs of one side of the title page, in runs that empty paragraphs (or the other side) divide. */
type TitleGroups = string[][][];

/** A paragraph's lines: an address block typed with line feeds inside one paragraph is several lines. */
function paragraphLines(line: FdxTitleLine): string[] {
  const lines: EmphasisRun[][] = [[]];
  for (const run of line.runs) {
    run.text.split(/\r?\n/).forEach((piece, i) => {
      if (i > 0) lines.push([]);
      lines[lines.length - 1].push(styledRun(piece, run.style));
    });
  }
  return lines.map((runs) => breakNoteOpenings(emphasisText(trimmedRuns(runs)))).filter((text) => text !== '');
}

/** A line's runs without the white space at its ends, which would leave a mark with no word beside it. */
function trimmedRuns(runs: readonly EmphasisRun[]): EmphasisRun[] {
  const trimmed = runs.map((run) => ({ ...run }));
  const first = trimmed.findIndex((run) => run.text.trim() !== '');
  if (first < 0) return [];
  let last = trimmed.length - 1;
  while (trimmed[last].text.trim() === '') last--;
  trimmed[first].text = trimmed[first].text.trimStart();
  trimmed[last].text = trimmed[last].text.trimEnd();
  return trimmed.slice(first, last + 1);
}

function titleGroups(lines: readonly FdxTitleLine[], center: boolean): TitleGroups {
  const groups: TitleGroups = [];
  let open = false;
  for (const line of lines) {
    const texts = paragraphLines(line);
    if (texts.length === 0 || line.center !== center) {
      open = false;
      continue;
    }
    if (!open) groups.push([]);
    groups[groups.length - 1].push(texts);
    open = true;
  }
  return groups;
}

const REVISION_LINE = /^rev(?:ision|ised)?\b/i;

interface CentredFields {
  title: string[];
  credit: string[];
  authors: string[];
  source: string[];
}

/**
 * Centred paragraphs: the title up to a credit line (or the first paragraph when there
 * is none), the authors next, then the source. Where empty paragraphs divide them, the
 * authors are the group that follows the credit (or the title) and the groups after it
 * the source; a source line ("Based on ...") also ends the authors.
 */
function centredFields(groups: TitleGroups): CentredFields {
  const paragraphs = groups.flatMap((group, g) => group.map((lines) => ({ g, lines })));
  const fields: CentredFields = { title: [], credit: [], authors: [], source: [] };
  if (paragraphs.length === 0) return fields;
  const creditAt = paragraphs.findIndex((paragraph, i) => i > 0 && paragraph.lines.length === 1 && CREDIT_LINE.test(paragraph.lines[0]));
  let at: number;
  if (creditAt >= 0) {
    fields.title = paragraphs.slice(0, creditAt).flatMap((paragraph) => paragraph.lines);
    fields.credit = paragraphs[creditAt].lines;
    at = creditAt + 1;
  } else {
    // A title group of its own when empty paragraphs set it apart from what follows.
    const titleEnd = groups.length > 1 ? groups[0].length : 1;
    fields.title = paragraphs.slice(0, titleEnd).flatMap((paragraph) => paragraph.lines);
    at = titleEnd;
  }
  const authorsGroup = paragraphs[at]?.g;
  while (at < paragraphs.length && paragraphs[at].g === authorsGroup && !SOURCE_LINE.test(paragraphs[at].lines[0])) {
    fields.authors.push(...paragraphs[at].lines);
    at++;
  }
  fields.source = paragraphs.slice(at).flatMap((paragraph) => paragraph.lines);
  return fields;
}

interface LeftFields {
  revision: string[];
  draftDate: string[];
  contact: string[];
  copyright: string[];
}

const isDated = (line: string) => DATE_OR_DRAFT.test(line);

/**
 * Paragraphs set to the left: a copyright line, a draft date, a revision and the contact.
 * Where empty paragraphs divide them, each group is one field read from its first line
 * (so an address block stays whole); two dated groups are the revision, then the draft date.
 */
function leftFields(groups: TitleGroups): LeftFields {
  const fields: LeftFields = { revision: [], draftDate: [], contact: [], copyright: [] };
  const units = groups.length > 1 ? groups.map((group) => group.flat()) : (groups[0] ?? []).flat().map((line) => [line]);
  const dated = units.filter((unit) => !COPYRIGHT_LINE.test(unit[0]) && isDated(unit[0]));
  const revision = dated.length >= 2 || (dated.length === 1 && REVISION_LINE.test(dated[0][0])) ? dated[0] : null;
  const draftDate = dated.find((unit) => unit !== revision) ?? null;
  for (const unit of units) {
    if (COPYRIGHT_LINE.test(unit[0])) fields.copyright.push(...unit);
    else if (unit === revision) fields.revision.push(...unit);
    else if (unit === draftDate) fields.draftDate.push(...unit);
    else fields.contact.push(...unit);
  }
  return fields;
}

/**
 * The Fountain title page of a title page written as paragraphs without keys: centred
 * ones give the title, the credit, the authors and a source; those set to the left the
 * revision, the draft date, the contact and the copyright.
 */
export function titlePageFountain(lines: readonly FdxTitleLine[]): string | null {
  const centred = centredFields(titleGroups(lines, true));
  const left = leftFields(titleGroups(lines, false));
  const block = [
    ...titleField('Title', centred.title),
    ...titleField('Credit', centred.credit),
    ...titleField(centred.authors.length > 1 ? 'Authors' : 'Author', centred.authors),
    ...titleField('Source', centred.source),
    ...titleField('Revision', left.revision),
    ...titleField('Draft date', left.draftDate),
    ...titleField('Contact', left.contact),
    ...titleField('Copyright', left.copyright),
  ];
  return block.length > 0 ? block.join('\n') : null;
}

/** Paragraphs joined a few thousand at a time: a string grown by `+=` from a whole long script's is made flat in one go, later, holding the page. */
class TextInPieces {
  private readonly joined: string[] = [];
  private parts: string[] = [];
  private batchLength = 0;

  add(part: string): void {
    this.parts.push(part);
    this.batchLength += part.length;
    if (this.parts.length >= 4096) {
      this.joined.push(this.parts.join(''));
      this.parts = [];
      this.batchLength = 0;
    }
  }

  startsWith(prefix: string): boolean {
    return (this.joined[0] ?? this.parts[0] ?? '').startsWith(prefix);
  }

  /** The text after `lead`, in parts that joined read as it. */
  inParts(lead = ''): string[] {
    return [lead, ...this.joined, this.parts.join('')].filter((part) => part !== '');
  }
}

/** A cue is written in capitals already. */
const CASED_BY_TEXT = new Set(['Character']);

/**
 * A paragraph as written (by `paragraphText`) shown in capitals: its words in capitals, its scene
 * number as it was, and its marks those that make it read as it did.
 */
function writtenInCapitals(written: string, type: string, center: boolean, number: string | undefined): string {
  switch (type) {
    case 'Scene Heading': {
      const numbered = number !== undefined ? ` #${number}#` : '';
      const end = written.length - 2 - numbered.length;
      return `\n${written.slice(1, end).toUpperCase()}${written.slice(end)}`;
    }
    case 'Transition': {
      const text = written.slice(1, -2);
      // Typed in lower case it was forced; in capitals it may read as a transition by itself.
      return `\n${transitionText(text.startsWith('> ') ? text.slice(2).toUpperCase() : text.toUpperCase())}\n\n`;
    }
    case 'Action':
      // A block forced before still reads as action; one that would read otherwise in capitals is forced now.
      return center ? written.toUpperCase() : `\n${actionText(written.slice(1, -1).toUpperCase())}\n`;
    default:
      return written.toUpperCase();
  }
}

/**
 * The Fountain text in parts that joined read as it, never made one string: a long script's is made
 * by the editor's text of it. Fails with the reader's error for a document it cannot read. The
 * document is read in one go: a long one is imported in a worker, which leaves the page free.
 */
export async function fdxToFountainInParts(xml: FdxText): Promise<string[]> {
  const output = new TextInPieces();
  let pending: EmphasisRun[] = [];
  let type = '';
  let shownType = '';
  let previousType = '';
  let options: FdxParagraphOptions = {};
  let asides = '';
  let endsBlank = false;
  const flushAsides = () => {
    if (asides === '') return;
    output.add(`${endsBlank ? '' : '\n'}${asides}`);
    asides = '';
    endsBlank = true;
  };
  const title: { fountain: string | null } = { fountain: null };
  // The types the document's settings show in capitals, read before its paragraphs.
  const inCapitals = new Set<string>();
  readFinalDraft(xml, {
    paragraphStart(paragraphType, paragraphOptions) {
      if (paragraphType !== 'Parenthetical' && paragraphType !== 'Dialogue' && paragraphType !== 'Lyrics') flushAsides();
      previousType = type;
      // A paragraph of a type we do not write stands as its own action paragraph.
      type = FDX_ELEMENT_TYPES.has(paragraphType) ? paragraphType : 'Action';
      shownType = paragraphType;
      options = paragraphOptions ?? {};
      if (options.newPage) output.add('\n===\n');
    },
    text(text, style) {
      // Lyrics print in italic: an Italic style on them is their face, not the writer's emphasis.
      if (text !== '') pending.push(styledRun(text, type === 'Lyrics' ? style?.replace('Italic', '') : style));
      // An empty run in text that may span lines is a line break: dropped, the words either side of it would join.
      else if (LINE_TYPES.has(type)) pending.push(styledRun('\n', undefined));
    },
    aside(text, kind) {
      asides += asideText(text, kind);
    },
    paragraphEnd() {
      // Brackets the document holds as text are printed there: joined from its runs, they must not make a note.
      const text = breakNoteOpenings(emphasisText(pending));
      const asTyped = paragraphText(type, text, previousType, options);
      // Shown in capitals by the document's settings, whatever case they were typed in.
      const written =
        asTyped !== '' && inCapitals.has(shownType) && !CASED_BY_TEXT.has(shownType) && /\p{Ll}/u.test(text)
          ? writtenInCapitals(asTyped, type, options.center === true, options.number)
          : asTyped;
      pending = [];
      if (written !== '') {
        output.add(written);
        endsBlank = written.endsWith('\n\n');
      }
      // Inside a speech an aside of its own would end it: it waits for the speech's end.
      if (!SPEECH_TYPES.has(type)) flushAsides();
    },
    titlePage(lines) {
      title.fountain = titlePageFountain(lines);
    },
    elementStyle(elementType, style) {
      if (style.split('+').includes('AllCaps')) inCapitals.add(elementType);
    },
    documentEnd() {
      flushAsides();
    },
  });
  if (title.fountain === null) return output.inParts();
  return output.inParts(`${title.fountain}\n${output.startsWith('\n') ? '' : '\n'}`);
}

/** `fdxToFountainInParts` made one string, a long one in a task of its own. */
export async function fdxToFountain(xml: FdxText): Promise<string> {
  const parts = await fdxToFountainInParts(xml);
  if (parts.length > 2) await nextTask();
  return parts.join('');
}
