// @vitest-environment node
import { readFile } from 'node:fs/promises';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { CHECKED_RULES, checkText, checkedRulesConfig, createHarperLinter, createHarperSession, type HarperSession } from './harperSession';
import { maskForProofreading } from './mask';
import { buildIssues } from './issues';
import { Text } from '@codemirror/state';
import { longScript } from '../../screenplay/testing/longScript';
import { batchesToCheck, splitBatchResults } from './partResults';
import { scanMarks } from './scriptMarks';
import { maskedParts } from './scriptParts';
import type { CheckResult } from './checker';

const slimBinaryUrl = new URL('../../node_modules/harper.js/dist/harper_wasm_slim_bg.wasm', import.meta.url).href;

// One checker for the tests that only use it: setting one up is most of this file's time, and it
// grows with the machine's load. The test of setting up from bytes makes its own.
let shared: HarperSession;
beforeAll(async () => {
  shared = await createHarperSession(slimBinaryUrl);
});
afterAll(async () => {
  await shared?.linter.dispose();
});

describe('the rules the checker runs', () => {
  it('names every rule the checker knows, only the spelling and typo rules on', () => {
    expect(checkedRulesConfig({ SpellCheck: null, RepeatedWords: true, OxfordComma: null, SplitWords: false })).toEqual({
      SpellCheck: true,
      RepeatedWords: false,
      OxfordComma: false,
      SplitWords: true,
    });
  });

  it('runs only the chosen rules, all of which it knows, and still finds misspelt words', async () => {
    const { linter } = shared;
    const config = await linter.getLintConfig();
    expect(CHECKED_RULES.filter((rule) => !(rule in config))).toEqual([]);
    expect(Object.keys(config).filter((rule) => config[rule] === true).sort()).toEqual([...CHECKED_RULES].sort());

    // A repeated word, a lower-case sentence start and a missing Oxford comma are grammar and style, not spelling.
    const results = await checkText(linter, 'She recieve the the leter. then she ate apples, pears and plums.');
    expect(results.map((result) => result.problem)).toEqual(expect.arrayContaining(['recieve', 'leter']));
    expect(new Set(results.map((result) => result.kind))).toEqual(new Set(['Spelling']));
  });
});

describe('the real checker', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('sets up from the bytes it is handed without fetching them, and fetches other addresses as before', async () => {
    const bytes = await readFile(new URL(slimBinaryUrl));
    const network = vi.fn(async () => new Response('missing', { status: 404 }));
    vi.stubGlobal('fetch', network);
    const binary = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
    const linter = await createHarperLinter('https://assets.invalid/harper_wasm_slim_bg.wasm', binary);
    try {
      expect(network).not.toHaveBeenCalled();
      expect((await checkText(linter, 'She recieve the leter.')).map((result) => result.problem)).toEqual(['recieve', 'leter']);
      expect(globalThis.fetch).toBe(network);
    } finally {
      await linter.dispose();
    }
  }, 60_000);

  it('tells the size of the memory it runs in, which holds its dictionary', () => {
    expect(shared.memory?.buffer.byteLength).toBeGreaterThan(64 << 20);
  });

  it('finds a misspelt word in dialogue at its UTF-16 offset, leaves the cue alone, and learns words', async () => {
    // Its own checker, since it teaches it a word.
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

  it('finds the same issues in a script checked in small parts as in the whole script', async () => {
    const { linter } = shared;
    const script = `${longScript(3)}\n\nINT. HALL - NIGHT\n\nShe recieve teh leter , and and walks of.\n\nMARA\nIts alot to of asked.`;
    const whole = buildIssues(await checkText(linter, maskForProofreading(script)), new Set());

    const doc = Text.of(script.split('\n'));
    const parts = maskedParts(doc, scanMarks(doc), { from: 0, to: doc.length });
    const inParts: CheckResult[] = [];
    for (const batch of batchesToCheck(parts, () => false, 600)) {
      const perPart = splitBatchResults(batch, await checkText(linter, batch.text));
      perPart.forEach((results, index) => {
        const { from } = batch.parts[index];
        inParts.push(...results.map((result) => ({ ...result, start: result.start + from, end: result.end + from })));
      });
    }
    const pieces = buildIssues(inParts, new Set());
    expect(whole.length).toBeGreaterThan(3);
    expect(pieces).toEqual(whole);
  }, 300_000);
});
