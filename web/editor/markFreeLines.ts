// Lines an edit put in that hold no boneyard mark. After a large paste or drop the lines in view
// are classified on their own, and whether a boneyard is open above them was found by reading
// every line the edit put in (a few hundred milliseconds for megabytes). An edit that checked its
// text for marks beforehand, in steps, says so; the lines it put in whole are then stepped over.

import { Annotation, type Text, type Transaction } from '@codemirror/state';

/** On an edit: none of the text it puts in holds "/*" or "*\/". */
export const insertsNoBoneyardMark = Annotation.define<true>();

/** Whether `text` holds no boneyard mark; it can be told before the edit, at about a millisecond a megabyte. */
export function holdsNoBoneyardMark(text: string): boolean {
  return !text.includes('/*') && !text.includes('*/');
}

/** A stretch of lines (0-based, inclusive) of one text with no boneyard mark. */
export interface MarkFreeLines {
  first: number;
  last: number;
}

const stretches = new WeakMap<Text, readonly MarkFreeLines[]>();

/**
 * Notes the lines `tr` put in whole, if it says they hold no mark. Lines shared with the text
 * around an insert are left out: with it, a mark could form across the join.
 */
export function noteMarkFreeLines(tr: Transaction): void {
  if (!tr.docChanged || tr.annotation(insertsNoBoneyardMark) !== true) return;
  const doc = tr.newDoc;
  const found: MarkFreeLines[] = [];
  tr.changes.iterChangedRanges((_fromA, _toA, fromB, toB) => {
    if (toB === fromB) return;
    const start = doc.lineAt(fromB);
    const end = doc.lineAt(toB);
    const first = start.from === fromB ? start.number - 1 : start.number;
    const last = end.to === toB && end.from >= fromB ? end.number - 1 : end.number - 2;
    if (last >= first) found.push({ first, last });
  });
  if (found.length > 0) stretches.set(doc, found);
}

/** The stretches of `doc` noted as holding no mark, in order. */
export function markFreeLines(doc: Text): readonly MarkFreeLines[] {
  return stretches.get(doc) ?? [];
}
