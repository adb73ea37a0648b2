// Keys typed before the editor is ready are held in order and kept from the page; keys that are not
// typing pass as they would, and so does everything once the hold is released.
import { describe, expect, it } from 'vitest';
import { holdKeys, isTypingKey } from './heldKeys';

function keydown(key: string, init: KeyboardEventInit = {}): KeyboardEvent {
  return new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
}

describe('isTypingKey', () => {
  it.each([
    ['a letter', keydown('a'), true],
    ['a capital', keydown('A', { shiftKey: true }), true],
    ['a space', keydown(' '), true],
    ['a character of two code units', keydown('😀'), true],
    ['Enter', keydown('Enter'), true],
    ['Backspace', keydown('Backspace'), true],
    ['Tab with Shift', keydown('Tab', { shiftKey: true }), true],
    ['an arrow', keydown('ArrowDown'), true],
    ['a shortcut with Ctrl', keydown('s', { ctrlKey: true }), false],
    ['a shortcut with Alt', keydown('f', { altKey: true }), false],
    ['a function key', keydown('F8'), false],
    ['Escape', keydown('Escape'), false],
    ['a modifier alone', keydown('Shift', { shiftKey: true }), false],
    ['a key while composing', keydown('a', { isComposing: true }), false],
  ])('%s', (_, event, expected) => {
    expect(isTypingKey(event)).toBe(expected);
  });
});

describe('holdKeys', () => {
  it('holds typing keys in order, away from the page, and lets the rest through', () => {
    const target = new EventTarget();
    const seen: string[] = [];
    target.addEventListener('keydown', (event) => seen.push((event as KeyboardEvent).key));
    const hold = holdKeys(target as unknown as Window);

    const events = [keydown('H', { shiftKey: true }), keydown('i'), keydown('s', { ctrlKey: true }), keydown('Enter')];
    for (const event of events) target.dispatchEvent(event);

    expect(events.map((event) => event.defaultPrevented)).toEqual([true, true, false, true]);
    expect(seen).toEqual(['s']);
    expect(hold.release().map(({ key, shiftKey }) => [key, shiftKey])).toEqual([
      ['H', true],
      ['i', false],
      ['Enter', false],
    ]);

    // Released, keys reach the page again, and nothing more is held.
    const later = keydown('x');
    target.dispatchEvent(later);
    expect(later.defaultPrevented).toBe(false);
    expect(seen).toEqual(['s', 'x']);
    expect(hold.release()).toEqual([]);
  });
});
