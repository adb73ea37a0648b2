// Why an action on the editor did nothing, said where it was asked for (a note drawn as the
// read-only notice is), until the writer moves on.

import { StateEffect, StateField } from '@codemirror/state';
import { EditorView, showTooltip } from '@codemirror/view';

interface Notice {
  at: number;
  message: string;
}

const noticeShown = StateEffect.define<Notice>();

/** The note shown, if any: gone with the next edit or move of the cursor. */
export const cursorNoticeField = StateField.define<Notice | null>({
  create: () => null,
  update(shown, tr) {
    for (const effect of tr.effects) if (effect.is(noticeShown)) return effect.value;
    return shown && (tr.docChanged || tr.selection) ? null : shown;
  },
  provide: (field) =>
    showTooltip.from(field, (shown) =>
      shown && {
        pos: shown.at,
        above: true,
        create: () => {
          const dom = document.createElement('div');
          dom.className = 'writer-readonly-notice';
          dom.setAttribute('role', 'alert');
          const reason = dom.appendChild(document.createElement('span'));
          reason.className = 'writer-readonly-notice__reason';
          reason.textContent = shown.message;
          return { dom };
        },
      },
    ),
});

/** Says `message` at `at` (the cursor unless given). */
export function showCursorNotice(view: EditorView, message: string, at = view.state.selection.main.head): void {
  view.dispatch({ effects: noticeShown.of({ at: Math.min(at, view.state.doc.length), message }) });
}
