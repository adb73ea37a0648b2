// What a screenplay holds, counted so that a source and its import can be set side by side:
// its scene headings, its cues, and every printed word with the kind of element it stands in.

import { groupScriptBlocks } from '../screenplay/scriptModel';
import { stripMarkup } from '../screenplay/pages/textLayout';
import { parseScriptElements } from '../screenplay/parse';
import type { DialogueUnit, ScriptBlock, TitlePage } from '../screenplay/blockTypes';

export type WordKind =
  | 'title'
  | 'heading'
  | 'action'
  | 'cue'
  | 'parenthetical'
  | 'dialogue'
  | 'transition'
  | 'centered'
  | 'lyrics'
  | 'note'
  | 'section';

export interface FigureWord {
  word: string;
  kind: WordKind;
  /**
   * A title word's entry (the same number for each word of one entry) and, where the text gives
   * it, the entry's key ("source", "contact"): keyed entries print by their key, not their order.
   */
  entry?: number;
  field?: string;
}

export interface ScriptFigures {
  headings: string[];
  cues: string[];
  /** Every printed word, tagged with the kind of element it stands in. */
  words: FigureWord[];
}

/** Counted one each: a script without blanks between its words would otherwise count by line. */
const CJK = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}]/u;
const WORD = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}]|[\p{L}\p{M}\p{N}]+(?:'[\p{L}\p{M}\p{N}]+)*/gu;

export function wordsOf(text: string): string[] {
  const plain = stripMarkup(text).replace(/[\u2018\u2019]/g, "'").toLowerCase();
  const words: string[] = [];
  for (const match of plain.matchAll(WORD)) {
    // A run of letters may hold CJK characters next to Latin ones; count each CJK one alone.
    if (CJK.test(match[0]) && match[0].length > 1) words.push(...[...match[0]]);
    else words.push(match[0]);
  }
  return words;
}

const collapse = (text: string) => stripMarkup(text).replace(/\s+/g, ' ').trim().toUpperCase();

/**
 * The title-page fields a printed title page shows, and any entry under a key of the writer's own
 * (a "Theme:" line under the source prints with it).
 */
function titleTexts(page: TitlePage): Array<{ field: string; text: string }> {
  const entries: Array<[string, string | null]> = [
    ['title', page.title],
    ['credit', page.credit],
    ...page.authors.map((author): [string, string] => ['author', author]),
    ['source', page.source],
    ['draft date', page.draftDate],
    ['contact', page.contact],
    ['revision', page.revision],
    ['copyright', page.copyright],
    ...Object.entries(page.rest).map(([key, value]): [string, string] => [key, `${key} ${value}`]),
  ];
  return entries.flatMap(([field, text]) => (text === null ? [] : [{ field, text }]));
}

const ELEMENT_KINDS: Readonly<Record<string, WordKind>> = {
  scene_heading: 'heading',
  scene: 'heading',
  action: 'action',
  shot: 'action',
  transition: 'transition',
  centered: 'centered',
  lyrics: 'lyrics',
  note: 'note',
  section: 'section',
  synopsis: 'section',
};

export function scriptFigures(fountain: string): ScriptFigures {
  const { titlePage, blocks } = groupScriptBlocks(parseScriptElements(fountain).tokens);
  const figures: ScriptFigures = { headings: [], cues: [], words: [] };
  const add = (text: string, kind: WordKind) => {
    for (const word of wordsOf(text)) figures.words.push({ word, kind });
  };
  if (titlePage) {
    titleTexts(titlePage).forEach(({ field, text }, entry) => {
      for (const word of wordsOf(text)) figures.words.push({ word, kind: 'title', entry, field });
    });
  }

  const addUnit = (unit: DialogueUnit) => {
    if (unit.character) {
      figures.cues.push(collapse(unit.characterName));
      add(unit.character.text ?? '', 'cue');
    }
    for (const part of unit.parts) {
      add(part.text ?? '', part.type === 'parenthetical' ? 'parenthetical' : part.type === 'lyrics' ? 'lyrics' : 'dialogue');
    }
  };
  const addBlock = (block: ScriptBlock) => {
    if (block.kind === 'dialogue') addUnit(block.unit);
    else if (block.kind === 'dual_dialogue') block.columns.flat().forEach(addUnit);
    else if (block.kind === 'element') {
      const kind = ELEMENT_KINDS[block.token.type];
      if (!kind) return;
      const text = block.token.text ?? block.token.transition ?? '';
      if (kind === 'heading') figures.headings.push(collapse(text));
      add(text, kind);
    }
  };
  blocks.forEach(addBlock);
  return figures;
}

function counts<T>(values: readonly T[]): Map<T, number> {
  const map = new Map<T, number>();
  for (const value of values) map.set(value, (map.get(value) ?? 0) + 1);
  return map;
}

/** What `a` holds that `b` does not, counting repeats. */
export function missingFrom<T>(a: readonly T[], b: readonly T[]): T[] {
  const left = counts(b);
  const out: T[] = [];
  for (const value of a) {
    const n = left.get(value) ?? 0;
    if (n > 0) left.set(value, n - 1);
    else out.push(value);
  }
  return out;
}

export interface Comparison {
  headingsMissing: string[];
  headingsAdded: string[];
  cuesMissing: string[];
  cuesAdded: string[];
  wordsLost: string[];
  wordsAdded: string[];
  /** Words found in both but standing in another kind of element, as "word: from>to". */
  kindChanges: string[];
  /** Words found in both that are not in the source's order: both counts less their longest common run in order (see `outOfOrder`). */
  outOfOrder: number;
}

/** Length of the longest common subsequence, by the greedy diff over edit distance (fast when the two mostly agree). */
export function commonInOrder(a: readonly string[], b: readonly string[]): number {
  const n = a.length;
  const m = b.length;
  const max = n + m;
  const offset = max + 1;
  const v = new Int32Array(2 * max + 3);
  for (let d = 0; d <= max; d++) {
    for (let k = -d; k <= d; k += 2) {
      let x = k === -d || (k !== d && v[offset + k - 1] < v[offset + k + 1]) ? v[offset + k + 1] : v[offset + k - 1] + 1;
      let y = x - k;
      while (x < n && y < m && a[x] === b[y]) {
        x++;
        y++;
      }
      v[offset + k] = x;
      if (x >= n && y >= m) return (n + m - d) / 2;
    }
  }
  return 0;
}

/** Where a word stands: its kind, and for a title word whose source names its key, the key too. */
function placeOf(word: FigureWord, keyed: boolean): string {
  return keyed && word.kind === 'title' && word.field !== undefined ? `title (${word.field})` : word.kind;
}

/**
 * Words found in both but out of the source's order. The body is counted as a whole; a title
 * page's entries, each printed in the place its key gives it, are counted each within itself.
 */
function outOfOrder(source: readonly FigureWord[], imported: readonly FigureWord[]): number {
  const isTitle = (word: FigureWord) => word.kind === 'title';
  const words = (list: readonly FigureWord[]) => list.map((w) => w.word);
  const inOrder = (a: readonly string[], b: readonly string[]) => a.length - missingFrom(a, b).length - commonInOrder(a, b);
  const importedTitle = words(imported.filter(isTitle));
  const entries = new Map<number, string[]>();
  for (const word of source.filter(isTitle)) entries.set(word.entry ?? -1, [...(entries.get(word.entry ?? -1) ?? []), word.word]);
  let count = inOrder(words(source.filter((w) => !isTitle(w))), words(imported.filter((w) => !isTitle(w))));
  for (const entry of entries.values()) count += inOrder(entry, importedTitle);
  return count;
}

export function compareFigures(source: ScriptFigures, imported: ScriptFigures): Comparison {
  const sourceWords = source.words.map((w) => w.word);
  const importedWords = imported.words.map((w) => w.word);
  // A title word under another key than the source's is misplaced, where the source has keys.
  const keyed = source.words.some((w) => w.field !== undefined);
  // Pair each word's places: same places first, then whatever is left changed its place.
  const byWord = (list: ScriptFigures['words']) => {
    const map = new Map<string, string[]>();
    for (const word of list) map.set(word.word, [...(map.get(word.word) ?? []), placeOf(word, keyed)]);
    return map;
  };
  const importedKinds = byWord(imported.words);
  const wordsLost = missingFrom(sourceWords, importedWords);
  const kindChanges: string[] = [];
  for (const [word, kinds] of byWord(source.words)) {
    const other = importedKinds.get(word) ?? [];
    const from = missingFrom(kinds, other);
    const to = missingFrom(other, kinds);
    for (let i = 0; i < Math.min(from.length, to.length); i++) kindChanges.push(`${word}: ${from[i]}>${to[i]}`);
  }
  return {
    headingsMissing: missingFrom(source.headings, imported.headings),
    headingsAdded: missingFrom(imported.headings, source.headings),
    cuesMissing: missingFrom(source.cues, imported.cues),
    cuesAdded: missingFrom(imported.cues, source.cues),
    wordsLost,
    wordsAdded: missingFrom(importedWords, sourceWords),
    kindChanges,
    outOfOrder: outOfOrder(source.words, imported.words),
  };
}

const FDX_KINDS: Readonly<Record<string, WordKind>> = {
  'Scene Heading': 'heading',
  Action: 'action',
  General: 'action',
  Shot: 'action',
  Character: 'cue',
  Dialogue: 'dialogue',
  Parenthetical: 'parenthetical',
  Transition: 'transition',
  Lyrics: 'lyrics',
};

/** A Final Draft file's own paragraphs, each in the kind of element its type names; title-page paragraphs as the title. */
export function fdxFigures(xml: string): ScriptFigures {
  const document = new DOMParser().parseFromString(xml, 'application/xml');
  const figures: ScriptFigures = { headings: [], cues: [], words: [] };
  const paragraphs = (parent: string) =>
    [...document.querySelectorAll(`${parent} > Paragraph`)].map((paragraph) => ({
      type: paragraph.getAttribute('Type') ?? '',
      centred: paragraph.getAttribute('Alignment') === 'Center',
      text: [...paragraph.querySelectorAll(':scope > Text')].map((text) => text.textContent ?? '').join(''),
    }));
  // The file's title page has no keys: each paragraph is an entry, set where the file sets it.
  paragraphs('TitlePage > Content').forEach(({ text }, entry) => {
    for (const word of wordsOf(text)) figures.words.push({ word, kind: 'title', entry });
  });
  for (const { type, centred, text } of paragraphs('FinalDraft > Content')) {
    const kind = centred && (type === 'Action' || type === 'General') ? 'centered' : (FDX_KINDS[type] ?? 'action');
    if (kind === 'heading') figures.headings.push(collapse(text));
    if (kind === 'cue') figures.cues.push(collapse(text.replace(/\s*\([^()]*\)\s*$/, '')));
    for (const word of wordsOf(text)) figures.words.push({ word, kind });
  }
  return figures;
}
