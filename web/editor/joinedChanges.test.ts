import { describe, expect, it } from 'vitest';
import { ChangeSet, Text } from '@codemirror/state';
import { JoinedChanges } from './joinedChanges';
import { longScript } from '../screenplay/testing/longScript';
import { countDocWords } from './liveFigures';
import { spansOf } from './testing/matchSpans';

describe('the changes of a replace all', () => {
  const doc = Text.of(['a the b the c', 'the d', '', 'e the the f the']);
  const text = doc.toString();
  const matches = [...text.matchAll(/the/g)].map((m) => ({ from: m.index, to: m.index + 3 }));
  const oneEach = ChangeSet.of(matches.map((m) => ({ ...m, insert: 'X' })), doc.length);

  const far = { longest: 1000, between: 1000 };
  it.each<[string, Array<{ from: number; to: number }>, { longest: number; between: number }, number]>([
    // [case, ranges kept apart, limits, changes expected]
    ['nothing kept apart: one change', [], far, 1],
    ['no change longer than asked', [], { longest: 12, between: 1000 }, 3],
    ['matches further apart than asked stay apart', [], { longest: 1000, between: 2 }, 5],
    ['a cursor between two matches splits them', [{ from: 4, to: 4 }], far, 2],
    ['a match in view stays alone', [{ from: text.indexOf('the d'), to: text.indexOf('the d') + 1 }], far, 3],
    ['a stretch in view keeps each of its matches alone', [{ from: 14, to: text.length }], far, 5],
  ])('%s, with the same text and the same positions where it matters', (_, apart, limits, count) => {
    const joined = new JoinedChanges(doc, 'X', limits);
    for (const match of matches) joined.add(match.from, match.to);
    expect(joined.matchCount).toBe(matches.length);
    const changes = joined.changes(apart);
    expect(changes).toHaveLength(count);
    const set = ChangeSet.of(changes, doc.length);
    expect(set.apply(doc).toString()).toBe(text.replace(/the/g, 'X'));
    expect(set.invert(doc).apply(set.apply(doc)).toString()).toBe(text);
    for (const range of apart) {
      for (let pos = range.from; pos <= range.to; pos++) {
        for (const assoc of [-1, 1]) expect(set.mapPos(pos, assoc)).toBe(oneEach.mapPos(pos, assoc));
      }
    }
  });
});

describe('the text of joined changes', () => {
  const LONG = `${longScript(40)}the end`;
  it.each<[string, string, RegExp, string]>([
    // [case, text, matches, replacement]
    ['a common word over a long text held in many parts', LONG, /the/g, 'te'],
    ['a replacement that breaks lines', LONG, /the/g, 'a\nb\n'],
    ['matches across line breaks, taken away', LONG, /\n\n/g, ''],
    ['matches across line breaks, replaced by a line break', LONG, /\.\n/g, '\n'],
    ['matches at the start and end, and touching', 'thethe the\nthethe', /the/g, 'X'],
    ['empty lines kept between matches', 'the\n\n\nthe\n\n', /the/g, ''],
  ])('comes out as a plain replace over the string: %s', (_, text, pattern, insert) => {
    const doc = Text.of(text.split('\n'));
    for (const limits of [{ longest: 1 << 20, between: 1 << 20 }, { longest: 300, between: 40 }]) {
      const joined = new JoinedChanges(doc, insert, limits);
      for (const match of text.matchAll(pattern)) joined.add(match.index, match.index + match[0].length);
      const after = ChangeSet.of(joined.changes([]), doc.length).apply(doc);
      expect(after.toString()).toBe(text.replace(pattern, insert));
      expect(countDocWords(doc) + joined.wordsAdded).toBe(countDocWords(after));
    }
  });
});

describe('the words a replace all adds', () => {
  it.each<[string, string, RegExp, string]>([
    ['a word for a word', 'a the b\nthe', /the/g, 'X'],
    ['a word taken away', 'a the b the', /the/g, ''],
    ['a space taken away, joining words', 'a b c  d', / /g, ''],
    ['a letter for a space, splitting words', 'abcabc a', /b/g, ' '],
    ['matches that touch', 'thethe the', /the/g, ' '],
    ['matches that touch, joining what is either side', 'x  y', / /g, ''],
    ['a match at each end', 'the a the', /the/g, 'two words'],
  ])('%s', (_, text, pattern, insert) => {
    const doc = Text.of(text.split('\n'));
    const joined = new JoinedChanges(doc, insert);
    for (const match of text.matchAll(pattern)) joined.add(match.index, match.index + match[0].length);
    const after = ChangeSet.of(joined.changes([]), doc.length).apply(doc);
    expect(countDocWords(doc) + joined.wordsAdded).toBe(countDocWords(after));
  });
});

