// The line on which a character cue is awaited after Tab on a blank line, and its "CHARACTER"
// placeholder.

import { StateEffect, StateField, type Transaction } from '@codemirror/state';
import { Decoration, EditorView, WidgetType, type DecorationSet } from '@codemirror/view';
import { cursorLineIndex } from './cursorLine';

/** Sets (a 1-based line number) or clears (null) the cue-waiting line. */
export const setCueWaiting = StateEffect.define<number | null>();

function followLine(lineNumber: number, tr: Transaction): number | null {
  const { startState, state, changes } = tr;
  if (lineNumber > startState.doc.lines) return null;
  const start = changes.mapPos(startState.doc.line(lineNumber).from, -1);
  const line = state.doc.lineAt(start);
  return line.from === start ? line.number : null;
}


export const cueWaitingField = StateField.define<number | null>({
  create: () => null,
  update(waiting, tr) {
    let next = waiting;
    for (const effect of tr.effects) if (effect.is(setCueWaiting)) next = effect.value;
    if (next !== null && next === waiting && tr.docChanged) next = followLine(next, tr);
    if (next !== null && cursorLineIndex(tr.state) + 1 !== next) next = null;
    return next;
  },
});

class CuePlaceholder extends WidgetType {
  eq(): boolean {
    return true;
  }
  toDOM(): HTMLElement {
    const element = document.createElement('span');
    element.className = 'cm-cue-placeholder';
    element.setAttribute('aria-hidden', 'true');
    element.textContent = 'CHARACTER';
    return element;
  }
  ignoreEvent(): boolean {
    return false;
  }
}

const cuePlaceholder = Decoration.widget({ widget: new CuePlaceholder(), side: 1 });

export const cuePlaceholderDecorations = EditorView.decorations.compute([cueWaitingField, 'doc'], (state): DecorationSet => {
  const waiting = state.field(cueWaitingField);
  if (waiting === null) return Decoration.none;
  const line = state.doc.line(waiting);
  return line.length === 0 ? Decoration.set([cuePlaceholder.range(line.from)]) : Decoration.none;
});
