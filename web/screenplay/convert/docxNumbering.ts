// The numbers and bullets Word draws before the paragraphs of its lists. They are not in the
// paragraphs' text but print with it, so they are written into it, counted as Word counts them.

import { decodeXmlEntities } from './xmlEntities';
import { SCENE_HEADING_START } from './pdfPatterns';
import type { DocxParagraph } from './docxTypes';

/** How one level of a list is drawn: its first number, the number's form and the text around it. */
interface ListLevel {
  start: number;
  format: string;
  text: string;
}

interface ListInstance {
  /** The list definition whose counters it shares with the other lists made from it. */
  definition: string;
  levels: Map<number, ListLevel>;
  /** Levels whose counting starts again at this list's first paragraph. */
  restarts: Map<number, number>;
}

export interface DocxNumbering {
  lists: Map<string, ListInstance>;
}

export const NO_NUMBERING: DocxNumbering = { lists: new Map() };

const attribute = (xml: string, name: string): string | undefined => {
  const match = new RegExp(`\\b${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)')`).exec(xml);
  return match ? decodeXmlEntities(match[1] ?? match[2] ?? '') : undefined;
};

const valueOf = (xml: string, element: string): string | undefined => {
  const match = new RegExp(`<${element}\\b([^>]*)/?>`).exec(xml);
  return match ? attribute(match[1], 'w:val') : undefined;
};

function readLevels(xml: string): Map<number, ListLevel> {
  const levels = new Map<number, ListLevel>();
  for (const [, open, body] of xml.matchAll(/<w:lvl\b([^>]*)>([\s\S]*?)<\/w:lvl>/g)) {
    const level = Number(attribute(open, 'w:ilvl'));
    if (!Number.isInteger(level)) continue;
    const start = Number(valueOf(body, 'w:start') ?? 1);
    levels.set(level, { start: Number.isFinite(start) ? start : 1, format: valueOf(body, 'w:numFmt') ?? 'decimal', text: valueOf(body, 'w:lvlText') ?? '' });
  }
  return levels;
}

/** The document's list definitions (`word/numbering.xml`); none gives no lists. */
export function parseNumbering(xml: string | null): DocxNumbering {
  if (xml === null) return NO_NUMBERING;
  const definitions = new Map<string, Map<number, ListLevel>>();
  for (const [, open, body] of xml.matchAll(/<w:abstractNum\b([^>]*)>([\s\S]*?)<\/w:abstractNum>/g)) {
    const id = attribute(open, 'w:abstractNumId');
    if (id !== undefined) definitions.set(id, readLevels(body));
  }
  const lists = new Map<string, ListInstance>();
  for (const [, open, body] of xml.matchAll(/<w:num\b([^>]*)>([\s\S]*?)<\/w:num>/g)) {
    const id = attribute(open, 'w:numId');
    const definition = valueOf(body, 'w:abstractNumId');
    const levels = definition === undefined ? undefined : definitions.get(definition);
    if (id === undefined || definition === undefined || levels === undefined) continue;
    const own = new Map(levels);
    const restarts = new Map<number, number>();
    for (const [, overrideOpen, overrideBody] of body.matchAll(/<w:lvlOverride\b([^>]*)>([\s\S]*?)<\/w:lvlOverride>/g)) {
      const level = Number(attribute(overrideOpen, 'w:ilvl'));
      if (!Number.isInteger(level)) continue;
      const start = Number(valueOf(overrideBody, 'w:startOverride'));
      if (Number.isFinite(start)) restarts.set(level, start);
      for (const [at, drawn] of readLevels(overrideBody)) own.set(at, drawn);
    }
    lists.set(id, { definition, levels: own, restarts });
  }
  return { lists };
}

function letters(n: number): string {
  // Word's letters go a..z, then aa..zz, and so on.
  const letter = String.fromCharCode(97 + ((n - 1) % 26));
  return letter.repeat(Math.floor((n - 1) / 26) + 1);
}

