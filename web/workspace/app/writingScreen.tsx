// The writing screen as the page starts it: the root component with the launch's answers asked ahead,
// taking over from the first screen once its editor holds the script.
import { EditorView } from '@codemirror/view';
import type { OpenedFile } from '../../document/records';
import type { FileCommands } from '../../document/fileCommands';
import { renderRoot } from '../../shell/renderRoot';
import { DesktopApp } from './DesktopApp';
import type { ShownFirstScreen } from './firstScreenStart';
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
 * must not be lost on the way. An editor that shows other text, or a dialog, lets them go at once.
 */
export const KEYS_HELD_LIMIT_MS = 120_000;

/**
 * Frames the first screen waits at most, once the editor holds the script, for the editor to lie
 * where the first screen's lines do (the stored view settings and the scene list's room come in
 * just after the first render); past them it steps aside all the same.
 */
export const SETTLING_FRAMES = 30;

/** What the writing screen shows instead of the script's text: the first screen then steps aside at once. */
const SHOWN_INSTEAD = '[role=dialog], [role=alertdialog], .writer-notice';

function editorView(element: HTMLElement): EditorView | null {
  const editor = element.querySelector<HTMLElement>('.writer-pane__editor-layer .cm-editor');
  return editor ? EditorView.findFromDOM(editor) : null;
}

/**
 * Checks before each frame whether the editor holds the script and lies where the first screen's
 * lines do; in the frame it does, takes the first screen away and makes the clicks and keys held
 * meanwhile again, in the order they came, so that frame shows the editor with the script's lines
 * where they were and the caret where the writer put it.
 */
export function handOverWhenReady(
  element: HTMLElement,
  first: ShownFirstScreen,
  now: () => number = () => performance.now(),
  nextFrame: (check: () => void) => void = (check) => requestAnimationFrame(check),
): void {
  const started = now();
  let settling = 0;
  /** The clicks held on the first screen, once it has been taken away. */
  let presses: HeldPress[] | null = null;
  const check = () => {
    const view = editorView(element);
    const holdsScript = view !== null && view.state.doc.length === first.scriptLength;
    // Only while the first screen is there to compare with.
    const exact = presses === null && holdsScript && first.screen.sameAs(view.contentDOM);
    const settled = exact || (holdsScript && ++settling > SETTLING_FRAMES);
    const instead = element.querySelector(SHOWN_INSTEAD) !== null;
    const waited = now() - started;
    if (!settled && !instead && waited < HAND_OVER_LIMIT_MS) {
      nextFrame(check);
      return;
    }
    if (presses === null) {
      presses = first.screen.releasePresses();
      // Taken away first, so that a click made again finds what lies under it.
      first.screen.remove();
    }
    const stillLoading = !holdsScript && !instead && (view === null || view.state.doc.length === 0) && waited < KEYS_HELD_LIMIT_MS;
    if (stillLoading) {
      nextFrame(check);
      return;
    }
    const keys = first.keys.release();
    if (!view || !holdsScript || instead) return;
    const doc = element.ownerDocument;
    // What the writer types next goes on where the held keys and clicks left off.
    if (keys.length > 0 || presses.length > 0 || doc.activeElement === doc.body) view.focus();
    let typed = 0;
    for (const press of presses) {
      replayHeldKeys(view, keys.slice(typed, press.keysBefore));
      typed = Math.max(typed, press.keysBefore);
      replayHeldPress(view, press, exact);
    }
    replayHeldKeys(view, keys.slice(typed));
  };
  nextFrame(check);
}

export function mountWritingScreen(fileCommands: FileCommands, openedAhead: OpenedFile | null, first: ShownFirstScreen | null = null) {
  return (element: HTMLElement): void => {
    try {
      renderRoot(element, function WritingScreen() {
        return <DesktopApp fileCommands={fileCommands} openedAhead={openedAhead} />;
      });
    } catch (error) {
      // The page's message that it did not start shows, not the script's first lines.
      first?.keys.release();
      first?.screen.remove();
      throw error;
    }
    if (first) handOverWhenReady(element, first);
  };
}
