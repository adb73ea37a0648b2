// The matches of the find panel's plain query over a long script. The editor's own search cursor
// decides every match, but it reads the text a character at a time and makes a few strings for each
// one: over 16 MiB that took seconds and made about a gigabyte of garbage. So the text is first
// looked through a line at a time, as the editor holds it, for where a match can be, and the cursor
// is run only there: over a line of plain ASCII, which its folding leaves as the lower-case line,
// a match can only be where the folded query is; any other line is searched whole by the cursor.

import type { SearchQuery } from '@codemirror/search';
import type { EditorState, TextIterator } from '@codemirror/state';

/** Any character outside ASCII: the cursor's folding of it may differ from a plain lower-casing. */
const NOT_ASCII = /[^\0-\x7f]/;

/** A field's text as the query takes it: unless literal, `\n`, `\r`, `\t` and `\\` stand for what they name. */
export function unquote(query: SearchQuery, text: string): string {
  if (query.literal) return text;
  return text.replace(/\\([nrt\\])/g, (_, code: string) => (code === 'n' ? '\n' : code === 'r' ? '\r' : code === 't' ? '\t' : '\\'));
}

/** The search text as the query looks for it. */
export const unquoted = (query: SearchQuery) => unquote(query, query.search);

/** The query as the cursor compares it: decomposed as the cursor does, and lower-cased unless case matters. */
function foldedQuery(query: SearchQuery): string {
  const decomposed = unquoted(query).normalize('NFKD');
  return query.caseSensitive ? decomposed : decomposed.toLowerCase();
}

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

type Cursor = Iterator<{ from: number; to: number; precise?: boolean }>;

/**
 * A query spanning lines is looked through in spans of this much text, each a little longer so
 * that a match starting in it ends in it: one run of the cursor over the whole text could not be
 * stopped between matches.
 */
const SPAN_CHARS = 1 << 14;

/**
 * The matches of a plain (not regular expression) query, in order, as its cursor over the text
 * (or the part `from`–`to` of it) would give them; a match the cursor marks imprecise (part of a
 * character that folding expands) is left out, as the panel's own replace leaves it. Found a match
 * at a time, each search stopping at a deadline so that the page can be given way to.
 */
export class QueryMatches {
  /** The match found last. */
  from = -1;
  to = -1;
  /** Whether the whole text is searched. */
  done = false;

  private readonly folded: string;
  /** Where the folded query is in an ASCII line; null when no ASCII line can hold a match. */
  private readonly candidate: RegExp | null;
  /** How much longer than its span a query spanning lines is looked for in; 0 for a query within lines. */
  private readonly overlap: number;
  private readonly lines: TextIterator | null;
  /** The line (or span) looked through and where it starts; null between lines. */
  private line: string | null = null;
  private lineFrom = 0;
  /** A match must start before this much of the line: the rest is the next span's. */
  private lineKeep = 0;
  /** Where in the line to look on from. */
  private at = 0;
  /** The cursor over the line, when the line is not plain ASCII. */
  private lineCursor: Cursor | null = null;
  /** Where the next line (or span) starts. */
  private pos: number;

  constructor(
    private readonly state: EditorState,
    private readonly query: SearchQuery,
    rangeFrom = 0,
    private readonly rangeTo = state.doc.length,
  ) {
    this.folded = foldedQuery(query);
    this.pos = rangeFrom;
    const spansLines = /[\n\r]/.test(this.folded);
    // A match never takes more of the text than twice its folded length (a character folds to at least one unit).
    this.overlap = spansLines ? 2 * this.folded.length + 2 : 0;
    this.lines = spansLines ? null : state.doc.iterRange(rangeFrom, rangeTo);
    this.candidate = this.folded === '' || NOT_ASCII.test(this.folded) ? null : new RegExp(escaped(this.folded), query.caseSensitive ? 'g' : 'gi');
  }

  /**
   * Looks for the next match until `deadline` (on `performance.now()`'s clock). True when it found
   * one (`from`, `to`); false when it stopped first or the text is all searched (`done`).
   */
  next(deadline = Infinity): boolean {
    for (let lines = 0; !this.done; lines++) {
      if (this.line !== null && this.inLine()) return true;
      // The clock is read only now and then: most lines take far less than a read of it.
      if ((this.overlap > 0 ? lines > 0 : (lines & 63) === 63) && performance.now() >= deadline) return false;
      if (this.lines) this.nextLine(this.lines);
      else this.nextSpan();
    }
    return false;
  }

  /** The next match in the line being looked through, if any; at its end the line is let go. */
  private inLine(): boolean {
    const line = this.line as string;
    if (this.lineCursor) {
      if (this.fromCursor(this.lineCursor)) return true;
    } else if (this.candidate) {
      const candidate = this.candidate;
      for (;;) {
        candidate.lastIndex = this.at;
        if (!candidate.test(line)) break;
        const at = candidate.lastIndex - this.folded.length;
        if (at >= this.lineKeep) break;
        const from = this.lineFrom + at;
        // The cursor has the last word (whole words, the query's own test).
        if (from >= this.to && this.fromCursor(this.query.getCursor(this.state, from, from + this.folded.length))) {
          this.at = candidate.lastIndex;
          return true;
        }
        this.at = at + 1;
      }
    }
    this.line = null;
    this.lineCursor = null;
    return false;
  }

  private nextLine(lines: TextIterator) {
    lines.next();
    if (lines.done) {
      this.done = true;
      return;
    }
    if (lines.lineBreak) {
      this.pos++;
      return;
    }
    const line = lines.value;
    this.line = line;
    this.lineFrom = this.pos;
    this.lineKeep = line.length;
    this.pos += line.length;
    this.at = 0;
    if (NOT_ASCII.test(line)) this.lineCursor = this.query.getCursor(this.state, this.lineFrom, this.pos);
    else if (!this.candidate) this.line = null;
  }

  /** The next span of a query spanning lines, with as much after it as a match starting in it can take. */
  private nextSpan() {
    if (this.pos >= this.rangeTo) {
      this.done = true;
      return;
    }
    const keep = Math.min(this.rangeTo, this.pos + SPAN_CHARS);
    const end = keep === this.rangeTo ? keep : Math.min(this.rangeTo, keep + this.overlap);
    const span = this.state.doc.sliceString(this.pos, end);
    this.line = span;
    this.lineFrom = this.pos;
    this.lineKeep = keep === this.rangeTo ? Infinity : keep - this.pos;
    this.pos = keep;
    this.at = 0;
    if (NOT_ASCII.test(span)) this.lineCursor = this.query.getCursor(this.state, this.lineFrom, end);
    else if (!this.candidate) this.line = null;
  }

  /**
   * The cursor's next precise match in the line, if any. One that starts in the next span is left
   * to it; one overlapping the match before (a span's overlap) was passed over by the whole cursor.
   */
  private fromCursor(cursor: Cursor): boolean {
    for (let step = cursor.next(); step.done !== true; step = cursor.next()) {
      const { from, to, precise } = step.value;
      if (from - this.lineFrom >= this.lineKeep) return false;
      if (precise === false || from < this.to) continue;
      this.from = from;
      this.to = to;
      return true;
    }
    return false;
  }
}
