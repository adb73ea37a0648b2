import { describe, expect, it } from 'vitest';
import type { CheckResult } from './checker';
import { PartResultCache, withoutBlankLinesAfter } from './partResults';

const finding = (start: number, end: number): CheckResult => ({
  start,
  end,
  kind: 'Spelling',
  problem: 'teh',
  suggestions: [{ kind: 'replace', text: 'the' }],
  message: 'Did you mean “the”?',
});

describe('the findings kept for a part', () => {
  it.each([
    ['no blank line after the text', 'MARA\nTeh end.', 'MARA\nTeh end.'],
    ['blank lines after the text', 'MARA\nTeh end.\n\n\n', 'MARA\nTeh end.'],
    ['a line of spaces among them', 'Teh end.\n  \n\n', 'Teh end.'],
    ['spaces at the end of the last written line stay', 'Teh end.  \n\n', 'Teh end.  '],
    ['only blank lines', '\n\n', ''],
  ])('read without the blank lines after them: %s', (_name, masked, key) => {
    expect(withoutBlankLinesAfter(masked)).toBe(key);
  });

  it.each([
    // A replace-all of line breaks takes blank lines from the parts: their words were checked already.
    ['the same part with fewer blank lines after it', 'Teh end.\n\n\n', [finding(0, 3)], 'Teh end.\n\n', true],
    ['the same part with more blank lines after it', 'Teh end.\n', [finding(0, 3)], 'Teh end.\n\n\n\n', true],
    ['the same part as the script’s last, with none', 'Teh end.\n\n', [], 'Teh end.', true],
    ['a part whose words differ', 'Teh end.\n\n', [finding(0, 3)], 'The end.\n\n', false],
    ['a part whose finding reaches into its blank lines, with fewer', 'Teh end.\n\n\n', [finding(4, 10)], 'Teh end.\n\n', false],
  ])('%s', (_name, checked, results, asked, known) => {
    const cache = new PartResultCache(1000);
    cache.set(checked, results);
    expect(cache.get(asked)).toEqual(known ? results : undefined);
    // The text checked itself is always known.
    expect(cache.get(checked)).toEqual(results);
  });

  it('drops the oldest findings past its limit, counting the text kept', () => {
    const cache = new PartResultCache(25);
    cache.set('First part.\n\n\n\n\n\n', []);
    cache.set('Second one.\n', []);
    expect(cache.get('First part.')).toEqual([]);
    cache.set('Third one.', []);
    expect(cache.get('Second one.')).toBeUndefined();
    expect(cache.get('First part.')).toEqual([]);
  });
});
