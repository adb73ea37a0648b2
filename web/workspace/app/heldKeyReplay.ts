// Types the keys held while the editor loaded into the editor, in order, as if pressed there: a
// key its key bindings take (Enter, Backspace, Tab, the arrows...) runs them, and a character goes
// through the editor's own typing handlers, so the script's typing helpers see it as typed.
import { EditorView, runScopeHandlers } from '@codemirror/view';
import type { HeldKey } from '../../shell/heldKeys';
import { typeCharacter } from '../../editor/typedCharacter';

/** Types `keys` into `view`, one after another. */
export function replayHeldKeys(view: EditorView, keys: readonly HeldKey[]): void {
  for (const key of keys) {
    const event = new KeyboardEvent('keydown', { ...key, bubbles: true, cancelable: true });
    if (runScopeHandlers(view, event, 'editor')) continue;
    if ([...key.key].length === 1) typeCharacter(view, key.key);
  }
}
