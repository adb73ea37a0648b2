// Turns the checker's findings into the issues the editor marks: which findings count, the one fix
// offered, and the message shown.

import type { CheckResult } from './checker';
import { isDictionaryWord } from './proofreadingPrefs';

export type IssueKind = 'Spelling' | 'Typo';

export interface IssueFix {
  label: string;
  from: number;
  to: number;
  insert: string;
}

export interface ProofreadingIssue {
  from: number;
  to: number;
  kind: IssueKind;
  problem: string;
  /** Identifies the issue for "Ignore once"; it holds the offsets, so an issue that moves is new. */
  key: string;
  message: string;
  fix: IssueFix | null;
  canAddToDictionary: boolean;
}

const LETTER = /\p{L}/gu;

function letterCount(text: string): number {
  return text.match(LETTER)?.length ?? 0;
}

/** An all-capitals word (a cue, a heading): at least two letters and nothing in lower case. */
function isShouted(text: string): boolean {
  return letterCount(text) >= 2 && text === text.toUpperCase();
}

export function issueKey(result: Pick<CheckResult, 'start' | 'end' | 'kind' | 'problem'>): string {
  return [result.start, result.end, result.kind, result.problem].join(':');
}

function isIssueKind(kind: string): kind is IssueKind {
  return kind === 'Spelling' || kind === 'Typo';
}

function buildFix(result: CheckResult, shouted: boolean): { fix: IssueFix | null; replacement: string | null } {
  const suggestion = result.suggestions[0];
  if (!suggestion) return { fix: null, replacement: null };
  const replacement = shouted ? suggestion.text.toUpperCase() : suggestion.text;
  if (suggestion.kind === 'insert') {
    return {
      fix: { label: `Insert “${replacement}”`, from: result.end, to: result.end, insert: replacement },
      replacement,
    };
  }
  if (replacement === result.problem) return { fix: null, replacement };
  const label = replacement === '' ? 'Remove' : `Replace with “${replacement}”`;
  return { fix: { label, from: result.start, to: result.end, insert: replacement }, replacement };
}

function buildMessage(result: CheckResult, kind: IssueKind, replacement: string | null): string {
  if (kind === 'Spelling') return `“${result.problem}” isn’t in the dictionary.`;
  let message = result.message;
  const raw = result.suggestions[0]?.text;
  if (raw && replacement && raw !== replacement) {
    message = message.split(`\`${raw}\``).join(`\`${replacement}\``);
  }
  return message.replace(/`([^`]*)`/g, '“$1”');
}

/** Whether a finding is an issue to mark: of a kind marked, not ignored once, not a capitalised word whose only fault is its case. */
function isIssue(result: CheckResult, ignored: ReadonlySet<string>): result is CheckResult & { kind: IssueKind } {
  const { kind, problem } = result;
  if (!isIssueKind(kind) || letterCount(problem) === 0) return false;
  if (ignored.size > 0 && ignored.has(issueKey(result))) return false;
  const upperProblem = problem.toUpperCase();
  return !(isShouted(problem) && result.suggestions.some((s) => s.text.toUpperCase() === upperProblem));
}

/** The findings that are issues to mark, without building their messages and fixes. */
export function issueResults(results: readonly CheckResult[], ignored: ReadonlySet<string>): CheckResult[] {
  return results.filter((result) => isIssue(result, ignored));
}

export function buildIssues(results: readonly CheckResult[], ignored: ReadonlySet<string>): ProofreadingIssue[] {
  const issues: ProofreadingIssue[] = [];
  for (const result of results) {
    if (!isIssue(result, ignored)) continue;
    const { kind, problem } = result;
    const { fix, replacement } = buildFix(result, isShouted(problem));
    issues.push({
      from: result.start,
      to: result.end,
      kind,
      problem,
      key: issueKey(result),
      message: buildMessage(result, kind, replacement),
      fix,
      canAddToDictionary: isDictionaryWord(problem),
    });
  }
  return issues;
}
