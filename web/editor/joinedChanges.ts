// The changes of a replace-all. An edit's cost grows with the number of its changes far more than
// with their size: each change is applied to the text, inverted for undo, and mapped through by
// every field, decoration and mark. So neighbouring matches are replaced as one change over the
// text between them, which comes out the same; where positions must map exactly (what the editor
// draws, the selection) each match keeps a change of its own.

import { Annotation, Text, type ChangeSpec } from '@codemirror/state';
import { wordsAddedBy } from './liveFigures';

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
 * the text before it, in order) replaced by `insert`, each match reading `matched` but for letter
 * case. Lets what is carried over the edit skip the unchanged text a joined change takes in.
 */
export interface ReplacedMatches {
  matches: readonly Span[];
  matched: string;
  insert: string;
}

export const replacedMatches = Annotation.define<ReplacedMatches>();

/** The editor's own line breaks. */
const LINE_BREAK = /\r\n?|\n/;

interface Joined extends Span {
  /** The change's text so far: the replacements and the text between them. */
  parts: string[];
  /** Its text as the editor holds text, made once no more matches join it (a long script's take a while). */
  text?: Text;
  matches: Span[];
  /** Words the matches before it add, or null when its first match touches the one before: no piece starts there. */
  wordsBefore: number | null;
}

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

function textOf(joined: Joined): Text {
  if (!joined.text) {
    joined.text = Text.of(joined.parts.join('').split(LINE_BREAK));
    joined.parts = [];
  }
  return joined.text;
}

/** Matches, taken in order as they are found, gathered into the changes that replace them. */
export class JoinedChanges {
  private readonly joined: Joined[] = [];

  constructor(
    private readonly doc: Text,
    private readonly insert: string,
    private readonly limits: JoinLimits = joinLimits(doc),
  ) {}

  /** Matches that touch, counted as one stretch for the words they add: the character after one is the next's. */
  private touching: { from: number; to: number; count: number } | null = null;
  private wordsSoFar = 0;

  get matchCount(): number {
    return this.joined.reduce((count, joined) => count + joined.matches.length, 0);
  }

  /** Every match taken, in order. */
  get matches(): Span[] {
    return this.joined.flatMap((joined) => joined.matches);
  }

  /** What the changes do, match by match; null without a match. */
  get replaced(): ReplacedMatches | null {
    if (this.joined.length === 0) return null;
    return { matches: this.matches, matched: this.matched(), insert: this.insert };
  }

  /** What the first match reads; the others read the same but for letter case. */
  private matched(): string {
    const first = this.joined[0].matches[0];
    return this.doc.sliceString(first.from, first.to);
  }

  /** Words the changes add (fewer than none when they take some away), counted match by match. */
  get wordsAdded(): number {
    const run = this.touching;
    return this.wordsSoFar + (run ? wordsAddedBy(this.doc, run.from, run.to, this.insert.repeat(run.count)) : 0);
  }

  private countWords(match: Span) {
    const run = this.touching;
    if (run && run.to === match.from) {
      run.to = match.to;
      run.count++;
      return;
    }
    if (run) this.wordsSoFar += wordsAddedBy(this.doc, run.from, run.to, this.insert.repeat(run.count));
    this.touching = { from: match.from, to: match.to, count: 1 };
  }

  /** Takes the next match, after and apart from the ones before. */
  add(match: Span) {
    this.countWords(match);
    const last = this.joined.at(-1);
    if (last && match.from - last.to <= this.limits.between && match.to - last.from <= this.limits.longest) {
      last.parts.push(this.doc.sliceString(last.to, match.from), this.insert);
      last.to = match.to;
      last.matches.push(match);
    } else {
      if (last) textOf(last);
      const startsRun = this.touching?.count === 1;
      this.joined.push({ from: match.from, to: match.to, parts: [this.insert], matches: [match], wordsBefore: startsRun ? this.wordsSoFar : null });
    }
  }

  /**
   * The changes. A match touching a range of `apart` has a change of its own, and no change reaches
   * over text between two matches that touches one, so positions there map as if each match were
   * replaced alone.
   */
  changes(apart: readonly Span[]): ChangeSpec[] {
    return this.changesOf({ first: 0, end: this.joined.length }, apart, 0);
  }

  /** Text the joined changes from `first` up to `end` cover, from the first's start to the last's end. */
  private covered(first: number, end: number): number {
    return this.joined[end - 1].to - this.joined[first].from;
  }

  /**
   * The changes cut into pieces that each cover at most about `chars` of the text, cut only between
   * matches that do not touch, so each piece's words are counted from text no other piece changes.
   */
  pieces(chars: number): PieceBounds[] {
    const bounds: PieceBounds[] = [];
    let first = 0;
    for (let at = 1; at < this.joined.length; at++) {
      if (this.joined[at].wordsBefore !== null && this.covered(first, at + 1) > chars) {
        bounds.push({ first, end: at });
        first = at;
      }
    }
    if (this.joined.length > 0) bounds.push({ first, end: this.joined.length });
    return bounds;
  }

  /** How far the pieces before `first` moved the text after them. */
  private shiftBefore(first: number): number {
    let shift = 0;
    for (let at = 0; at < first; at++) for (const match of this.joined[at].matches) shift += this.insert.length - (match.to - match.from);
    return shift;
  }

  /**
   * The piece `bounds`, to be made once every piece before it is: positions in the text those left,
   * as are the ranges of `apart`.
   */
  piece(bounds: PieceBounds, apart: readonly Span[]): Piece {
    const shift = this.shiftBefore(bounds.first);
    const matches = this.joined.slice(bounds.first, bounds.end).flatMap((joined) => joined.matches);
    const wordsAt = (at: number) => (at === this.joined.length ? this.wordsAdded : (this.joined[at].wordsBefore as number));
    return {
      changes: this.changesOf(bounds, apart.map((range) => ({ from: range.from - shift, to: range.to - shift })), shift),
      replaced: {
        matches: matches.map((match) => ({ from: match.from + shift, to: match.to + shift })),
        matched: this.matched(),
        insert: this.insert,
      },
      wordsAdded: wordsAt(bounds.end) - wordsAt(bounds.first),
    };
  }

  private changesOf({ first, end }: PieceBounds, apart: readonly Span[], shift: number): ChangeSpec[] {
    const touches = (from: number, to: number) => apart.some((range) => range.from <= to && range.to >= from);
    const changes: ChangeSpec[] = [];
    for (const joined of this.joined.slice(first, end)) {
      if (!touches(joined.from, joined.to)) changes.push({ from: joined.from + shift, to: joined.to + shift, insert: textOf(joined) });
      else this.split(joined.matches, touches, changes, shift);
    }
    return changes;
  }

  private split(matches: readonly Span[], touches: (from: number, to: number) => boolean, changes: ChangeSpec[], shift: number) {
    let at = 0;
    while (at < matches.length) {
      const first = matches[at++];
      const parts = [this.insert];
      let last = first;
      if (!touches(first.from, first.to)) {
        for (; at < matches.length && !touches(last.to, matches[at].to); at++) {
          parts.push(this.doc.sliceString(last.to, matches[at].from), this.insert);
          last = matches[at];
        }
      }
      changes.push({ from: first.from + shift, to: last.to + shift, insert: parts.join('') });
    }
  }
}
