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

export function buildIssues(results: readonly CheckResult[], ignored: ReadonlySet<string>): ProofreadingIssue[] {
  const issues: ProofreadingIssue[] = [];
  for (const result of results) {
    const { kind, problem } = result;
    if (!isIssueKind(kind) || letterCount(problem) === 0) continue;
    const key = issueKey(result);
    if (ignored.has(key)) continue;
    const shouted = isShouted(problem);
    const upperProblem = problem.toUpperCase();
    if (shouted && result.suggestions.some((s) => s.text.toUpperCase() === upperProblem)) continue;

    const { fix, replacement } = buildFix(result, shouted);
    issues.push({
      from: result.start,
      to: result.end,
      kind,
      problem,
      key,
      message: buildMessage(result, kind, replacement),
      fix,
      canAddToDictionary: isDictionaryWord(problem),
    });
  }
  return issues;
}
