// Keeps the parent's `value` and the editor's own text apart. The parent hears of every change and
// may pass a text back as its `value`, often late. A `value` that is one of the last texts this
// editor reported since the parent last caught up is an echo of its own earlier state, and applying
// it would throw away what was typed since: such a value is never applied. Any other `value` is text
// from elsewhere and is applied. The texts kept are the editor's own immutable texts, which share
// what an edit left alone, so keeping them costs about the size of the edits.

import type { Text } from '@codemirror/state';
import { givenString } from '../screenplay/textSource';

export type IncomingValue = 'caught-up' | 'stale' | 'external';

/** How many reported texts an echo is recognised among; older ones count as text from elsewhere. */
export const RECENT_TEXTS_LIMIT = 16;

type Held = string | Text;

/** Whether `held` reads as `value`, compared chunk by chunk without joining the editor's text. */
function reads(held: Held, value: string): boolean {
  if (typeof held === 'string') return held === value;
  // The very string the text was made from, as the parent hands it back at creation.
  if (givenString(held) === value) return true;
  if (held.length !== value.length) return false;
  let at = 0;
  for (const chunk of held.iter()) {
    if (!value.startsWith(chunk, at)) return false;
    at += chunk.length;
  }
  return true;
}

export class ValueSync {
  private current: Held;
  /** Texts reported upward since the parent last caught up, oldest first; cleared on catching up. */
  private recent: Held[] = [];

  constructor(initial: Held) {
    this.current = initial;
  }

  /** The editor's text changed and the parent is about to hear of it. */
  changed(text: Held): void {
    this.current = text;
    this.recent.push(text);
    if (this.recent.length > RECENT_TEXTS_LIMIT) this.recent.shift();
  }

  /** The editor took text from elsewhere: it is the current text, and no echo of it is awaited. */
  adopted(text: Held): void {
    this.current = text;
  }

  /** A whole new text: the only one an echo may still be of. */
  reset(text: Held): void {
    this.current = text;
    this.recent = [text];
  }

  /** Judges a `value` from the parent; an external one is to be applied. */
  receive(value: string): IncomingValue {
    if (reads(this.current, value)) {
      this.recent = [];
      return 'caught-up';
    }
    if (this.recent.some((text) => reads(text, value))) return 'stale';
    this.current = value;
    this.recent = [];
    return 'external';
  }
}
