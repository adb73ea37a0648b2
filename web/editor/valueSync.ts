// Keeps the parent's copy of the text and the editor's own apart. The parent hears of every change
// and passes the text back as its `value`, often late. Until the parent has caught up with the
// editor's newest text, a `value` that differs can only be one of the editor's own earlier texts,
// and applying it would throw away what was typed since: such a value is never applied. Text from
// elsewhere arrives through `replaceDocument`, or as a `value` once the parent has caught up.

export type IncomingValue = 'caught-up' | 'stale' | 'external';

export class ValueSync {
  private current: string;
  private awaitingParent = false;

  constructor(initial: string) {
    this.current = initial;
  }

  get text(): string {
    return this.current;
  }

  /** The editor's text changed and the parent is about to hear of it. */
  changed(text: string): void {
    this.current = text;
    this.awaitingParent = true;
  }

  /** Judges a `value` from the parent; an external one becomes the current text. */
  receive(value: string): IncomingValue {
    if (value === this.current) {
      this.awaitingParent = false;
      return 'caught-up';
    }
    if (this.awaitingParent) return 'stale';
    this.current = value;
    return 'external';
  }
}
