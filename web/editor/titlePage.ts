// The title page at the top of a script: after any blank lines, a line that starts with a title key
// and a colon, and every line after it up to the next blank line. The print reads it so too.

import { startsWithTitleKey } from '../screenplay/titleKeys';

const isBlank = (line: string): boolean => line.trim() === '';

/** How many lines at the start form the title page, blank lines above it included (0 when the script has none). */
export function titlePageLineCount(lineAt: (index: number) => string, lineCount: number): number {
  let first = 0;
  while (first < lineCount && isBlank(lineAt(first))) first++;
  if (first === lineCount || !startsWithTitleKey(lineAt(first))) return 0;
  for (let index = first + 1; index < lineCount; index++) {
    if (isBlank(lineAt(index))) return index;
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
