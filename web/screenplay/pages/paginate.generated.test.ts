import { describe, expect, it } from 'vitest';
import type { DialogueUnit, ScriptBlock } from '../blockTypes';
import { paginate } from './paginate';
import { action, dual, element, heading, pageBreak, script, speech, unit } from './testing/blocks';
import { seededRandom as random } from '../../shell/testing/seededRandom';

interface Generated {
  blocks: ScriptBlock[];
  /** Ids of words in a right-hand column of dual dialogue: they interleave with the left column. */
  rightColumn: Set<number>;
  wordCount: number;
  longLetters: number;
}

/**
 * Every counted word is "w" or "L" and a running number; long words trail "y"s so they are
 * cut across lines. Notes and skipped elements hold "n" words that must never show.
 */
function generateScript(seed: number): Generated {
  const next = random(seed);
  const pick = (n: number) => Math.floor(next() * n);
  let id = 0;
  let longLetters = 0;
  const rightColumn = new Set<number>();
  let right = false;
  const word = (): string => {
    id += 1;
    if (right) rightColumn.add(id);
    const roll = pick(20);
    if (roll === 0) {
      const tail = 20 + pick(140);
      longLetters += tail;
      return `L${id}${'y'.repeat(tail)}`;
    }
    if (roll === 1) return `*w${id}*`;
    if (roll === 2) return `_w${id}_`;
    if (roll === 3) return `w${id} [[n note\nn]]`;
    return `w${id}`;
  };
  const text = (maxLines: number, maxWords: number): string =>
    Array.from({ length: 1 + pick(maxLines) }, () =>
      pick(8) === 0 ? '' : Array.from({ length: 1 + pick(maxWords) }, word).join(' '),
    ).join('\n');
  const speechUnit = (cue: string): DialogueUnit =>
    unit(
      cue,
      Array.from({ length: 1 + pick(4) }, () => {
        const kind = pick(5);
        if (kind === 0) return ['parenthetical', `(${text(1, 4)})`] as ['parenthetical', string];
        if (kind === 1) return ['lyrics', text(3, 6)] as ['lyrics', string];
        return ['dialogue', text(12, 10)] as ['dialogue', string];
      }),
    );

  const blocks: ScriptBlock[] = [];
  const count = 1 + pick(60);
  for (let i = 0; i < count; i += 1) {
    switch (pick(12)) {
      case 0:
        blocks.push(heading(`INT. ${text(1, 6)}`, i + 1));
        break;
      case 1:
        blocks.push(pageBreak());
        break;
      case 2:
        blocks.push(element('transition', `> ${word()} TO:`));
        break;
      case 3:
        blocks.push(element(['centered', 'lyrics', 'shot'][pick(3)], text(3, 8)));
        break;
      case 4:
        blocks.push(element(['note', 'section', 'synopsis', 'boneyard', 'spaces'][pick(5)], 'n hidden n'));
        break;
      case 5: {
        const left = speechUnit('CLEFT');
        right = true;
        const rightUnits = Array.from({ length: 1 + pick(2) }, () => speechUnit('CRIGHT'));
        right = false;
        blocks.push(dual([left], rightUnits));
        break;
      }
      case 6:
      case 7:
      case 8:
        blocks.push({ kind: 'dialogue', unit: speechUnit(`C${pick(4)}`) });
        break;
      default:
        blocks.push(action(text(15, 14)));
    }
  }
  if (pick(10) === 0) blocks.push(speech(null, [['dialogue', text(3, 5)]]));
  return { blocks, rightColumn, wordCount: id, longLetters };
}

describe('paginate over generated scripts', () => {
  it('loses, doubles and empties no text, keeps body text on the page, and ends', () => {
    const allFaults: string[] = [];
    for (let seed = 1; seed <= 300; seed += 1) {
      const generated = generateScript(seed);
      const linesPerPage = 1 + (seed % 55);
      const layout = paginate(script(generated.blocks), { linesPerPage });
      const context = `seed ${seed}, ${linesPerPage} lines a page`;

      const seen: number[] = [];
      const faults: string[] = [];
      if (layout.pageCount !== layout.pages.length) faults.push('a title page appeared');
      let longLetters = 0;
      for (const page of layout.pages) {
        for (const item of page.items) {
          if (item.text === '') faults.push(`empty item on page ${page.number}`);
          if (item.kind === 'page_number') {
            if (item.y !== 744) faults.push(`page number at ${item.y}`);
            continue;
          }
          if (item.y < 60 || item.y > 708) faults.push(`"${item.text}" at y ${item.y}`);
          if (/\bn\b|[[\]*_]/.test(item.text)) faults.push(`markup or hidden text in "${item.text}"`);
          longLetters += (item.text.match(/y/gi) ?? []).length;
          for (const piece of item.text.split(' ')) {
            const match = /^\(?[WL](\d+)/i.exec(piece);
            if (match) seen.push(Number(match[1]));
          }
        }
      }
      if (longLetters !== generated.longLetters) faults.push(`${longLetters} of ${generated.longLetters} cut letters`);
      const sorted = [...seen].sort((a, b) => a - b);
      if (sorted.length !== generated.wordCount || sorted.some((id, index) => id !== index + 1)) {
        faults.push(`words lost or doubled: ${seen.length} shown of ${generated.wordCount}`);
      }
      const inOrder = (ids: number[]) => ids.every((id, index) => index === 0 || ids[index - 1] < id);
      if (!inOrder(seen.filter((id) => !generated.rightColumn.has(id)))) faults.push('words out of order');
      if (!inOrder(seen.filter((id) => generated.rightColumn.has(id)))) faults.push('right column out of order');
      if (faults.length > 0) allFaults.push(`${context}: ${faults.slice(0, 5).join('; ')}`);
    }
    expect(allFaults).toEqual([]);
  }, 60_000);
});

