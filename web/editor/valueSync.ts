// Keeps the parent's copy of the text and the editor's own apart. The parent hears of every change
// and passes the text back as its `value`, often late. A `value` that is one of the texts this
// editor reported since the parent last caught up is an echo of its own earlier state, and applying
// it would throw away what was typed since: such a value is never applied. Any other `value` is text
// from elsewhere and is applied.

export type IncomingValue = 'caught-up' | 'stale' | 'external';

export class ValueSync {
  private current: string;
  /** Texts reported upward since the parent last caught up, oldest first; cleared on catching up. */
  private reported: string[] = [];

  constructor(initial: string) {
    this.current = initial;
  }

  get text(): string {
    return this.current;
  }

  /** The editor's text changed and the parent is about to hear of it. */
  changed(text: string): void {
    this.current = text;
    this.reported.push(text);
  }

  /** Judges a `value` from the parent; an external one becomes the current text. */
  receive(value: string): IncomingValue {
    if (value === this.current) {
      this.reported = [];
      return 'caught-up';
    }
    if (this.reported.includes(value)) return 'stale';
    this.current = value;
    this.reported = [];
    return 'external';
  }
}
