// Places lines of text on body pages one after another, opening pages as they fill. Each page is
// handed on once it is full (or the last), so a caller that only reads the pages need not keep them.

import { PAGE_LAYOUT, lineBaseline, rightAlignedX } from './layoutConstants';
import type { LayoutPage, PageItem } from './pageTypes';

/** An item whose baseline the builder sets when it places it (its `y` is overwritten). */
export type LineItem = PageItem;

/** Takes each finished page. */
export type PageSink = (page: LayoutPage) => void;

export class PageBuilder {
  private current: LayoutPage | null = null;
  private lineIndex = 0;
  private bodyCount = 0;

  constructor(
    private readonly linesPerPage: number,
    private readonly sink: PageSink,
  ) {}

  get pageNumber(): number {
    return this.bodyCount;
  }

  remaining(): number {
    return this.current ? this.linesPerPage - this.lineIndex : this.linesPerPage;
  }

  atTopOfPage(): boolean {
    return this.current === null || this.lineIndex === 0;
  }

  newPage(): void {
    this.finish();
    this.bodyCount += 1;
    const page: LayoutPage = { kind: 'body', number: this.bodyCount, items: [] };
    if (this.bodyCount >= 2) {
      const text = `${this.bodyCount}.`;
      page.items.push({
        text,
        x: rightAlignedX(text.length),
        y: PAGE_LAYOUT.pageNumberY,
        style: 'regular',
        kind: 'page_number',
      });
    }
    this.current = page;
    this.lineIndex = 0;
  }

  /** Leaves `count` lines empty, stopping at the page's foot; never opens a further page. */
  skip(count: number): void {
    if (!this.current) this.newPage();
    this.lineIndex = Math.min(this.lineIndex + count, this.linesPerPage);
  }

  /** Places one line; an empty text takes its line without adding an item. */
  emit(item: LineItem): void {
    if (!this.current || this.lineIndex >= this.linesPerPage) this.newPage();
    if (item.text !== '') {
      item.y = lineBaseline(this.lineIndex);
      this.current!.items.push(item);
    }
    this.lineIndex += 1;
  }

  /** Places a further item on the baseline of the last emitted line. */
  annotateLastLine(item: LineItem): void {
    if (!this.current || item.text === '') return;
    item.y = lineBaseline(Math.max(this.lineIndex - 1, 0));
    this.current.items.push(item);
  }

  /** Hands on the page under way; the next line opens a new one. */
  finish(): void {
    if (this.current) this.sink(this.current);
    this.current = null;
    this.lineIndex = 0;
  }
}
