// Keys and pastes in the editor held while a long edit is under way (a replace-all, a large paste)
// and done again, in order, once it is in: typed into a text still being changed in steps, each
// would land in the middle of it, or start it again.

import { Facet, Prec, type Extension } from '@codemirror/state';
import { EditorView, runScopeHandlers } from '@codemirror/view';
import { isTypingKey, type HeldKey } from '../shell/heldKeys';
import { typeCharacter } from './typedCharacter';

/**
 * What the writer did in the editor while a long edit was under way, to be done again once it is
 * in: a key, a paste's text, or a paste whose text is read only when its turn comes.
 */
type HeldInput = { key: HeldKey } | { paste: string } | { later: (view: EditorView) => void };

interface Hold {
  inputs: HeldInput[];
  /** Long edits holding at once: the input is done again when the last of them is in. */
  holders: number;
}

const holds = new WeakMap<EditorView, Hold>();

/** Holds keys and pastes in `view`'s editor until as many `releaseInput` calls as holds. */
export function holdInput(view: EditorView): void {
  const hold = holds.get(view);
  if (hold) hold.holders++;
  else holds.set(view, { inputs: [], holders: 1 });
}

/** Ends one hold; after the last, does again, in order, what was held, as if done now. */
export function releaseInput(view: EditorView): void {
  const hold = holds.get(view);
  if (!hold || --hold.holders > 0) return;
  holds.delete(view);
  typeAgain(view, hold.inputs);
}

/**
 * How a held paste is made again: by default into the selection at once; the editor's large-paste
 * handling makes a long one in steps, holding what follows it in turn.
 */
export const heldPaste = Facet.define<(view: EditorView, text: string) => void, ((view: EditorView, text: string) => void) | null>({
  combine: (handlers) => handlers[0] ?? null,
});

/**
 * How a paste held meanwhile is made when its turn comes, if not by its text read now: the
 * program's clipboard is read then, so the engine never reads it on the page's thread.
 */
export const heldPasteReader = Facet.define<(view: EditorView, event: ClipboardEvent) => ((view: EditorView) => void) | null, ((view: EditorView, event: ClipboardEvent) => ((view: EditorView) => void) | null) | null>({
  combine: (readers) => readers[0] ?? null,
});

/** Whether a key pressed while input is held waits: typing, moving, undo and redo. */
function waits(event: KeyboardEvent): boolean {
  if (event.ctrlKey || event.metaKey) return !event.altKey && !event.isComposing && (event.key === 'z' || event.key === 'Z' || event.key === 'y');
  return isTypingKey(event);
}

function typeAgain(view: EditorView, held: readonly HeldInput[]): void {
  if (held.length === 0) return;
  if (view.state.readOnly) {
    // Not typed, but not unseen either: the first key goes where a refused key shows why.
    const first = held.find((input) => 'key' in input);
    if (first && 'key' in first) view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { ...first.key, bubbles: true, cancelable: true }));
    return;
  }
  for (const [index, input] of held.entries()) {
    if ('later' in input) input.later(view);
    else if ('paste' in input) {
      const paste = view.state.facet(heldPaste);
      if (paste) paste(view, input.paste);
      else view.dispatch(view.state.update(view.state.replaceSelection(input.paste), { userEvent: 'input.paste', scrollIntoView: true }));
    } else {
      const event = new KeyboardEvent('keydown', { ...input.key, bubbles: true, cancelable: true });
      if (!runScopeHandlers(view, event, 'editor') && [...input.key.key].length === 1) typeCharacter(view, input.key.key);
    }
    // What it started holds input in turn (a large paste): the rest waits for it too.
    const hold = holds.get(view);
    if (hold) {
      hold.inputs.unshift(...held.slice(index + 1));
      return;
    }
  }
}

/** Catches the keys and pastes to hold before anything else in the editor sees them. */
export const holdInputExtension: Extension = Prec.highest(
  EditorView.domEventHandlers({
    keydown(event, view) {
      const hold = holds.get(view);
      if (!hold || !waits(event)) return false;
      event.preventDefault();
      const { key, code, shiftKey, ctrlKey, altKey, metaKey } = event;
      hold.inputs.push({ key: { key, code, shiftKey, ctrlKey, altKey, metaKey } });
      return true;
    },
    // Undo and Redo from the Edit menu (whose keys Ctrl+Z and Ctrl+Shift+Z are) come as input events.
    beforeinput(event, view) {
      const { inputType } = event;
      const hold = holds.get(view);
      if (!hold || (inputType !== 'historyUndo' && inputType !== 'historyRedo')) return false;
      event.preventDefault();
      // Sent again in its turn, to whatever then takes the editor's Undo and Redo.
      hold.inputs.push({ later: (later) => later.contentDOM.dispatchEvent(new InputEvent('beforeinput', { inputType, bubbles: true, cancelable: true })) });
      return true;
    },
    paste(event, view) {
      const hold = holds.get(view);
      if (!hold) return false;
      event.preventDefault();
      const later = view.state.facet(heldPasteReader)?.(view, event) ?? null;
      hold.inputs.push(later ? { later } : { paste: event.clipboardData?.getData('text/plain') ?? '' });
      return true;
    },
  }),
);
