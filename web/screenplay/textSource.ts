// The open text as the screens read it while it is typed: one snapshot per change, handed out by a
// small store, so a keystroke wakes only what shows figures of the text and never the whole page.

import type { LineKind } from './lineTypes';

/** Figures of the text the editor keeps up to date by each edit, so nobody recounts the whole text. */
export interface LiveFigures {
  chars: number;
  words: number;
  lines: number;
  /** The cursor's line, 0-based, and its text without the line break. */
  line: number;
  lineText: string;
  /** The cursor line's kind as classifying every line in turn (no cursor rule) gives it. */
  kind: LineKind;
  /** Characters inserted plus removed by the edit that led here; 0 for a cursor move. */
  editSize: number;
}

export interface TextSnapshot {
  text: string;
  cursor: number;
  /** Counts the changes of the text (not of the cursor). */
  version: number;
  /** Present when the editor reported the change with its figures. */
  figures: LiveFigures | null;
}

export interface TextSource {
  subscribe(listener: () => void): () => void;
  /** The same object until the text or the cursor changes. */
  snapshot(): TextSnapshot;
}

/** A text source fed by hand: a new snapshot on each real change, listeners told when asked. */
export class TextStore implements TextSource {
  private current: TextSnapshot;
  private readonly listeners = new Set<() => void>();
  private told: TextSnapshot;

  constructor(text: string, cursor = 0) {
    this.current = { text, cursor, version: 0, figures: null };
    this.told = this.current;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): TextSnapshot => this.current;

  /** Takes the text and cursor without telling anyone yet; answers whether anything changed. */
  set(text: string, cursor: number, figures: LiveFigures | null = null): boolean {
    const before = this.current;
    if (before.text === text && before.cursor === cursor && figures === null) return false;
    const version = before.text === text ? before.version : before.version + 1;
    this.current = { text, cursor, version, figures };
    return true;
  }

  /** Tells the listeners, once per snapshot. */
  notify(): void {
    if (this.told === this.current) return;
    this.told = this.current;
    for (const listener of [...this.listeners]) listener();
  }
}
