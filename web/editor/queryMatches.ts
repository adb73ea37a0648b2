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

/** The search text as the query looks for it: unless literal, `\n`, `\r`, `\t` and `\\` stand for what they name. */
function unquoted(query: SearchQuery): string {
  if (query.literal) return query.search;
  return query.search.replace(/\\([nrt\\])/g, (_, code: string) => (code === 'n' ? '\n' : code === 'r' ? '\r' : code === 't' ? '\t' : '\\'));
}

/** The query as the cursor compares it: decomposed as the cursor does, and lower-cased unless case matters. */
function foldedQuery(query: SearchQuery): string {
  const decomposed = unquoted(query).normalize('NFKD');
  return query.caseSensitive ? decomposed : decomposed.toLowerCase();
}

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

type Cursor = Iterator<{ from: number; to: number; precise?: boolean }>;

/**
 * The matches of a plain (not regular expression) query, in order, as its cursor over the whole
 * text would give them; a match the cursor marks imprecise (part of a character that folding
 * expands) is left out, as the panel's own replace leaves it. Found a match at a time, each search
 * stopping at a deadline so that the page can be given way to.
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
  /** The whole text's cursor, for a query that spans lines. */
  private readonly whole: Cursor | null;
  private readonly lines: TextIterator;
  /** The line looked through and where it starts; null between lines. */
  private line: string | null = null;
  private lineFrom = 0;
  /** Where in the line to look on from. */
  private at = 0;
  /** The cursor over the line, when the line is not plain ASCII. */
  private lineCursor: Cursor | null = null;
  /** Where the next line starts. */
  private pos = 0;

  constructor(
    private readonly state: EditorState,
    private readonly query: SearchQuery,
  ) {
    this.folded = foldedQuery(query);
    this.lines = state.doc.iter();
    const spansLines = /[\n\r]/.test(this.folded);
    this.whole = spansLines ? query.getCursor(state) : null;
    this.candidate = spansLines || this.folded === '' || NOT_ASCII.test(this.folded) ? null : new RegExp(escaped(this.folded), query.caseSensitive ? 'g' : 'gi');
  }

  /**
   * Looks for the next match until `deadline` (on `performance.now()`'s clock). True when it found
   * one (`from`, `to`); false when it stopped first or the text is all searched (`done`).
   */
  next(deadline = Infinity): boolean {
    if (this.whole) return this.fromCursor(this.whole, true);
    for (let lines = 0; !this.done; lines++) {
      if (this.line !== null && this.inLine()) return true;
      // The clock is read only now and then: most lines take far less than a read of it.
      if ((lines & 63) === 63 && performance.now() >= deadline) return false;
      this.nextLine();
    }
    return false;
  }

  /** The next match in the line being looked through, if any; at its end the line is let go. */
  private inLine(): boolean {
    const line = this.line as string;
    if (this.lineCursor) {
      if (this.fromCursor(this.lineCursor, false)) return true;
    } else if (this.candidate) {
      const candidate = this.candidate;
      for (;;) {
        candidate.lastIndex = this.at;
        if (!candidate.test(line)) break;
        const from = this.lineFrom + candidate.lastIndex - this.folded.length;
        // The cursor has the last word (whole words, the query's own test).
        if (this.fromCursor(this.query.getCursor(this.state, from, from + this.folded.length), false)) {
          this.at = candidate.lastIndex;
          return true;
        }
        this.at = candidate.lastIndex - this.folded.length + 1;
      }
    }
    this.line = null;
    this.lineCursor = null;
    return false;
  }

  private nextLine() {
    const lines = this.lines;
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
    this.pos += line.length;
    this.at = 0;
    if (NOT_ASCII.test(line)) this.lineCursor = this.query.getCursor(this.state, this.lineFrom, this.pos);
    else if (!this.candidate) this.line = null;
  }

  /** The cursor's next precise match, if any; `last` when it is the whole text's, which ends the search. */
  private fromCursor(cursor: Cursor, last: boolean): boolean {
    for (let step = cursor.next(); step.done !== true; step = cursor.next()) {
      if (step.value.precise === false) continue;
      this.from = step.value.from;
      this.to = step.value.to;
      return true;
    }
    if (last) this.done = true;
    return false;
  }
}