function roman(n: number): string {
  const numerals: Array<[number, string]> = [
    [1000, 'm'], [900, 'cm'], [500, 'd'], [400, 'cd'], [100, 'c'], [90, 'xc'],
    [50, 'l'], [40, 'xl'], [10, 'x'], [9, 'ix'], [5, 'v'], [4, 'iv'], [1, 'i'],
  ];
  let out = '';
  let rest = n;
  for (const [value, numeral] of numerals) {
    while (rest >= value) {
      out += numeral;
      rest -= value;
    }
  }
  return out;
}

/** Letters and numerals past this are written in digits: a file may claim any start. */
const MOST_SPELLED = 3999;

function formatNumber(n: number, format: string): string {
  if (!Number.isSafeInteger(n) || n < 1 || n > MOST_SPELLED) return String(n);
  switch (format) {
    case 'lowerLetter':
      return letters(n);
    case 'upperLetter':
      return letters(n).toUpperCase();
    case 'lowerRoman':
      return roman(n);
    case 'upperRoman':
      return roman(n).toUpperCase();
    case 'decimalZero':
      return n < 10 ? `0${n}` : String(n);
    default:
      return String(n);
  }
}

/** A bullet drawn from a symbol face's private letters prints as a plain bullet. */
function bulletText(text: string): string {
  return /[\uE000-\uF8FF]/u.test(text) || text.trim() === '' ? '\u2022' : text;
}

/** A scene number Fountain keeps beside a heading: the label without its closing stop or bracket. */
const SCENE_NUMBER = /^([0-9A-Za-z][0-9A-Za-z.-]*?)[.)]?$/;

/**
 * The paragraphs with the numbers and bullets of their lists written before their text, counted
 * as Word counts them: lists made from one definition share their counters unless one starts
 * again, and a level counted starts the levels under it again. A numbered scene heading keeps its number as its scene number,
 * after it, where it still reads as a heading.
 */
export function numberParagraphs(paragraphs: readonly DocxParagraph[], numbering: DocxNumbering): DocxParagraph[] {
  if (numbering.lists.size === 0) return [...paragraphs];
  const counters = new Map<string, number[]>();
  const started = new Set<string>();
  return paragraphs.map((paragraph) => {
    const list = paragraph.list ? numbering.lists.get(paragraph.list.id) : undefined;
    const level = paragraph.list?.level ?? 0;
    const drawn = list?.levels.get(level);
    // Word's lists have nine levels; a level past them draws nothing.
    if (!paragraph.list || !list || !drawn || !Number.isInteger(level) || level < 0 || level > 8) return paragraph;
    // A list that starts its count again counts on its own; the others made from one definition go on together.
    const key = list.restarts.size > 0 ? `list ${paragraph.list.id}` : `definition ${list.definition}`;
    const counts = counters.get(key) ?? [];
    counters.set(key, counts);
    if (!started.has(paragraph.list.id)) {
      started.add(paragraph.list.id);
      for (const [at, start] of list.restarts) counts[at] = start - 1;
    }
    counts[level] = (counts[level] ?? (drawn.start - 1)) + 1;
    counts.length = level + 1;
    const label =
      drawn.format === 'bullet'
        ? bulletText(drawn.text)
        : drawn.format === 'none'
          ? drawn.text.replace(/%\d/g, '')
          : drawn.text.replace(/%(\d)/g, (_, at: string) => {
              const n = Number(at) - 1;
              const format = list.levels.get(n)?.format ?? 'decimal';
              return formatNumber(counts[n] ?? list.levels.get(n)?.start ?? 1, format);
            });
    if (label.trim() === '') return paragraph;
    if (SCENE_HEADING_START.test(paragraph.text)) {
      const number = SCENE_NUMBER.exec(label.trim())?.[1];
      return number && drawn.format !== 'bullet' ? { ...paragraph, text: `${paragraph.text} #${number}#` } : paragraph;
    }
    const lead = `${label.trim()} `;
    const emphasis = paragraph.emphasis?.map((span) => ({ ...span, from: span.from + lead.length, to: span.to + lead.length }));
    return { ...paragraph, text: `${lead}${paragraph.text}`, ...(emphasis ? { emphasis } : {}) };
  });
}
