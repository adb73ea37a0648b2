// Keys the writer types while the first screen shows the script and the editor is still loading:
// each is kept from the page (no default action, no other listener) and held in order, to be
// typed into the editor once it holds the script. Keys that are not typing (shortcuts, function
// keys) pass as they would.

/** One held key press, as much of the keyboard event as typing it again takes. */
export interface HeldKey {
  key: string;
  code: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

/** The keys that move or edit in the text, besides the characters. */
const EDITING_KEYS = new Set([
  'Enter',
  'Backspace',
  'Delete',
  'Tab',
  'ArrowLeft',
  'ArrowRight',
  'ArrowUp',
  'ArrowDown',
  'Home',
  'End',
  'PageUp',
  'PageDown',
]);

/** Whether a key press is typing the editor should see: a character, or a key that moves or edits. */
export function isTypingKey(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'metaKey' | 'isComposing'>): boolean {
  if (event.isComposing || event.ctrlKey || event.metaKey) return false;
  if (EDITING_KEYS.has(event.key)) return true;
  // One character (a pair of surrogates too); AltGr characters arrive without ctrl.
  return !event.altKey && [...event.key].length === 1;
}

export interface KeyHold {
  /** Stops holding and answers the keys held, in the order they were pressed. */
  release(): HeldKey[];
  /** How many keys are held so far. */
  count(): number;
}

/**
 * Holds typing keys pressed in `target` from now until `release`, those `aimed` says are aimed
 * where they are to be typed (by default all).
 */
export function holdKeys(
  target: Pick<Window, 'addEventListener' | 'removeEventListener'> = window,
  aimed: (at: EventTarget | null) => boolean = () => true,
): KeyHold {
  const held: HeldKey[] = [];
  const onKey = (event: KeyboardEvent) => {
    if (!isTypingKey(event) || !aimed(event.target)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const { key, code, shiftKey, ctrlKey, altKey, metaKey } = event;
    held.push({ key, code, shiftKey, ctrlKey, altKey, metaKey });
  };
  // Taken before anything in the page sees it, and its character never typed anywhere.
  target.addEventListener('keydown', onKey, true);
  let released = false;
  return {
    count: () => held.length,
    release() {
      if (!released) target.removeEventListener('keydown', onKey, true);
      released = true;
      return held.splice(0);
    },
  };
}
