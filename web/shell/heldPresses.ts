// Clicks the writer makes on the first screen, which is only a picture of the writing screen: each
// is kept with what the picture showed under it, to be made again on the real screen once the
// picture is taken away (a click in the text puts the caret there, a click on a button presses
// it). A drag is not kept: the picture cannot tell what it would have selected or moved.
// A press still held down is the picture's until it is let go: taken away under it, its release
// would land on whatever the real screen shows there.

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
  /** Whether a press begun on the picture is held down now. */
  pressing(): boolean;
  /**
   * Stops holding and answers the presses held, in order. A press still held down is let go, and
   * its release swallowed wherever it lands, so it presses nothing the writer did not aim at.
   */
  release(): HeldPress[];
}

/** How far the pointer may move between press and release for a press in the text to be a click, not a drag. */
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

/** The innermost element an event went through: inside the picture's shadow root, where it was made. */
function innermost(event: Event): Element | null {
  const [inner] = event.composedPath();
  return inner instanceof Element ? inner : null;
}

/**
 * Swallows, from now until the next press, the release of a press and the clicks it would make
 * (a press begun on the picture and ended after it is gone).
 */
function swallowRelease(view: Window): void {
  const swallow = (event: Event) => {
    event.preventDefault();
    event.stopImmediatePropagation();
  };
  const kinds = ['mouseup', 'click', 'dblclick'];
  const stop = () => {
    for (const kind of kinds) view.removeEventListener(kind, swallow, true);
    view.removeEventListener('mousedown', stop, true);
  };
  for (const kind of kinds) view.addEventListener(kind, swallow, true);
  view.addEventListener('mousedown', stop, true);
}

/**
 * Holds the presses of the first mouse button made on `cover` (the first screen's element, whose
 * shadow root holds the editor `editor` with its lines in `content`) from now until `release`.
 * `keysHeld` tells how many keys are held so far, to keep presses and keys in order.
 */
export function holdPresses(cover: HTMLElement, editor: Element, content: Element, keysHeld: () => number): PressHold {
  const view = cover.ownerDocument.defaultView ?? window;
  const held: HeldPress[] = [];
  /** The press held down now, with the button it began on, if any. */
  let pressed: { press: HeldPress; control: Element | null } | null = null;
  const onDown = (event: MouseEvent) => {
    // Nothing on the picture selects or takes the focus.
    event.preventDefault();
    pressed = null;
    if (event.button !== 0) return;
    const inner = innermost(event);
    pressed = {
      press: {
        x: event.clientX,
        y: event.clientY,
        clicks: Math.max(1, event.detail),
        shiftKey: event.shiftKey,
        target: targetOf(inner, content, editor),
        keysBefore: keysHeld(),
      },
      control: inner?.closest('button') ?? null,
    };
  };
  // The release is heard on the window: the pointer may have left the picture by then.
  const onUp = (event: MouseEvent) => {
    if (event.button !== 0 || !pressed) return;
    const { press, control } = pressed;
    pressed = null;
    // A button is pressed on release over it, as a button is; in the text a press that moved is a drag.
    const click = control
      ? innermost(event)?.closest('button') === control
      : Math.hypot(event.clientX - press.x, event.clientY - press.y) <= CLICK_SLOP_PX;
    if (click) held.push(press);
  };
  // A release the page never heard (outside the window, or the window lost the pointer): let go.
  const onMove = (event: MouseEvent) => {
    if ((event.buttons & 1) === 0) pressed = null;
  };
  const onBlur = () => {
    pressed = null;
  };
  cover.addEventListener('mousedown', onDown);
  view.addEventListener('mouseup', onUp, true);
  view.addEventListener('mousemove', onMove, true);
  view.addEventListener('blur', onBlur);
  let released = false;
  return {
    pressing: () => pressed !== null,
    release() {
      if (!released) {
        released = true;
        cover.removeEventListener('mousedown', onDown);
        view.removeEventListener('mouseup', onUp, true);
        view.removeEventListener('mousemove', onMove, true);
        view.removeEventListener('blur', onBlur);
        if (pressed) swallowRelease(view);
        pressed = null;
      }
      return held.splice(0);
    },
  };
}
