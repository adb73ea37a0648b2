// A screenplay's title page: a first page of a few centred lines.

import { DEFAULT_LINE_HEIGHT } from './pdfLines';
import { CREDIT_LINE, cueKey, DATE_OR_DRAFT, isCueCase, isNear, SCENE_HEADING_SHAPE, SCENE_HEADING_START } from './pdfPatterns';
import type { PdfLine, PdfTitlePage } from './pdfTypes';

/**
 * A first page of a few lines without a scene heading or a speech is a title page when most of
 * its lines are centred, or, ahead of other pages, when most of them stand away from the action
 * margin those pages share (a title block set at the left edge).
 */
export function detectTitlePage(lines: readonly PdfLine[], pageWidth: number, bodyLeft: number | null = null): boolean {
  if (lines.length === 0 || lines.length > 25) return false;
  const isCentred = (line: PdfLine) => Math.abs((line.x + line.right) / 2 - pageWidth / 2) <= 40;
  // A heading in another language by its shape, in capitals and not centred: a script's first
  // page, whose lines of action, as wide as the page, are as near its middle as a title.
  const opensScene = (line: PdfLine) =>
    SCENE_HEADING_START.test(line.text) || (SCENE_HEADING_SHAPE.test(line.text) && isCueCase(line.text) && !isCentred(line));
  if (lines.some(opensScene)) return false;
  if (holdsSpeech(lines, isCentred)) return false;
  const half = Math.ceil(lines.length / 2);
  if (lines.filter(isCentred).length >= half) return true;
  if (bodyLeft === null) return false;
  return lines.filter((line) => isNear(line.x, bodyLeft)).length < half;
}

/**
 * A cue directly over a line of speech that starts further left and is not centred: a first
 * page of dialogue, whose cues stand near the middle of the page as a title would.
 */
function holdsSpeech(lines: readonly PdfLine[], isCentred: (line: PdfLine) => boolean): boolean {
  return lines.some((line, i) => {
    const next = lines[i + 1];
    if (!next || line.y - next.y > 1.5 * DEFAULT_LINE_HEIGHT || isCentred(next)) return false;
    return isCueCase(cueKey(line.text) || line.text) && next.x <= line.x - 18;
  });
}

function withoutQuotes(text: string): string {
  const quoted = /^"(.*)"$/s.exec(text) ?? /^\u201C(.*)\u201D$/s.exec(text);
  return quoted ? quoted[1] : text;
}

/** Texts set far apart on one baseline (a contact on the left, a date on the right) are separate entries. */
const FAR_APART = /\s{3,}/;

interface Entry {
  y: number;
  /** Where its text starts. */
  x: number;
  text: string;
  /** Set about the page's middle; a piece of a line parted by a wide gap is not. */
  centred: boolean;
}

const CENTRING_TOLERANCE = 40;

function entries(lines: readonly PdfLine[], pageWidth: number): Entry[] {
  return lines.flatMap((line) => {
    const pieces = line.text.split(FAR_APART);
    const centred = pieces.length === 1 && Math.abs((line.x + line.right) / 2 - pageWidth / 2) <= CENTRING_TOLERANCE;
    const charWidth = (line.right - line.x) / Math.max(1, line.text.length);
    let from = 0;
    return pieces.map((text) => {
      const at = line.text.indexOf(text, from);
      from = at + text.length;
      return { y: line.y, x: line.x + at * charWidth, text, centred };
    });
  });
}

const BY_LINE = /^by\s+/i;
/** Authors named over entries of their own: one ends on a comma or "and", or the next opens with "&". */
const NAMES_GO_ON = /(?:,|&|\band)$/i;
const NAMES_WENT_ON = /^(?:&|and\b)/i;
const COPYRIGHT_LINE = /^(?:\u00A9|\(c\)|copyright\b)/i;

type Field = 'title' | 'credit' | 'author' | 'source' | 'draftDate' | 'copyright';

const append = (value: string | null, text: string) => (value === null ? text : `${value}\n${text}`);

export interface TitleSheet {
  width: number;
  height: number;
}

/**
 * Every line of the page lands somewhere: a line set directly under another (no empty line
 * between, by the body's line height) continues that line's field, a title or an author over two
 * lines; the rest fill the fields in the usual order. Centred lines past the authors are the
 * source, printed under them; a copyright line is the copyright wherever it stands; the first
 * date at the page's foot is the draft date, and whatever else is off the middle is the contact.
 */
export function readTitlePage(lines: readonly PdfLine[], sheet: TitleSheet, lineHeight = DEFAULT_LINE_HEIGHT): PdfTitlePage {
  const page: PdfTitlePage = { title: null, credit: null, author: null, source: null, draftDate: null, contact: [], copyright: null };
  const all = entries(lines, sheet.width);
  const foot = 0.28 * sheet.height;
  const upper = all.filter((line) => line.y >= foot);
  const lower: string[] = [];
  // Two columns at the foot, one in each half of the page: the left one is the contact, the right
  // one stands where the draft date prints and is the draft date, all of it. A single block keeps
  // its date apart from the rest.
  const isRight = (line: Entry) => !line.centred && line.x >= sheet.width / 2;
  const footLines = all.filter((line) => line.y < foot && !COPYRIGHT_LINE.test(line.text));
  const rightBlock = footLines.some(isRight) && footLines.some((line) => !line.centred && !isRight(line));
  for (const line of all) {
    if (line.y >= foot) continue;
    if (COPYRIGHT_LINE.test(line.text)) page.copyright = append(page.copyright, line.text);
    else if (rightBlock ? isRight(line) : page.draftDate === null && DATE_OR_DRAFT.test(line.text)) page.draftDate = append(page.draftDate, line.text);
    else lower.push(line.text);
  }
  let field: Field | null = null;
  let previous: Entry | null = null;
  for (let i = 0; i < upper.length; i++) {
    const { text } = upper[i];
    const namesGoOn = field === 'author' && previous !== null && upper[i].centred && (NAMES_GO_ON.test(previous.text) || NAMES_WENT_ON.test(text));
    const continues = namesGoOn || (previous !== null && previous.y - upper[i].y > 0 && previous.y - upper[i].y <= 1.5 * lineHeight);
    previous = upper[i];
    if (CREDIT_LINE.test(text)) {
      page.credit = append(page.credit, text);
      field = 'credit';
      if (i + 1 < upper.length) {
        page.author = append(page.author, upper[++i].text);
        previous = upper[i];
        field = 'author';
      }
    } else if (page.author === null && page.title !== null && BY_LINE.test(text)) {
      page.author = text.replace(BY_LINE, '');
      field = 'author';
    } else if (page.title !== null && COPYRIGHT_LINE.test(text)) {
      page.copyright = append(page.copyright, text);
      field = 'copyright';
    } else if (page.title !== null && page.draftDate === null && DATE_OR_DRAFT.test(text)) {
      page.draftDate = text;
      field = 'draftDate';
    } else if (continues && field !== null && field !== 'credit') page[field] = append(page[field], text);
    else if (page.title === null) {
      page.title = withoutQuotes(text);
      field = 'title';
    } else if (page.author === null) {
      page.author = text.replace(BY_LINE, '');
      field = 'author';
    } else if (upper[i].centred) {
      page.source = append(page.source, text);
      field = 'source';
    } else {
      // Off the middle, past the authors: an address block set high on the page.
      page.contact.push(text);
      field = null;
    }
  }
  page.contact.push(...lower);
  return page;
}
