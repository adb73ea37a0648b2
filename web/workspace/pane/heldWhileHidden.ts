// A hidden layer stays mounted, so a new parse of the script would render its whole sheet again
// after every pause in typing (the Cast sheet: every character's card), though no one sees it.
import { useRef } from 'react';

/** `value` while `visible`; while hidden, the value it had when last shown (or first given). */
export function useHeldWhileHidden<T>(value: T, visible: boolean): T {
  const held = useRef(value);
  if (visible) held.current = value;
  return held.current;
}
