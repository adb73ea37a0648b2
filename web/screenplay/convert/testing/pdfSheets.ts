// Printed screenplay pages made by hand for the PDF import's tests: runs at the usual
// columns, one per line, 12 points apart from the top of the body.

import type { PdfPage, TextRun } from '../pdfTypes';

export const COLUMN = { action: 108, dialogue: 180, parenthetical: 223.2, cue: 266.4 } as const;

/** Where a row's text starts: an x, or right-aligned at 540, or centred on the page. */
export type Place = number | 'right' | 'center';

/** One body line, or null for an empty line. */
export type Row = readonly [Place, string] | null;

const CHAR = 7.2;

export function textRun(x: number, y: number, text: string): TextRun {
  return { x, y, width: CHAR * text.length, text };
}

function xOf(place: Place, text: string): number {
  if (place === 'right') return 540 - CHAR * text.length;
  if (place === 'center') return (612 - CHAR * text.length) / 2;
  return place;
}

/** A US Letter page whose rows start at baseline 708; `extra` runs go where they say. */
export function sheet(number: number, rows: readonly Row[], extra: readonly TextRun[] = []): PdfPage {
  const runs: TextRun[] = [];
  rows.forEach((row, i) => {
    if (row) runs.push(textRun(xOf(row[0], row[1]), 708 - 12 * i, row[1]));
  });
  return { number, width: 612, height: 792, runs: [...runs, ...extra] };
}

export const action = (text: string): Row => [COLUMN.action, text];
export const cue = (text: string): Row => [COLUMN.cue, text];
export const line = (text: string): Row => [COLUMN.dialogue, text];
export const wryly = (text: string): Row => [COLUMN.parenthetical, text];
