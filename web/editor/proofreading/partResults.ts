// Findings per masked part: what the checker said about a part's text, kept so that a part seen
// again (scrolled back to, restored by undo, moved by an edit above it) is not checked again.

import type { CheckResult } from './checker';
import type { MaskedPart } from './scriptParts';

/** One call to the checker: adjacent parts, their masked texts joined by the line breaks between them. */
export interface CheckBatch {
  parts: MaskedPart[];
  text: string;
}

/** The parts not known yet, grouped into runs of adjacent parts of at most `limit` characters (a longer part goes alone). */
export function batchesToCheck(parts: readonly MaskedPart[], isKnown: (part: MaskedPart) => boolean, limit: number): CheckBatch[] {
  const batches: CheckBatch[] = [];
  let current: CheckBatch | null = null;
  for (const part of parts) {
    if (isKnown(part)) {
      current = null;
      continue;
    }
    const last: MaskedPart | undefined = current?.parts[current.parts.length - 1];
    if (current && last && last.to + 1 === part.from && current.text.length + 1 + part.masked.length <= limit) {
      current.parts.push(part);
      current.text += `\n${part.masked}`;
    } else {
      current = { parts: [part], text: part.masked };
      batches.push(current);
    }
  }
  return batches;
}

/** Hands each finding of a batch to the part it starts in, in that part's own offsets. */
export function splitBatchResults(batch: CheckBatch, results: readonly CheckResult[]): CheckResult[][] {
  const base = batch.parts[0].from;
  const perPart: CheckResult[][] = batch.parts.map(() => []);
  for (const result of results) {
    const at = base + result.start;
    const index = batch.parts.findIndex((part) => at >= part.from && at <= part.to);
    if (index < 0) continue;
    const part = batch.parts[index];
    perPart[index].push({ ...result, start: at - part.from, end: base + result.end - part.from });
  }
  return perPart;
}

const isSpace = (code: number) => code === 32 || code === 9 || code === 10 || code === 13;

/**
 * A part's text without the blank lines after it: a part takes in the blank lines up to the next,
 * and an edit that only adds or removes some (a replace-all of line breaks) leaves its words as
 * they were.
 */
export function withoutBlankLinesAfter(masked: string): string {
  let end = masked.length;
  let lineEnd = -1;
  while (end > 0 && isSpace(masked.charCodeAt(end - 1))) {
    end -= 1;
    if (masked.charCodeAt(end) === 10) lineEnd = end;
  }
  return lineEnd < 0 ? masked : masked.slice(0, lineEnd);
}

/**
 * Findings by masked text, the oldest dropped past `limit` characters of text. A part's blank lines
 * after its text do not count, unless a finding reaches into them.
 */
export class PartResultCache {
  private readonly entries = new Map<string, readonly CheckResult[]>();
  private chars = 0;

  constructor(private readonly limit: number) {}

  get(masked: string): readonly CheckResult[] | undefined {
    const key = withoutBlankLinesAfter(masked);
    const found = this.entries.get(key) ?? (key === masked ? undefined : this.entries.get(masked));
    if (found) {
      const at = this.entries.has(key) ? key : masked;
      this.entries.delete(at);
      this.entries.set(at, found);
    }
    return found;
  }

  set(text: string, results: readonly CheckResult[]) {
    const key = withoutBlankLinesAfter(text);
    const masked = results.some((result) => result.end > key.length) ? text : key;
    if (this.entries.has(masked)) this.entries.delete(masked);
    else this.chars += masked.length;
    this.entries.set(masked, results);
    for (const [oldest] of this.entries) {
      if (this.chars <= this.limit) break;
      this.entries.delete(oldest);
      this.chars -= oldest.length;
    }
  }

  clear() {
    this.entries.clear();
    this.chars = 0;
  }
}
