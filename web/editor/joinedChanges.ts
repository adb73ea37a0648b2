// The changes of a replace-all. An edit's cost grows with the number of its changes far more than
// with their size: each change is applied to the text, inverted for undo, and mapped through by
// every field, decoration and mark. So neighbouring matches are replaced as one change over the
// text between them, which comes out the same; where positions must map exactly (what the editor
// draws, the selection) each match keeps a change of its own.
// A common word has hundreds of thousands of matches in the longest script, so they are kept as
// positions in typed arrays, and each change's text is built from the lines the editor already
// holds, never first made one string.

import { Annotation, Text, type ChangeSpec, type TextIterator } from '@codemirror/state';
import { isSpace } from '../screenplay/textFigures';

export interface Span {
  from: number;
  to: number;
}

export interface JoinLimits {
  /** The most text one change covers when it takes in several matches and the text between them. */
  longest: number;
  /** The most text between two matches that one change takes in: about a line. */
  between: number;
}

/**
 * A common word's matches, a line or two apart, come out as a few dozen changes on a full-length
 * script; a name's, further apart, mostly stay one change each, so that what the fields and marks
 * go over again stays near what was replaced. On a far longer script both limits grow with it, so
 * that a replace-all makes a few thousand changes at most, whatever the word: past that, applying,
 * inverting and mapping through them is what holds the window.
 */
export function joinLimits(doc: Text): JoinLimits {
  return { longest: Math.max(1 << 14, Math.floor(doc.length / 256)), between: Math.max(128, Math.floor(doc.length / 4096)) };
}

/**
 * What a replace-all's edit did, match by match, whatever changes it was made of: every match (in
 * the text before it, in order) replaced by its own insert. Lets what is carried over the edit skip
 * the unchanged text a joined change takes in.
 */
export interface ReplacedMatches {
  /** The matches in order: the start of the i-th at 2i, its end at 2i + 1. */
  positions: Int32Array;
  /** What each match reads but for letter case, when they all read alike (a plain query); null when they may differ. */
  matched: string | null;
  /** The i-th match's replacement; a plain query's are all one string. */
  inserts: readonly string[];
}

export const replacedMatches = Annotation.define<ReplacedMatches>();

/** The editor's own line breaks. */
const LINE_BREAK = /\r\n?|\n/;

/** A run of joined changes, from `first` up to `end`, to be made as an edit of its own. */
export interface PieceBounds {
  first: number;
  end: number;
}

/** One piece of a replace-all made in several edits: its changes in the text the pieces before it left, and what it did. */
export interface Piece {
  changes: ChangeSpec[];
  replaced: ReplacedMatches;
  wordsAdded: number;
}

/** Numbers kept in a typed array that grows as they are added. */
class Growing<T extends Int32Array | Float64Array> {
  length = 0;

  constructor(
    public values: T,
    private readonly grown: (length: number) => T,
  ) {}

  push(value: number) {
    if (this.length === this.values.length) {
      const more = this.grown(this.values.length * 2);
      more.set(this.values);
      this.values = more;
    }
    this.values[this.length++] = value;
  }
}

const ints = () => new Growing(new Int32Array(64), (length) => new Int32Array(length));

/** Reads a text's characters forward, through the strings it holds, making none. */
class CharReader {
  private chunks: TextIterator;
  private chunk = '';
  private chunkFrom = 0;

  constructor(private readonly doc: Text) {
    this.chunks = doc.iter();
  }

  /** The code of the character at `pos`; reads after an earlier one cost the characters between. */
  charAt(pos: number): number {
    if (pos < this.chunkFrom) {
      this.chunks = this.doc.iterRange(pos);
      this.chunkFrom = pos;
      this.chunk = '';
    }
    while (pos >= this.chunkFrom + this.chunk.length) {
      this.chunkFrom += this.chunk.length;
      this.chunks.next();
      if (this.chunks.done) return -1;
      this.chunk = this.chunks.value;
    }
    return this.chunk.charCodeAt(pos - this.chunkFrom);
  }
}

