// jsdom lays nothing out and has no scrolling: these record what would have been scrolled.

export interface ScrollRecord {
  /** Elements brought into view, in order. */
  intoView: Element[];
  /** Scroll requests on elements: the element and its options. */
  scrolls: Array<{ element: Element; options: unknown }>;
}

/** Replaces the element scrolling calls with recorders; call in a beforeEach. */
export function recordScrolling(): ScrollRecord {
  const record: ScrollRecord = { intoView: [], scrolls: [] };
  Element.prototype.scrollIntoView = function scrollIntoView(this: Element) {
    record.intoView.push(this);
  };
  Element.prototype.scrollTo = function scrollTo(this: Element, options?: ScrollToOptions | number) {
    record.scrolls.push({ element: this, options });
  } as Element['scrollTo'];
  return record;
}
