// The writing screen as the page starts it: the root component with the launch's answers asked ahead,
// taking over from the first screen once its editor holds the script.
import { EditorView } from '@codemirror/view';
import type { OpenedFile } from '../../document/records';
import type { FileCommands } from '../../document/fileCommands';
import { nativeClipboard, nativePastes } from '../../document/nativeClipboard';
import { sendLargeCopiesTo } from '../../editor/largeCopy';
import { readPastesFrom } from '../../editor/largePasteRead';
import { MENU_EDIT_EVENT, takeMenuEditCommand } from '../../editor/menuEditing';
import { isDesktopShell, listen } from '../../shell/bridge';
import { handingOver } from '../../shell/handOver';
import { renderRoot } from '../../shell/renderRoot';
import { DesktopApp } from './DesktopApp';
import type { HeldStart } from './firstScreenStart';
import { replayHeldKeys } from './heldKeyReplay';
import { replayHeldPress } from './heldPressReplay';
import type { HeldPress } from '../../shell/heldPresses';

/**
 * How long the first screen waits at most for the editor to hold the script. Past it (a launch
 * that ended otherwise, or a machine too busy to load the script in time) the writing screen shows
 * as it is.
 */
export const HAND_OVER_LIMIT_MS = 15_000;

/**
 * How long keys held on the first screen wait at most, past `HAND_OVER_LIMIT_MS`, for an editor
 * that has no text yet to take the script: on a busy machine it comes late, and the writer's keys
 * must not be lost on the way. An editor that shows other text, a dialog, or a failure shown
 * before the script lets them go.
 */
export const KEYS_HELD_LIMIT_MS = 120_000;

/**
 * Frames the first screen waits at most, once the editor holds the script, for the editor to lie
 * where the first screen's lines do (the stored view settings and the scene list's room come in
 * just after the first render); past them it steps aside all the same.
 */
export const SETTLING_FRAMES = 30;

/** A dialog: keys held for the script are not what the writer aims at it. */
const DIALOG = '[role=dialog], [role=alertdialog]';
/** A failure shown in the notices: with no script in the editor, none is coming. */
const FAILURE = '.writer-notice--error';

function editorView(element: HTMLElement): EditorView | null {
  const editor = element.querySelector<HTMLElement>('.writer-pane__editor-layer .cm-editor');
  return editor ? EditorView.findFromDOM(editor) : null;
}

/**
 * Checks before each frame whether the editor holds the script and lies where the first screen's
 * lines do; in the frame it does, takes the first screen away and makes the clicks and keys held
 * meanwhile again, in the order they came, so that frame shows the editor with the script's lines
 * where they were and the caret where the writer put it. A press held down on the first screen
 * keeps it there until it is let go. With no first screen (the writing screen came first), the
 * keys are typed in the frame the editor holds the script.
 */
export function handOverWhenReady(
  element: HTMLElement,
  first: HeldStart,
  now: () => number = () => performance.now(),
  nextFrame: (check: () => void) => void = (check) => requestAnimationFrame(check),
): void {
  const started = now();
  let settling = 0;
  let finish: (typedIn: boolean) => void = () => undefined;
  // A close or quit asked meanwhile waits: what the first screen holds is not yet in the text.
  handingOver(new Promise<boolean>((resolve) => (finish = resolve)));
  /** Whether the editor's text lay where the first screen's did when it was taken away. */
  let exact = false;
  /** The clicks held on the first screen, once it has been taken away (none without one). */
  let presses: HeldPress[] | null = first.screen === null ? [] : null;
  const check = () => {
    const view = editorView(element);
    const script = first.script();
    const holdsScript = view !== null && typeof script === 'object' && view.state.doc.length === script.length;
    const dialog = element.querySelector(DIALOG) !== null;
    const noScript = script === 'none' || (!holdsScript && element.querySelector(FAILURE) !== null);
    const waited = now() - started;
    if (presses === null && first.screen !== null) {
      const { screen } = first;
      // Only while the first screen is there to compare with.
      const lined = holdsScript && screen.sameAs(view.contentDOM);
      const settled = holdsScript && (lined || ++settling > SETTLING_FRAMES) && !screen.pressing();
      if (!settled && !dialog && !noScript && waited < HAND_OVER_LIMIT_MS) {
        nextFrame(check);
        return;
      }
      exact = lined;
      presses = screen.releasePresses();
      // Taken away first, so that a click made again finds what lies under it.
      screen.remove();
    }
    const empty = view === null || view.state.doc.length === 0;
    const stillLoading =
      !holdsScript && !dialog && !noScript && (waited < HAND_OVER_LIMIT_MS || (empty && waited < KEYS_HELD_LIMIT_MS));
    if (stillLoading) {
      nextFrame(check);
      return;
    }
    const keys = first.keys.release();
    const clicks = presses ?? [];
    if (!view || !holdsScript || dialog) {
      finish(false);
      return;
    }
    const doc = element.ownerDocument;
    // What the writer types next goes on where the held keys and clicks left off.
    if (keys.length > 0 || clicks.length > 0 || doc.activeElement === doc.body) view.focus();
    let typed = 0;
    for (const press of clicks) {
      replayHeldKeys(view, keys.slice(typed, press.keysBefore));
      typed = Math.max(typed, press.keysBefore);
      replayHeldPress(view, press, exact);
    }
    replayHeldKeys(view, keys.slice(typed));
    finish(keys.length > 0 || clicks.length > 0);
  };
  nextFrame(check);
}

export function mountWritingScreen(fileCommands: FileCommands, openedAhead: OpenedFile | null, first: HeldStart | null = null) {
  return (element: HTMLElement): void => {
    // In the program a large copy goes to its own clipboard: the engine's held the window for seconds.
    // and a paste is read there: the engine's read held the window for as long as the transfer took.
    if (isDesktopShell()) {
      sendLargeCopiesTo(nativeClipboard);
      readPastesFrom(nativePastes);
      // The window's Edit menu: Undo, Redo and Select All reach the editor, not only the engine.
      listen(MENU_EDIT_EVENT, takeMenuEditCommand).catch((error: unknown) => console.warn('desktop: could not listen for the Edit menu', error));
    }
    try {
      renderRoot(element, function WritingScreen() {
        return <DesktopApp fileCommands={fileCommands} openedAhead={openedAhead} />;
      });
    } catch (error) {
      // The page's message that it did not start shows, not the script's first lines.
      first?.keys.release();
      first?.screen?.remove();
      throw error;
    }
    if (first) handOverWhenReady(element, first);
  };
}
