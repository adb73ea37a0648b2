// The value of the latest render, for callbacks made once that must see today's props.
import { useRef } from 'react';

/** A ref holding `value` as of the latest render; its identity never changes. */
export function useLatest<T>(value: T): { readonly current: T } {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}
