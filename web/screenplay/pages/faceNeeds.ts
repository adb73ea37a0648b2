// What the face plan needs of a script's pages, gathered a page at a time so the pages need not be
// kept: the plan is made before the first page is drawn, and the largest script's pages are over a
// hundred MB.

import type { ItemStyle, LayoutPage, PageItem } from './pageTypes';
import { PLAIN, printedLetters } from './textLayout';

/**
 * The lines `planFaces` must see to plan as it would for every page: the first line in each style,
 * and each line holding a letter its style has not shown before, in their order. The plan reads
 * only which styles come first and which letters each style meets first, so from these lines it is
 * the same plan.
 */
export class FaceNeeds {
  private readonly letters = new Map<ItemStyle, Set<number>>();
  private readonly lines: PageItem[] = [];

  /** Takes one page's lines (the page itself is not kept). */
  readonly add = (page: LayoutPage): void => {
    for (const { text, style } of page.items) {
      let seen = this.letters.get(style);
      let wanted = seen === undefined;
      if (seen === undefined) {
        seen = new Set();
        this.letters.set(style, seen);
      }
      if (!PLAIN.test(text)) {
        // Read as the plan reads them.
        for (const char of printedLetters(text.normalize('NFC'))) {
          const point = char.codePointAt(0)!;
          if (seen.has(point)) continue;
          seen.add(point);
          wanted = true;
        }
      }
      if (wanted) this.lines.push({ text, style, x: 0, y: 0, kind: 'body' });
    }
  };

  /** The lines kept, as one page for `planFaces`. */
  pages(): LayoutPage[] {
    return [{ kind: 'body', items: this.lines }];
  }
}
