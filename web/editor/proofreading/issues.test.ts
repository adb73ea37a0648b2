import { describe, expect, it } from 'vitest';
import type { CheckResult, CheckSuggestion } from './checker';
import { buildIssues, issueKey } from './issues';

function result(problem: string, kind = 'Spelling', suggestions: CheckSuggestion[] = [], message = ''): CheckResult {
  return { start: 10, end: 10 + problem.length, kind, problem, suggestions, message };
}
const replace = (text: string): CheckSuggestion => ({ kind: 'replace', text });

describe('buildIssues', () => {
  it('keeps spelling and typo findings with letters, and drops the rest', () => {
    const issues = buildIssues(
      [result('helo'), result('teh', 'Typo'), result('has', 'Agreement'), result('1234'), result('--', 'Typo')],
      new Set(),
    );
    expect(issues.map((i) => i.problem)).toEqual(['helo', 'teh']);
  });

  it('skips a capitalised word whose only fault is its case, but not one that is really misspelt', () => {
    const issues = buildIssues(
      [result('PARIS', 'Spelling', [replace('Paris')]), result('MARAA', 'Spelling', [replace('Mara')]), result('I', 'Spelling', [replace('i')])],
      new Set(),
    );
    expect(issues.map((i) => i.problem)).toEqual(['MARAA', 'I']);
    expect(issues[0].fix?.label).toBe('Replace with “MARA”');
  });

  it.each([
    ['replacement', result('helo', 'Spelling', [replace('hello'), replace('halo')]), { label: 'Replace with “hello”', from: 10, to: 14, insert: 'hello' }],
    ['removal', result('the', 'Typo', [{ kind: 'remove', text: '' }]), { label: 'Remove', from: 10, to: 13, insert: '' }],
    ['insertion at the end', result('end', 'Typo', [{ kind: 'insert', text: '.' }]), { label: 'Insert “.”', from: 13, to: 13, insert: '.' }],
    ['a suggestion equal to the problem', result('Helo', 'Typo', [replace('Helo')]), null],
    ['no suggestion', result('zxq'), null],
  ])('offers the first suggestion only: %s', (_name, finding, fix) => {
    expect(buildIssues([finding], new Set())[0].fix).toEqual(fix);
  });

  it('words the messages', () => {
    const [spelling, typo] = buildIssues(
      [
        result('helo', 'Spelling', [replace('hello')], 'Did you mean to spell `helo` this way?'),
        result('WRONGE', 'Typo', [replace('wrong')], 'Use `wrong` instead of `WRONGE`.'),
      ],
      new Set(),
    );
    expect(spelling.message).toBe('“helo” isn’t in the dictionary.');
    expect(typo.message).toBe('Use “WRONG” instead of “WRONGE”.');
  });

  it('leaves out findings ignored once, by offsets, kind and text', () => {
    const finding = result('helo');
    expect(buildIssues([finding], new Set([issueKey(finding)]))).toEqual([]);
    expect(buildIssues([{ ...finding, start: 11, end: 15 }], new Set([issueKey(finding)]))).toHaveLength(1);
  });

  it('offers the dictionary only for words of letters, marks, apostrophes and hyphens', () => {
    const issues = buildIssues([result('Zorblat'), result('o’neil-ish'), result('b4d'), result('e.g')], new Set());
    expect(issues.map((i) => i.canAddToDictionary)).toEqual([true, true, false, false]);
  });
});
