import { describe, expect, it } from 'vitest';
import { ChangeSet, Text } from '@codemirror/state';
import { JoinedChanges } from './joinedChanges';
import { countDocWords } from './liveFigures';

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
    for (const match of matches) joined.add(match);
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
    for (const match of text.matchAll(pattern)) joined.add({ from: match.index, to: match.index + match[0].length });
    const after = ChangeSet.of(joined.changes([]), doc.length).apply(doc);
    expect(countDocWords(doc) + joined.wordsAdded).toBe(countDocWords(after));
  });
});