/** Matches, taken in order as they are found, gathered into the changes that replace them. */
export class JoinedChanges {
  /** Each match's start and end, in turn. */
  private readonly positions = ints();
  /** Each joined change's first match; it takes in the matches up to the next one's first. */
  private readonly joinedFirst = ints();
  /** Words the matches before each joined change add, or NaN when its first match touches the one before: no piece starts there. */
  private readonly wordsBefore = new Growing(new Float64Array(64), (length) => new Float64Array(length));
  /** Each joined change's text, made once no more matches join it (a long script's take a while), until it is used. */
  private readonly texts: Array<Text | undefined> = [];
  /** Each match's replacement. */
  private readonly inserts: string[] = [];
  private readonly reader: CharReader;
  /** The last replacement split into lines, which a plain query's matches all share. */
  private splitInsert = '';
  private splitLines: readonly string[] = [''];

  /**
   * `replacement` is every match's, and the matches read alike but for letter case (a plain
   * query); null when each match brings its own to `add` (a regular expression's, filled in from
   * its groups).
   */
  constructor(
    private readonly doc: Text,
    private readonly replacement: string | null,
    private readonly limits: JoinLimits = joinLimits(doc),
  ) {
    this.reader = new CharReader(doc);
  }

  private linesOf(insert: string): readonly string[] {
    if (insert !== this.splitInsert) {
      this.splitInsert = insert;
      this.splitLines = insert.split(LINE_BREAK);
    }
    return this.splitLines;
  }

  /** Matches that touch, counted as one stretch for the words they add: the character after one is the next's. */
  private runFrom = -1;
  private runTo = -1;
  private runCount = 0;
  private wordsSoFar = 0;

  get matchCount(): number {
    return this.positions.length >> 1;
  }

  private get joinedCount(): number {
    return this.joinedFirst.length;
  }

  private fromOf(match: number): number {
    return this.positions.values[match << 1];
  }

  private toOf(match: number): number {
    return this.positions.values[(match << 1) + 1];
  }

  /** The first match of joined change `at`, or the match count past the last. */
  private firstOf(at: number): number {
    return at < this.joinedCount ? this.joinedFirst.values[at] : this.matchCount;
  }

  /** What the changes do, match by match; null without a match. */
  get replaced(): ReplacedMatches | null {
    if (this.matchCount === 0) return null;
    return { positions: this.positions.values.slice(0, this.positions.length), matched: this.matched(), inserts: this.inserts.slice() };
  }

  /** What the first match reads, when the others read the same but for letter case. */
  private matched(): string | null {
    return this.replacement === null ? null : this.doc.sliceString(this.fromOf(0), this.toOf(0));
  }

  /** Words the changes add (fewer than none when they take some away), counted match by match. */
  get wordsAdded(): number {
    return this.wordsSoFar + (this.runCount > 0 ? this.runWords(this.runFrom, this.runTo, this.runCount) : 0);
  }

  /** Words replacing the touching matches from `from` to `to`, the last `count` of those taken, adds. */
  private runWords(from: number, to: number, count: number): number {
    const reader = this.reader;
    // Read in order: the reader goes forward.
    const spaceBefore = from === 0 || isSpace(reader.charAt(from - 1));
    let removed = 0;
    let space = spaceBefore;
    for (let pos = from; pos < to; pos++) {
      const here = isSpace(reader.charAt(pos));
      if (!here && space) removed++;
      space = here;
    }
    const next = to < this.doc.length ? reader.charAt(to) : -1;
    // A word is counted where it starts: at a character that is no space, after one that is.
    const startsAfter = (spaceLast: boolean) => (next >= 0 && !isSpace(next) && spaceLast ? 1 : 0);
    removed += startsAfter(space);
    let added = 0;
    space = spaceBefore;
    for (let match = this.matchCount - count; match < this.matchCount; match++) {
      const insert = this.inserts[match];
      for (let at = 0; at < insert.length; at++) {
        const here = isSpace(insert.charCodeAt(at));
        if (!here && space) added++;
        space = here;
      }
    }
    return added + startsAfter(space) - removed;
  }

