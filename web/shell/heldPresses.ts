// Clicks the writer makes on the first screen, which is only a picture of the writing screen: each
// is kept with what the picture showed under it, to be made again on the real screen once the
// picture is taken away (a click in the text puts the caret there, a click on a button presses
// it). A drag is not kept: the picture cannot tell what it would have selected or moved.

/** What the first screen showed under a press. */
export type PressTarget =
  /** The script's text: a line of it (its index among the lines drawn, and its text), or the editor's room around them. */
  | { kind: 'text'; line: { index: number; text: string } | null }
  /** A button, by the words on it. */
  | { kind: 'control'; label: string }
  | { kind: 'other' };

export interface HeldPress {
  /** Where, in the window's CSS pixels. */
  x: number;
  y: number;
  /** 1 for a click, 2 for the second press of a double click, and so on. */
  clicks: number;
  shiftKey: boolean;
  target: PressTarget;
  /** How many held keys were pressed before it: it is made again after them and before the rest. */
  keysBefore: number;
}

export interface PressHold {
  /** Stops holding and answers the presses held, in order. */
  release(): HeldPress[];
}

/** How far the pointer may move between press and release for it to be a click, not a drag. */
const CLICK_SLOP_PX = 4;

/** What `element` (inside the first screen's shadow root) is, for a press on it. */
function targetOf(element: Element | null, content: Element, editor: Element): PressTarget {
  if (!element) return { kind: 'other' };
  const control = element.closest('button');
  if (control) return { kind: 'control', label: control.textContent?.trim() ?? '' };
  if (!editor.contains(element)) return { kind: 'other' };
  const line = element.closest('.cm-line');
  if (!line || line.parentElement !== content) return { kind: 'text', line: null };
  return { kind: 'text', line: { index: Array.prototype.indexOf.call(content.children, line), text: line.textContent ?? '' } };
}

/**
 * Holds the presses of the first mouse button made on `cover` (the first screen's element, whose
 * shadow root holds the editor `editor` with its lines in `content`) from now until `release`.
 * `keysHeld` tells how many keys are held so far, to keep presses and keys in order.
 */
export function holdPresses(cover: HTMLElement, editor: Element, content: Element, keysHeld: () => number): PressHold {
  const held: HeldPress[] = [];
  let pressed: HeldPress | null = null;
  const onDown = (event: MouseEvent) => {
    // Nothing on the picture selects or takes the focus.
    event.preventDefault();
    pressed = null;
    if (event.button !== 0) return;
    const [inner] = event.composedPath();
    pressed = {
      x: event.clientX,
      y: event.clientY,
      clicks: Math.max(1, event.detail),
      shiftKey: event.shiftKey,
      target: targetOf(inner instanceof Element ? inner : null, content, editor),
      keysBefore: keysHeld(),
    };
  };
  const onUp = (event: MouseEvent) => {
    if (event.button !== 0 || !pressed) return;
    const moved = Math.hypot(event.clientX - pressed.x, event.clientY - pressed.y);
    if (moved <= CLICK_SLOP_PX) held.push(pressed);
    pressed = null;
  };
  cover.addEventListener('mousedown', onDown);
  cover.addEventListener('mouseup', onUp);
  return {
    release() {
      cover.removeEventListener('mousedown', onDown);
      cover.removeEventListener('mouseup', onUp);
      pressed = null;
      return held.splice(0);
    },
  };
}
