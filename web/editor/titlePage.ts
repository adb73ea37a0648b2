// The title page at the top of a script: a first line that starts with a title key and a colon,
// and every line after it up to the first blank line.

import { startsWithTitleKey } from '../screenplay/titleKeys';

/** How many lines at the start form the title page (0 when the script has none). */
export function titlePageLineCount(lineAt: (index: number) => string, lineCount: number): number {
  if (lineCount === 0 || !startsWithTitleKey(lineAt(0))) return 0;
  for (let index = 0; index < lineCount; index++) {
    if (lineAt(index).trim() === '') return index;
  }
  return lineCount;
}

/** Whether line `index` (0-based) lies in the title page; reads no further than that line. */
export function isLineInTitlePage(lineAt: (index: number) => string, lineCount: number, index: number): boolean {
  return index < lineCount && titlePageLineCount(lineAt, Math.min(lineCount, index + 1)) > index;
}

export function isInTitlePage(lines: readonly string[], index: number): boolean {
  return isLineInTitlePage((i) => lines[i], lines.length, index);
}
