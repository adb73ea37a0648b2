// While the editor is read-only, a key that would change the text shows why at the cursor, with
// the way out, instead of vanishing: a writer typing while looking away would lose it unseen.

import { Prec, StateEffect, StateField, type Extension } from '@codemirror/state';
import { EditorView, showTooltip, type Tooltip } from '@codemirror/view';

/** What the notice says and offers; an action without `run` shows as a disabled button. */
export interface ReadOnlyNotice {
  reason: string;
  action: { label: string; run?: () => void } | null;
}

/** Whether two notices read and act alike (the action's function aside). */
export function sameNotice(a: ReadOnlyNotice | null, b: ReadOnlyNotice | null): boolean {
  if (a === null || b === null) return a === b;
  if (a.reason !== b.reason) return false;
  if (a.action === null || b.action === null) return a.action === b.action;
  return a.action.label === b.action.label && Boolean(a.action.run) === Boolean(b.action.run);
}

const TEXT_KEYS = new Set(['Enter', 'Backspace', 'Delete']);
/** With Ctrl (or Cmd): cut, paste, undo and redo. */
const TEXT_CHORDS = new Set(['x', 'v', 'z', 'y']);

/** Whether `event` would change the text if the editor took it. */
export function wouldEdit(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'isComposing'>): boolean {
  if (event.isComposing) return true;
  if (event.ctrlKey || event.metaKey) return !event.altKey && TEXT_CHORDS.has(event.key.toLowerCase());
  if (event.altKey) return false;
  return TEXT_KEYS.has(event.key) || [...event.key].length === 1;
}

const shown = StateEffect.define<number>();
const hidden = StateEffect.define<null>();

/** Where the notice stands (the cursor when a key was refused), or null while hidden. */
const noticeAt = StateField.define<number | null>({
  create: () => null,
  update(at, tr) {
    for (const effect of tr.effects) {
      if (effect.is(shown)) return effect.value;
      if (effect.is(hidden)) return null;
    }
    if (at === null) return null;
    // A cursor moved by the writer or a jump means they have moved on.
    if (tr.selection) return null;
    return tr.changes.mapPos(at);
  },
});

function noticeDom(notice: ReadOnlyNotice, view: EditorView): HTMLElement {
  const dom = document.createElement('div');
  dom.className = 'writer-readonly-notice';
  dom.setAttribute('role', 'alert');
  const text = document.createElement('p');
  text.className = 'writer-readonly-notice__reason';
  text.textContent = notice.reason;
  dom.append(text);
  const { action } = notice;
  if (action) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'writer-readonly-notice__action';
    button.textContent = action.label;
    if (action.run) {
      const run = action.run;
      button.addEventListener('click', () => {
        // Back to the text, so the writer types on once the editor can take it.
        view.dispatch({ effects: hidden.of(null) });
        view.focus();
        run();
      });
    } else {
      button.disabled = true;
    }
    dom.append(button);
  }
  return dom;
}

/** The notice's part of a read-only editor: shown on a refused key, gone on Escape or a cursor move. */
export function readOnlyNoticeExtension(notice: ReadOnlyNotice): Extension {
  const tooltip = StateField.define<Tooltip | null>({
    create: () => null,
    update(current, tr) {
      const at = tr.state.field(noticeAt);
      if (at === null) return null;
      if (current && current.pos === at) return current;
      return {
        pos: at,
        above: false,
        create: (view) => ({ dom: noticeDom(notice, view) }),
      };
    },
    provide: (field) => showTooltip.from(field),
  });

  const refuse = (view: EditorView) => {
    view.dispatch({ effects: shown.of(view.state.selection.main.head) });
    return true;
  };

  return [
    noticeAt,
    tooltip,
    // Ahead of the key bindings, some of which take a key even while nothing can change.
    Prec.highest(EditorView.domEventHandlers({
      keydown(event, view) {
        if (event.key === 'Escape' && view.state.field(noticeAt) !== null) {
          view.dispatch({ effects: hidden.of(null) });
          return true;
        }
        if (!wouldEdit(event)) return false;
        refuse(view);
        // A cut still copies: the editor's own handler does that and leaves the text alone.
        if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'x') return false;
        event.preventDefault();
        return true;
      },
      paste: (event, view) => (event.preventDefault(), refuse(view)),
      drop: (event, view) => (event.preventDefault(), refuse(view)),
    })),
  ];
}
