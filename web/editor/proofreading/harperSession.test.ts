// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { checkText, createHarperLinter } from './harperSession';
import { maskForProofreading } from './mask';
import { buildIssues } from './issues';

const slimBinaryUrl = new URL('../../node_modules/harper.js/dist/harper_wasm_slim_bg.wasm', import.meta.url).href;

describe('the real checker', () => {
  it('finds a misspelt word in dialogue at its UTF-16 offset, leaves the cue alone, and learns words', async () => {
    const linter = await createHarperLinter(slimBinaryUrl);
    try {
      const script = 'INT. KITCHEN - NIGHT\n\nMARA\n😀 I made the helo cake for Zorblat.\n';
      const issues = buildIssues(await checkText(linter, maskForProofreading(script)), new Set());
      const problems = issues.map((issue) => [issue.problem, script.slice(issue.from, issue.to), issue.kind]);
      expect(problems).toContainEqual(['helo', 'helo', 'Spelling']);
      expect(problems.some(([problem]) => problem === 'MARA')).toBe(false);
      expect(problems.some(([problem]) => problem === 'Zorblat')).toBe(true);
      expect(issues.find((issue) => issue.problem === 'helo')?.fix?.label).toMatch(/^Replace with “/);

      await linter.importWords(['zorblat']);
      const again = buildIssues(await checkText(linter, maskForProofreading(script)), new Set());
      expect(again.some((issue) => issue.problem === 'Zorblat')).toBe(false);
    } finally {
      await linter.dispose();
    }
  }, 60_000);
});
