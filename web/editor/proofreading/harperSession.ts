// The checker's own operations, run where the WebAssembly module lives (the worker, or Node in
// tests). Every result, span and suggestion is read into plain data and released at once.

import { LocalLinter, SuggestionKind, createBinaryModuleFromUrl, type Lint, type LintConfig, type Linter } from 'harper.js';
import type { CheckResult, CheckSuggestion } from './checker';

/**
 * The checker's rules that find misspelt words and typos, the only kinds the editor shows. The rest
 * (several hundred grammar and style rules) would run on every check, costing most of its time and
 * their compiled code, for findings that are thrown away.
 */
export const CHECKED_RULES: readonly string[] = ['SpellCheck', 'SplitWords', 'ToTo', 'The', 'OkToOkay'];

/** The checker's configuration with only the checked rules on: every rule it knows is named, so none falls back to its default. */
export function checkedRulesConfig(known: LintConfig): LintConfig {
  return Object.fromEntries(Object.keys(known).map((rule) => [rule, CHECKED_RULES.includes(rule)]));
}

/** Why the binary could not be loaded: its HTTP status when the request failed, the compiler's error otherwise. */
async function loadFailure(binaryUrl: string, error: unknown): Promise<Error> {
  const response = await fetch(binaryUrl).catch(() => null);
  if (response && !response.ok) return new Error(`Proofreading model request failed: HTTP ${response.status}`);
  await response?.body?.cancel().catch(() => undefined);
  return error instanceof Error ? error : new Error(String(error));
}

/**
 * Runs `work` with `binaryUrl` answered from `binary` instead of the network: the checker's loader
 * only takes an address, and every fetch a worker makes passes through the page's main thread,
 * 16 MB of it in long stretches that stop the window painting.
 */
async function servingBinary<T>(binaryUrl: string, binary: ArrayBuffer, work: () => Promise<T>): Promise<T> {
  const network = globalThis.fetch;
  globalThis.fetch = (input, init) => {
    const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    if (url !== binaryUrl) return network(input, init);
    return Promise.resolve(new Response(binary, { headers: { 'Content-Type': 'application/wasm' } }));
  };
  try {
    return await work();
  } finally {
    globalThis.fetch = network;
  }
}

/** The library's checker with the WebAssembly memory it runs in. */
export interface HarperSession {
  linter: Linter;
  /** Null when the library does not let it be read. */
  memory: WebAssembly.Memory | null;
}

type ModuleExports = { memory?: unknown };
type Glue = { default?: () => Promise<ModuleExports> };

/**
 * The memory of the module the checker runs in. The library's glue answers the instance's exports
 * from its init once it has run; a glue that does not is taken as no memory figure.
 */
async function moduleMemory(module: ReturnType<typeof createBinaryModuleFromUrl>): Promise<WebAssembly.Memory | null> {
  try {
    const loaded = module as unknown as { getBinaryModule?: () => Promise<Glue> };
    const exports = await (await loaded.getBinaryModule?.())?.default?.();
    return exports?.memory instanceof WebAssembly.Memory ? exports.memory : null;
  } catch {
    return null;
  }
}

/**
 * Creates and sets up a checker over the slim binary at `binaryUrl`, compiled as it streams in, or
 * from `binary` (its bytes) when given. The flavour is named outright because a URL need not say
 * which binary it holds.
 */
export async function createHarperSession(binaryUrl: string, binary?: ArrayBuffer): Promise<HarperSession> {
  const module = createBinaryModuleFromUrl(binaryUrl, 'slim');
  try {
    await (binary ? servingBinary(binaryUrl, binary, () => module.setup()) : module.setup());
  } catch (error) {
    throw await loadFailure(binaryUrl, error);
  }
  const linter = new LocalLinter({ binary: module });
  try {
    await linter.setLintConfig(checkedRulesConfig(await linter.getLintConfig()));
    await linter.setup();
  } catch (error) {
    await linter.dispose().catch(() => undefined);
    throw error;
  }
  return { linter, memory: await moduleMemory(module) };
}

export async function createHarperLinter(binaryUrl: string, binary?: ArrayBuffer): Promise<Linter> {
  return (await createHarperSession(binaryUrl, binary)).linter;
}

function suggestionKind(kind: SuggestionKind): CheckSuggestion['kind'] {
  if (kind === SuggestionKind.Remove) return 'remove';
  if (kind === SuggestionKind.InsertAfter) return 'insert';
  return 'replace';
}

function readLint(lint: Lint): CheckResult {
  try {
    const span = lint.span();
    const start = span.start;
    const end = span.end;
    span.free();
    const suggestions = lint.suggestions().map((suggestion) => {
      try {
        return { kind: suggestionKind(suggestion.kind()), text: suggestion.get_replacement_text() };
      } finally {
        suggestion.free();
      }
    });
    return { start, end, kind: lint.lint_kind(), problem: lint.get_problem_text(), suggestions, message: lint.message() };
  } finally {
    lint.free();
  }
}

export async function checkText(linter: Linter, text: string): Promise<CheckResult[]> {
  const lints = await linter.lint(text, { language: 'plaintext', dedup: true, isolateEnglish: false });
  const results: CheckResult[] = [];
  let failure: unknown = null;
  for (const lint of lints) {
    // Keep releasing the rest even when one cannot be read.
    try {
      if (failure === null) results.push(readLint(lint));
      else lint.free();
    } catch (error) {
      failure ??= error;
    }
  }
  if (failure !== null) throw failure;
  return results;
}
