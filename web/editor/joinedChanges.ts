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
    const first = this.joined[0]?.matches[0];
    if (!first) return null;
    return { matches: this.matches, matched: this.doc.sliceString(first.from, first.to), insert: this.insert };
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
      this.joined.push({ from: match.from, to: match.to, parts: [this.insert], matches: [match] });
    }
  }

  /**
   * The changes. A match touching a range of `apart` has a change of its own, and no change reaches
   * over text between two matches that touches one, so positions there map as if each match were
   * replaced alone.
   */
  changes(apart: readonly Span[]): ChangeSpec[] {
    const touches = (from: number, to: number) => apart.some((range) => range.from <= to && range.to >= from);
    const changes: ChangeSpec[] = [];
    for (const joined of this.joined) {
      if (!touches(joined.from, joined.to)) changes.push({ from: joined.from, to: joined.to, insert: textOf(joined) });
      else this.split(joined.matches, touches, changes);
    }
    return changes;
  }

  private split(matches: readonly Span[], touches: (from: number, to: number) => boolean, changes: ChangeSpec[]) {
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
      changes.push({ from: first.from, to: last.to, insert: parts.join('') });
    }
  }
}
