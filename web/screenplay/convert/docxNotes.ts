// A Word document's footnotes and endnotes, which print at the page's foot or the document's end,
// its hidden text, which does not print, and the comments written in its margin: each comes in as a
// note at its place, so its words are kept where the writer tied them, and print no more than a note does.

import { breakNoteBrackets } from './pdfFountainWriter';

export type DocxNoteKind = 'footnote' | 'endnote' | 'hidden' | 'comment';

/** A note's text held by its id, for each kind. */
export type DocxNotes = Readonly<Record<DocxNoteKind, ReadonlyMap<string, string>>>;

export const NO_NOTES: DocxNotes = { footnote: new Map(), endnote: new Map(), hidden: new Map(), comment: new Map() };

// A reference stands in the paragraph's text as a word of characters no text holds: a character
// of the private range for its kind, the note's id, and a closing one. It has no blank and no
// letter, so it wraps with the word it follows and leaves a line's capitals and shape as they were.
const OPEN: Readonly<Record<DocxNoteKind, string>> = { footnote: '\uE000', endnote: '\uE002', hidden: '\uE003', comment: '\uE004' };
const KIND_BY_OPEN: ReadonlyMap<string, DocxNoteKind> = new Map((['footnote', 'endnote', 'hidden', 'comment'] as const).map((kind) => [OPEN[kind], kind]));
const CLOSE = '\uE001';
const REFERENCE = /([\uE000\uE002-\uE004])(\d+)\uE001/g;

/** The mark a reference leaves in its paragraph's text; only an id of digits is ever referenced. */
export function noteReference(kind: DocxNoteKind, id: string | undefined): string {
  return id !== undefined && /^\d+$/.test(id) ? `${OPEN[kind]}${id}${CLOSE}` : '';
}

/** The hidden texts `marks` refer to, in order: inside a note they stay words of the note. */
export function referencedTexts(marks: string | undefined, hidden: ReadonlyMap<string, string>): string[] {
  if (!marks) return [];
  return [...marks.matchAll(REFERENCE)].flatMap(([, open, id]) => (open === OPEN.hidden ? [hidden.get(id) ?? ''] : []));
}

/**
 * The written text with each reference taken out of its line and its note written as a paragraph
 * of its own after the line's paragraph: inside a cue, a parenthetical or a transition a note would
 * change what the line reads as, and inside a speech a paragraph of its own would end it. A
 * reference to a note the file lacks, or an empty one, leaves nothing. `writeMarks` lays the
 * document's emphasis onto the lines in between, with the references out of their words.
 */
export function writeDocxNotes(text: string, notes: DocxNotes, writeMarks: (text: string) => string = (same) => same): string {
  if (!text.includes(CLOSE)) return writeMarks(text);
  const references = new Map<number, string[]>();
  /** Lines that held only references: they go with them. */
  const dropped = new Set<number>();
  const lines = text.split('\n').map((line, i) => {
    if (!line.includes(CLOSE)) return line;
    const found: string[] = [];
    const kept = line.replace(REFERENCE, (_mark, open: string, id: string) => {
      const kind = KIND_BY_OPEN.get(open);
      const note = kind === undefined ? undefined : notes[kind].get(id);
      if (note !== undefined) found.push(`[[${breakNoteBrackets(note)}]]`);
      return '';
    });
    references.set(i, found);
    if (kept.trim() !== '') return kept;
    dropped.add(i);
    return line;
  });
  const out: string[] = [];
  let waiting: string[] = [];
  const release = () => {
    for (const note of waiting) {
      if (out.length > 0 && out[out.length - 1] !== '') out.push('');
      out.push(note);
    }
    waiting = [];
  };
  writeMarks(lines.join('\n'))
    .split('\n')
    .forEach((line, i) => {
      if (line === '') release();
      if (!dropped.has(i)) out.push(line);
      waiting.push(...(references.get(i) ?? []));
    });
  release();
  return out.join('\n');
}

/**
 * Marks of another document's notes (one embedded in this) made marks of notes kept in `hidden`
 * under fresh ids, which print as notes alike: that document's ids would name this one's notes.
 */
export function carryNotes(marks: string, notes: DocxNotes, hidden: Map<string, string>): string {
  return marks.replace(REFERENCE, (mark, open: string, id: string) => {
    const kind = KIND_BY_OPEN.get(open);
    if (kind === 'hidden') return mark;
    const text = kind === undefined ? undefined : notes[kind].get(id);
    if (text === undefined) return '';
    const fresh = String(hidden.size + 1);
    hidden.set(fresh, text);
    return noteReference('hidden', fresh);
  });
}