  private countWords(from: number, to: number) {
    if (this.runCount > 0 && this.runTo === from) {
      this.runTo = to;
      this.runCount++;
      return;
    }
    if (this.runCount > 0) this.wordsSoFar += this.runWords(this.runFrom, this.runTo, this.runCount);
    this.runFrom = from;
    this.runTo = to;
    this.runCount = 1;
  }

  /**
   * Takes the next match, from `from` to `to`, after and apart from the ones before (an empty match
   * may sit where the one before ends), to be replaced by `insert`.
   */
  add(from: number, to: number, insert: string = this.replacement ?? '') {
    // Its run of touching matches ends before it is counted: their words are counted with their inserts.
    this.countWords(from, to);
    const joined = this.joinedCount;
    const lastFrom = joined > 0 ? this.fromOf(this.joinedFirst.values[joined - 1]) : 0;
    const lastTo = joined > 0 ? this.toOf(this.matchCount - 1) : 0;
    const joins = joined > 0 && from - lastTo <= this.limits.between && to - lastFrom <= this.limits.longest;
    // The change before is whole when this match starts another.
    if (!joins && joined > 0) this.texts.push(this.textOf(joined - 1));
    this.positions.push(from);
    this.positions.push(to);
    this.inserts.push(insert);
    if (joins) return;
    this.joinedFirst.push(this.matchCount - 1);
    this.wordsBefore.push(this.runCount === 1 ? this.wordsSoFar : Number.NaN);
  }

  /**
   * The text of joined change `at`: the text it covers with each of its matches replaced. Built a
   * line at a time: a line without a match is the text's own string.
   */
  private textOf(at: number): Text {
    const made = this.texts[at];
    if (made) return made;
    const first = this.firstOf(at);
    const end = this.firstOf(at + 1);
    const from = this.fromOf(first);
    const to = this.toOf(end - 1);
    const lines: string[] = [];
    // The line being built, in parts joined once it ends: one flat string, not a chain of joins
    // that whoever reads it first pays for.
    const parts: string[] = [];
    const endLine = () => {
      lines.push(parts.length === 1 ? parts[0] : parts.join(''));
      parts.length = 0;
    };
    const addInsert = (match: number) => {
      const insertLines = this.linesOf(this.inserts[match]);
      parts.push(insertLines[0]);
      for (let n = 1; n < insertLines.length; n++) {
        endLine();
        parts.push(insertLines[n]);
      }
    };
    let match = first;
    let matchFrom = this.fromOf(match);
    let matchTo = this.toOf(match);
    let chunkFrom = from;
    for (const chunks = this.doc.iterRange(from, to); !chunks.next().done; ) {
      const chunk = chunks.value;
      const chunkTo = chunkFrom + chunk.length;
      for (let pos = chunkFrom; pos < chunkTo; ) {
        if (match < end && pos >= matchFrom) {
          // Inside a match: its replacement stands for all of it.
          if (pos === matchFrom) addInsert(match);
          pos = Math.min(matchTo, chunkTo);
          if (pos === matchTo && ++match < end) {
            matchFrom = this.fromOf(match);
            matchTo = this.toOf(match);
          }
          continue;
        }
        const stop = match < end ? Math.min(matchFrom, chunkTo) : chunkTo;
        if (chunks.lineBreak) endLine();
        else parts.push(pos === chunkFrom && stop === chunkTo ? chunk : chunk.slice(pos - chunkFrom, stop - chunkFrom));
        pos = stop;
      }
      chunkFrom = chunkTo;
    }
    // Empty matches where the covered text ends.
    for (; match < end; match++) addInsert(match);
    endLine();
    return Text.of(lines);
  }