describe('a replace all in pieces', () => {
  it.each<[string, string, RegExp, string, number]>([
    // [case, text, matches, replacement, most text a piece covers]
    ['a word, a piece a match', 'a the b the c\nthe d\n\ne the f the', /the/g, 'X', 1],
    ['a word, pieces of a few matches', 'a the b the c\nthe d\n\ne the f the', /the/g, 'longer', 12],
    ['matches that touch stay in one piece', 'thethe the thethethe x the', /the/g, ' ', 1],
    ['a space taken away, joining words across pieces', 'a b c d e f g', / /g, '', 1],
    ['line breaks added', 'one two\nthree two', /two/g, 'a\nb', 1],
  ])('%s: each piece, made after the ones before, does its share and tells it right', (_, text, pattern, insert, chars) => {
    const doc = Text.of(text.split('\n'));
    const joined = new JoinedChanges(doc, insert, { longest: 4, between: 2 });
    for (const match of text.matchAll(pattern)) joined.add(match.index, match.index + match[0].length);
    const pieces = joined.pieces(chars);
    expect(pieces.length).toBeGreaterThan(1);
    let current = doc;
    for (const bounds of pieces) {
      const piece = joined.piece(bounds, []);
      const after = ChangeSet.of(piece.changes, current.length).apply(current);
      expect(countDocWords(current) + piece.wordsAdded).toBe(countDocWords(after));
      // Its matches, in the text before it, are what it replaced.
      const byMatches = ChangeSet.of(spansOf(piece.replaced.positions).map((m) => ({ ...m, insert })), current.length).apply(current);
      expect(byMatches.toString()).toBe(after.toString());
      for (const m of spansOf(piece.replaced.positions)) expect(current.sliceString(m.from, m.to)).toBe(piece.replaced.matched);
      current = after;
    }
    expect(current.toString()).toBe(text.replace(pattern, insert));
  });

  it('keeps a cursor in a later piece where it would be with each match replaced alone', () => {
    const doc = Text.of(['the a the b the c the d the']);
    const text = doc.toString();
    const joined = new JoinedChanges(doc, 'longer', { longest: 12, between: 1000 });
    for (const m of text.matchAll(/the/g)) joined.add(m.index, m.index + 3);
    const [first, second] = joined.pieces(10);
    const afterFirst = ChangeSet.of(joined.piece(first, []).changes, doc.length).apply(doc);
    // Between the second piece's two matches, in the text the first piece left.
    const cursor = afterFirst.toString().indexOf(' c ') + 1;
    const piece = joined.piece(second, [{ from: cursor, to: cursor }]);
    const changes = ChangeSet.of(piece.changes, afterFirst.length);
    const oneEach = ChangeSet.of(spansOf(piece.replaced.positions).map((m) => ({ ...m, insert: 'longer' })), afterFirst.length);
    expect(changes.apply(afterFirst).toString()).toBe(oneEach.apply(afterFirst).toString());
    for (const assoc of [-1, 1]) expect(changes.mapPos(cursor, assoc)).toBe(oneEach.mapPos(cursor, assoc));
  });
});

describe('matches each with a replacement of its own', () => {
  const LONG = `${longScript(40)}the end`;
  /** The text with each match of `pattern` spliced out for what `replacer` makes of it. */
  const spliced = (text: string, pattern: RegExp, replacer: (m: RegExpMatchArray) => string) => {
    let out = '';
    let last = 0;
    for (const m of text.matchAll(pattern)) {
      out += text.slice(last, m.index) + replacer(m);
      last = m.index + m[0].length;
    }
    return out + text.slice(last);
  };
  it.each<[string, string, RegExp, (m: RegExpMatchArray) => string]>([
    // [case, text, matches, each match's replacement]
    ['groups, replacements of different lengths', LONG, /(\w+) (\w+)\./g, (m) => `${m[2]} ${m[1]}!`],
    ['the whole match kept, across line breaks', LONG, /\s+the\b/gi, (m) => `[${m[0]}]`],
    ['line breaks made fewer', LONG, /\n{2,}/g, () => '\n'],
    ['empty matches at every line end and the text end', LONG, /(?=\n)|$/g, () => '|'],
    ['an empty match touching the one before it, others taken away', 'thethe the\nthe', /the|(?=\s)/g, (m) => (m[0] ? '' : '<>')],
    ['empty matches only, lines kept', 'a\n\n\nb\n', /^/gm, () => '> '],
  ])('come out as the string spliced: %s', (_, text, pattern, replacer) => {
    const doc = Text.of(text.split('\n'));
    const expected = spliced(text, pattern, replacer);
    for (const limits of [{ longest: 1 << 20, between: 1 << 20 }, { longest: 300, between: 40 }, { longest: 4, between: 2 }]) {
      const joined = new JoinedChanges(doc, null, limits);
      for (const m of text.matchAll(pattern)) joined.add(m.index, m.index + m[0].length, replacer(m));
      const after = ChangeSet.of(joined.changes([]), doc.length).apply(doc);
      expect(after.toString()).toBe(expected);
      expect(countDocWords(doc) + joined.wordsAdded).toBe(countDocWords(after));
      // In pieces, each told right in the text the ones before it left.
      let current = doc;
      for (const bounds of joined.pieces(64)) {
        const { changes, replaced, wordsAdded } = joined.piece(bounds, []);
        const next = ChangeSet.of(changes, current.length).apply(current);
        const byMatches = ChangeSet.of(spansOf(replaced.positions).map((m, at) => ({ ...m, insert: replaced.inserts[at] })), current.length);
        expect(byMatches.apply(current).toString()).toBe(next.toString());
        expect(countDocWords(current) + wordsAdded).toBe(countDocWords(next));
        expect(replaced.matched).toBeNull();
        current = next;
      }
      expect(current.toString()).toBe(expected);
    }
  });
});
