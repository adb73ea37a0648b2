// How often the editor's shading and the print part on scripts made at random from real scripts'
// lines: the count of scripts with any line apart, and the most common ways they part, each with
// a small example.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { seededRandom } from '../shell/testing/seededRandom';
import { disagreementsIn, type Disagreement } from '../screenplay/testing/printAgreement';
import { splitSourceLines } from '../screenplay/scriptModel';

const TITLE_KEY = /^[^\s:][^:]*:/;

/** The body lines of a script: past its title page (its first paragraph, when that opens with a key). */
function bodyLines(text: string): string[] {
  const lines = splitSourceLines(text.replace(/^\uFEFF/, ''));
  let start = 0;
  while (start < lines.length && lines[start].trim() === '') start++;
  if (TITLE_KEY.test(lines[start] ?? '')) while (start < lines.length && lines[start].trim() !== '') start++;
  return lines.slice(start).filter((line) => line.trim() !== '');
}

/** A script of `count` lines drawn from `pool`, a blank line between two of them as often as `blankOdds`. */
function randomScript(pool: readonly string[], random: () => number, count: number, blankOdds: number): string {
  const lines = ['Start here.', ''];
  for (let i = 0; i < count; i++) {
    lines.push(pool[Math.floor(random() * pool.length)]);
    if (random() < blankOdds) lines.push(random() < 0.1 ? '  ' : '');
  }
  return lines.join('\n');
}

/**
 * Whether a disagreement follows from the editor's own rule for a line in brackets outside a speech:
 * it shades as a parenthetical and the lines under it as speech, where the print sets action.
 */
function byBracketRule(found: readonly Disagreement[], at: number, source: readonly string[]): boolean {
  const byLine = new Map(found.map((entry) => [entry.line, entry]));
  for (let line = found[at].line; line >= 0; line--) {
    if (source[line].trim() === '') {
      if (source[line] === '  ') continue;
      return false;
    }
    const entry = byLine.get(line);
    if (!entry || (entry.editor !== 'dialogue' && entry.editor !== 'parenthetical')) return false;
    if (entry.editor === 'parenthetical' && entry.printed === 'action') return true;
  }
  return false;
}

export function main(args: readonly string[]): void {
  const folder = args[0];
  const flag = (name: string, fallback: number) => {
    const at = args.indexOf(name);
    return at >= 0 ? Number(args[at + 1]) : fallback;
  };
  const seed = flag('--seed', 7);
  const scripts = flag('--scripts', 1_000);
  const lines = flag('--lines', 30);
  const context = flag('--context', 2);
  const pool = readdirSync(folder)
    .filter((name) => name.endsWith('.fountain'))
    .sort()
    .flatMap((name) => bodyLines(readFileSync(join(folder, name), 'utf8')));
  const random = seededRandom(seed);
  const ways = new Map<string, { scripts: number; example: string }>();
  let apart = 0;
  let apartOtherwise = 0;
  for (let n = 0; n < scripts; n++) {
    const text = randomScript(pool, random, lines, 0.45);
    const found = disagreementsIn(text);
    if (found.length === 0) continue;
    apart++;
    const source = splitSourceLines(text);
    if (!found.every((_, at) => byBracketRule(found, at, source))) apartOtherwise++;
    const seen = new Set<string>();
    for (const { line, editor, printed } of found) {
      const way = `${editor} / ${printed}`;
      if (seen.has(way)) continue;
      seen.add(way);
      const entry = ways.get(way) ?? { scripts: 0, example: source.slice(Math.max(0, line - context), line + context).map((l, i) => (i === Math.min(context, line) ? '> ' : '  ') + JSON.stringify(l)).join('\n') };
      entry.scripts++;
      ways.set(way, entry);
    }
  }
  console.log(`seed ${seed}: ${apart} of ${scripts} scripts have a line the editor and the print read apart (pool of ${pool.length} lines)`);
  console.log(`${apartOtherwise} of them other than by the editor's rule for a line in brackets outside a speech`);
  for (const [way, { scripts: count, example }] of [...ways].sort((a, b) => b[1].scripts - a[1].scripts)) {
    console.log(`\n${count} scripts: editor ${way}\n${example}`);
  }
}
