import { describe, expect, it } from 'vitest';
import { SearchQuery } from '@codemirror/search';
import { EditorState } from '@codemirror/state';
import { longScript } from '../screenplay/testing/longScript';
import { QueryMatches } from './queryMatches';

type QuerySpec = ConstructorParameters<typeof SearchQuery>[0];

/** The matches the editor's own cursor gives over the whole text, as the panel's replace takes them. */
function cursorMatches(state: EditorState, query: SearchQuery): Array<[number, number]> {
  const found: Array<[number, number]> = [];
  const cursor = query.getCursor(state);
  for (let step = cursor.next(); !step.done; step = cursor.next()) {
    const match = step.value as { from: number; to: number; precise?: boolean };
    if (match.precise !== false) found.push([match.from, match.to]);
  }
  return found;
}

/** Every match, the search stopped at a deadline already past whenever it looks at the clock. */
function foundMatches(state: EditorState, query: SearchQuery, deadline = Infinity): Array<[number, number]> {
  const matches = new QueryMatches(state, query);
  const found: Array<[number, number]> = [];
  while (!matches.done) if (matches.next(deadline)) found.push([matches.from, matches.to]);
  return found;
}

describe('the matches of a plain query', () => {
  it.each<[string, string, QuerySpec]>([
    ['at the start and at the end of the text', 'the cat saw the', { search: 'the' }],
    ['at the start and end of lines', 'the\nx the\nthe y\n\nthe', { search: 'the' }],
    ['candidates that overlap: the first taken, the next after it', 'aaaaa\nababab', { search: 'aa' }],
    ['overlapping candidates, the first refused as a part of a word', 'xaba aba ababa', { search: 'aba', wholeWord: true }],
    ['any case', 'The THE tHe then', { search: 'the' }],
    ['case matched', 'The THE tHe the', { search: 'The', caseSensitive: true }],
    ['a query in capitals, any case', 'mara MARA Mara', { search: 'MARA' }],
    ['whole words only', 'the other, the; bathe the', { search: 'the', wholeWord: true }],
    ['letters with accents, composed and not', 'Café CAFÉ cafe\u0301 cafe', { search: 'café' }],
    ['a plain query matching characters outside ASCII', 'a\u00a0b a b', { search: 'a b' }],
    ['a plain query on a line with other scripts', 'Ｔｈｅ the \u212Aey key', { search: 'key' }],
    ['a ligature that folds to the query', '\ufb01ne fine', { search: 'fi' }],
    ['a query that folds to plain letters', '\ufb01ne fine FINE', { search: '\ufb01' }],
    ['a query outside ASCII in plain lines', 'naive\nnaïve\nnaive', { search: 'naïve' }],
    ['an escaped tab', 'a\tb a b', { search: 'a\\tb' }],
    ['a query across a line break', 'one\ntwo\none\n\ntwo one\ntwo', { search: 'e\\nt' }],
    ['a literal backslash', 'a\\nb a\nb', { search: 'a\\nb', literal: true }],
    ['characters a regular expression would read', 'a.b a+b (a) [x] $1', { search: '(a)' }],
    ['no match', 'the cat', { search: 'zebra' }],
    ['an empty text', '', { search: 'the' }],
  ])('are the editor cursor’s: %s', (_, text, spec) => {
    const state = EditorState.create({ doc: text });
    const query = new SearchQuery(spec);
    const expected = cursorMatches(state, query);
    expect(foundMatches(state, query)).toEqual(expected);
    expect(foundMatches(state, query, -Infinity)).toEqual(expected);
  });

  it.each<[string, QuerySpec]>([
    ['a common word', { search: 'the' }],
    ['a name, case matched', { search: 'MARA', caseSensitive: true }],
    ['across line breaks', { search: '\\n\\nmara' }],
  ])('on a long script, held in many parts, and searched in steps, are the cursor’s: %s', (_, spec) => {
    const state = EditorState.create({ doc: `${longScript(60)}Café ﬁ THE\u00a0END` });
    const query = new SearchQuery(spec);
    const expected = cursorMatches(state, query);
    expect(expected.length).toBeGreaterThan(40);
    expect(foundMatches(state, query, -Infinity)).toEqual(expected);
  });
});