  /**
   * The changes. A match touching a range of `apart` has a change of its own, and no change reaches
   * over text between two matches that touches one, so positions there map as if each match were
   * replaced alone.
   */
  changes(apart: readonly Span[]): ChangeSpec[] {
    return this.changesOf({ first: 0, end: this.joinedCount }, apart, 0);
  }

  /** Text the joined changes from `first` up to `end` cover, from the first's start to the last's end. */
  private covered(first: number, end: number): number {
    return this.toOf(this.firstOf(end) - 1) - this.fromOf(this.firstOf(first));
  }

  /**
   * The changes cut into pieces that each cover at most about `chars` of the text, cut only between
   * matches that do not touch, so each piece's words are counted from text no other piece changes.
   */
  pieces(chars: number): PieceBounds[] {
    const bounds: PieceBounds[] = [];
    let first = 0;
    for (let at = 1; at < this.joinedCount; at++) {
      if (!Number.isNaN(this.wordsBefore.values[at]) && this.covered(first, at + 1) > chars) {
        bounds.push({ first, end: at });
        first = at;
      }
    }
    if (this.joinedCount > 0) bounds.push({ first, end: this.joinedCount });
    return bounds;
  }

  /** How far the matches before match `end` moved the text after them. */
  private shiftBefore(end: number): number {
    let shift = 0;
    for (let match = 0; match < end; match++) shift += this.inserts[match].length - (this.toOf(match) - this.fromOf(match));
    return shift;
  }

  /**
   * The piece `bounds`, to be made once every piece before it is: positions in the text those left,
   * as are the ranges of `apart`.
   */
  piece(bounds: PieceBounds, apart: readonly Span[]): Piece {
    const firstMatch = this.firstOf(bounds.first);
    const endMatch = this.firstOf(bounds.end);
    const shift = this.shiftBefore(firstMatch);
    const positions = this.positions.values.slice(firstMatch << 1, endMatch << 1);
    for (let at = 0; at < positions.length; at++) positions[at] += shift;
    const wordsAt = (at: number) => (at === this.joinedCount ? this.wordsAdded : this.wordsBefore.values[at]);
    return {
      changes: this.changesOf(bounds, apart.map((range) => ({ from: range.from - shift, to: range.to - shift })), shift),
      replaced: { positions, matched: this.matched(), inserts: this.inserts.slice(firstMatch, endMatch) },
      wordsAdded: wordsAt(bounds.end) - wordsAt(bounds.first),
    };
  }

  private changesOf({ first, end }: PieceBounds, apart: readonly Span[], shift: number): ChangeSpec[] {
    const touches = (from: number, to: number) => apart.some((range) => range.from <= to && range.to >= from);
    const changes: ChangeSpec[] = [];
    for (let at = first; at < end; at++) {
      const from = this.fromOf(this.firstOf(at));
      const to = this.toOf(this.firstOf(at + 1) - 1);
      if (!touches(from, to)) {
        changes.push({ from: from + shift, to: to + shift, insert: this.textOf(at) });
        // Made once: held no longer than its piece.
        this.texts[at] = undefined;
      } else this.split(this.firstOf(at), this.firstOf(at + 1), touches, changes, shift);
    }
    return changes;
  }

  /** Matches `first` up to `end` as changes, one of its own for each that touches a range kept apart. */
  private split(first: number, end: number, touches: (from: number, to: number) => boolean, changes: ChangeSpec[], shift: number) {
    let at = first;
    while (at < end) {
      const start = at++;
      const parts = [this.inserts[start]];
      let last = start;
      if (!touches(this.fromOf(start), this.toOf(start))) {
        for (; at < end && !touches(this.toOf(last), this.toOf(at)); at++) {
          parts.push(this.doc.sliceString(this.toOf(last), this.fromOf(at)), this.inserts[at]);
          last = at;
        }
      }
      changes.push({ from: this.fromOf(start) + shift, to: this.toOf(last) + shift, insert: parts.join('') });
    }
  }
}
